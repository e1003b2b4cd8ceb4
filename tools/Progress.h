#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace swtool {

/// Progress of a run on stderr. On a terminal: one bar redrawn in place
/// (frame, frames per second, time left), at most about ten times a second.
/// Elsewhere (a log, a pipe): one line per tenth of the run. Quiet: nothing.
class Progress {
 public:
  /// `columns`: the terminal's width; 0 asks the terminal on stderr (then
  /// $COLUMNS, then 80). The bar's line never reaches the last column, so a
  /// narrow terminal does not wrap it onto new lines at every redraw.
  Progress(std::ostream& err, bool terminal, bool quiet, int totalFrames, int columns = 0);

  /// `done` frames of the total are finished; `frame` is the last one's number.
  void update(int done, int frame);
  /// Ends the bar's line so later messages start on a fresh one.
  void finish();
  /// Seconds since construction.
  double elapsed() const;

  /// Width of the terminal on stderr: its window size, else $COLUMNS, else 80.
  static int terminalColumns();

  /// "1:05", "0:07" or "2:03:04".
  static std::string clockText(double seconds);

 private:
  std::ostream& err_;
  bool terminal_;
  bool quiet_;
  int total_;
  int columns_;
  int lastWidth_ = 0;  // columns the widest bar line took
  int nextTenth_ = 1;
  bool barShown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace swtool
