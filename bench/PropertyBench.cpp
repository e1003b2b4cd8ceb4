#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/UserProperties.h"
#include "swcore/waves/PptysSet.h"

namespace {

using vantor::PptysSet;

std::string nameOf(std::int64_t i) {
  char text[32];
  std::snprintf(text, sizeof(text), "p%06lld", static_cast<long long>(i));
  return text;
}

// A stream block of n integer properties, as a wave's envelope carries it.
std::FILE* blockOf(std::int64_t n) {
  PptysSet set;
  std::vector<std::unique_ptr<vantor::VT_Property>> many;
  for (std::int64_t i = 0; i < n; ++i)
    many.push_back(std::make_unique<vantor::VT_IntProperty>(nameOf(i), std::int32_t(i)));
  set.mergeProperties(std::move(many));
  std::FILE* file = std::tmpfile();
  vantor::FileStreamRaw stream(file);
  set.writeTo(stream);
  return file;
}

// Reading a block of n properties into an empty set: parse, create each
// property from the metaclass table, merge. Arg: n. Should grow as n log n.
void PropertyBlockRead(benchmark::State& state) {
  std::FILE* file = blockOf(state.range(0));
  for (auto _ : state) {
    std::rewind(file);
    vantor::FileStreamRaw stream(file);
    PptysSet set;
    if (!set.readFrom(stream)) state.SkipWithError("block refused");
    benchmark::DoNotOptimize(set.getNames().data());
  }
  std::fclose(file);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(PropertyBlockRead)->RangeMultiplier(4)->Range(1024, 65536)->Complexity()->Unit(benchmark::kMillisecond);

// Reference: the same bytes parsed by hand into a plain array of
// (name, value) records that is then sorted by name. Arg: n.
void PropertyBlockReadReference(benchmark::State& state) {
  std::FILE* file = blockOf(state.range(0));
  struct Record {
    std::string name;
    std::int32_t value;
  };
  for (auto _ : state) {
    std::rewind(file);
    std::uint32_t count = 0;
    if (std::fread(&count, 4, 1, file) != 1) state.SkipWithError("short");
    std::vector<Record> records;
    records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      unsigned char head[16];  // class id, schema, name length
      std::uint32_t length = 0;
      if (std::fread(head, 1, 16, file) != 16) break;
      std::copy(head + 12, head + 16, reinterpret_cast<unsigned char*>(&length));
      std::string name(length, '\0');
      std::int32_t value = 0;
      if (std::fread(name.data(), 1, length, file) != length || std::fread(&value, 4, 1, file) != 1) break;
      records.push_back({std::move(name), value});
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.name < b.name; });
    benchmark::DoNotOptimize(records.data());
  }
  std::fclose(file);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(PropertyBlockReadReference)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
