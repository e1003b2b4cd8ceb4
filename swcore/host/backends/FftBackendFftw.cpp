// FFTW3 in single precision behind the FFT seam; chosen with SWCORE_FFT_FFTW.
// FFTW is GPL: a build that links it is GPL as a whole.
//
// FFTW's planner is not thread-safe, its executor is. Plans are made on first
// use under one process-wide lock, kept per engine, and run through the
// new-array execute functions, which require the arrays to have the alignment
// the plan was made for; the alignment is therefore part of a plan's key.
// FFTW_ESTIMATE never touches the arrays while planning.

#include <fftw3.h>

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <tuple>

#include "swcore/host/backends/FftBackend.h"

namespace vantor::fftbackend {

namespace {

enum class Kind { Split2d, Columns, RowsToReal };

// (kind, lengths and counts, alignment classes of the arrays)
using PlanKey = std::tuple<Kind, std::size_t, std::size_t, std::size_t, int, int>;

std::mutex& plannerMutex() {
  static std::mutex mutex;
  return mutex;
}

int alignmentOf(const void* p) { return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))); }

bool fitsInt(std::size_t v) { return v <= static_cast<std::size_t>(INT32_MAX); }

}  // namespace

struct State {
  std::mutex mutex;
  std::map<PlanKey, fftwf_plan> plans;

  ~State() {
    std::lock_guard<std::mutex> planner(plannerMutex());
    for (auto& entry : plans) fftwf_destroy_plan(entry.second);
  }

  // The plan for `key`, made by `make` on first use; null when FFTW cannot plan it.
  template <typename Make>
  fftwf_plan find(const PlanKey& key, Make make) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = plans.find(key);
    if (it != plans.end()) return it->second;
    fftwf_plan plan = nullptr;
    {
      std::lock_guard<std::mutex> planner(plannerMutex());
      plan = make();
    }
    if (plan) plans.emplace(key, plan);
    return plan;
  }
};

State* createState() { return new (std::nothrow) State; }
void destroyState(State* state) { delete state; }
const char* name() { return "fftw3f"; }

bool inverseSplit2d(State& state, std::size_t m, std::size_t n, float* re, float* im) {
  if (!fitsInt(m) || !fitsInt(n)) return false;
  try {
    // FFTW's split transform runs forward; swapping the real and imaginary
    // arrays turns it into the inverse.
    const PlanKey key{Kind::Split2d, m, n, 0, alignmentOf(re), alignmentOf(im)};
    fftwf_plan plan = state.find(key, [&] {
      fftwf_iodim dims[2] = {{static_cast<int>(m), static_cast<int>(n), static_cast<int>(n)},
                             {static_cast<int>(n), 1, 1}};
      return fftwf_plan_guru_split_dft(2, dims, 0, nullptr, im, re, im, re, FFTW_ESTIMATE);
    });
    if (!plan) return false;
    fftwf_execute_split_dft(plan, im, re, im, re);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool inverseColumns(State& state, std::size_t m, std::size_t count, std::size_t rowStride,
                    std::complex<float>* data) {
  if (count == 0) return true;
  if (!fitsInt(m) || !fitsInt(count) || !fitsInt(rowStride)) return false;
  try {
    auto* array = reinterpret_cast<fftwf_complex*>(data);
    const PlanKey key{Kind::Columns, m, count, rowStride, alignmentOf(data), 0};
    fftwf_plan plan = state.find(key, [&] {
      const int length = static_cast<int>(m);
      const int stride = static_cast<int>(rowStride);
      return fftwf_plan_many_dft(1, &length, static_cast<int>(count), array, nullptr, stride, 1, array, nullptr,
                                 stride, 1, FFTW_BACKWARD, FFTW_ESTIMATE);
    });
    if (!plan) return false;
    fftwf_execute_dft(plan, array, array);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool inverseRowsToReal(State& state, std::size_t n, std::size_t rows, std::complex<float>* in, float* out) {
  if (rows == 0) return true;
  if (!fitsInt(n) || !fitsInt(rows)) return false;
  try {
    auto* array = reinterpret_cast<fftwf_complex*>(in);
    const PlanKey key{Kind::RowsToReal, n, rows, 0, alignmentOf(in), alignmentOf(out)};
    fftwf_plan plan = state.find(key, [&] {
      const int length = static_cast<int>(n);
      const int half = static_cast<int>(n / 2 + 1);
      return fftwf_plan_many_dft_c2r(1, &length, static_cast<int>(rows), array, nullptr, 1, half, out, nullptr, 1,
                                     length, FFTW_ESTIMATE);
    });
    if (!plan) return false;
    fftwf_execute_dft_c2r(plan, array, out);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vantor::fftbackend
