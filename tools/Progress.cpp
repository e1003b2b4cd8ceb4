#include "tools/Progress.h"

#include <cmath>
#include <cstdio>

namespace swtool {

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

Progress::Progress(std::ostream& err, bool terminal, bool quiet, int totalFrames)
    : err_(err), terminal_(terminal), quiet_(quiet), total_(totalFrames > 0 ? totalFrames : 1) {
  start_ = std::chrono::steady_clock::now();
  lastDraw_ = start_ - kRedrawInterval;
}

double Progress::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string Progress::clockText(double seconds) {
  const long total = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
  else
    std::snprintf(text, sizeof(text), "%ld:%02ld", total / 60, total % 60);
  return text;
}

void Progress::update(int done, int frame) {
  if (quiet_) return;
  const auto now = std::chrono::steady_clock::now();
  const double seconds = elapsed();
  const double fps = seconds > 0 ? done / seconds : 0.0;
  const double left = fps > 0 ? (total_ - done) / fps : 0.0;
  char text[160];
  if (terminal_) {
    if (now - lastDraw_ < kRedrawInterval && done < total_) return;
    lastDraw_ = now;
    const int filled = static_cast<int>(std::lround(double(kBarWidth) * done / total_));
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    std::snprintf(text, sizeof(text), "\r[%s] frame %d  %d/%d  %.1f fps  %s left ", bar.c_str(), frame, done, total_,
                  fps, clockText(left).c_str());
    err_ << text << std::flush;
    barShown_ = true;
    return;
  }
  // Without a terminal a line per tenth, so a log stays short whatever the length of the run.
  if (done * 10 < nextTenth_ * total_ && done < total_) return;
  while (nextTenth_ * total_ <= done * 10) ++nextTenth_;
  std::snprintf(text, sizeof(text), "swcore: frame %d, %d/%d (%d%%), %.1f fps, %s left\n", frame, done, total_,
                done * 100 / total_, fps, clockText(left).c_str());
  err_ << text << std::flush;
}

void Progress::finish() {
  if (quiet_ || !barShown_) return;
  err_ << "\n" << std::flush;
  barShown_ = false;
}

}  // namespace swtool
