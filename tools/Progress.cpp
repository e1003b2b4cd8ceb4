#include "tools/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>
#include <unistd.h>

namespace swtool {

namespace {
constexpr int kBarWidth = 30;  // the bar's width when the terminal has room
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

Progress::Progress(std::ostream& err, bool terminal, bool quiet, int totalFrames, int columns)
    : err_(err),
      terminal_(terminal),
      quiet_(quiet),
      total_(totalFrames > 0 ? totalFrames : 1),
      columns_(columns > 0 ? columns : (terminal ? terminalColumns() : 80)) {
  start_ = std::chrono::steady_clock::now();
  lastDraw_ = start_ - kRedrawInterval;
}

double Progress::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

int Progress::terminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return 80;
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
    // The figures first; the bar takes what room is left, up to kBarWidth,
    // and the line stops one column short of the edge.
    std::snprintf(text, sizeof(text), " frame %d  %d/%d  %.1f fps  %s left ", frame, done, total_, fps,
                  clockText(left).c_str());
    const int room = columns_ - 1;
    const int figures = static_cast<int>(std::strlen(text));
    const int barWidth = std::min(kBarWidth, room - figures - 2);
    std::string line = "\r";
    if (barWidth >= 5) {
      const int filled = static_cast<int>(std::lround(double(barWidth) * done / total_));
      std::string bar(static_cast<std::size_t>(filled), '#');
      bar.resize(static_cast<std::size_t>(barWidth), '.');
      line += "[" + bar + "]";
    }
    line += text;
    // "\r" does not take a column.
    if (static_cast<int>(line.size()) - 1 > room) line.resize(static_cast<std::size_t>(std::max(room, 0)) + 1);
    // Blank what a longer earlier line left behind.
    if (static_cast<int>(line.size()) - 1 < lastWidth_) line.append(static_cast<std::size_t>(lastWidth_ - int(line.size()) + 1), ' ');
    lastWidth_ = std::max(lastWidth_, static_cast<int>(line.size()) - 1);
    err_ << line << std::flush;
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
