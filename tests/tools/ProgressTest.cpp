/*
 * Tests a progress reporter that writes to a given stream. In terminal mode it redraws one line,
 * starting with a carriage return and ending with a newline. Quiet mode writes nothing. Two text
 * helpers are also checked: a clock for seconds, and numbered frame file names.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "tools/Progress.h"
#include "tools/OutputSink.h"

namespace swtool {
namespace {

TEST(Progress, TerminalBarRedrawsInPlaceAndEndsItsLine) {
  std::ostringstream err;
  Progress progress(err, true, false, 4);
  // The first argument is the count done, shown as "4/4" against the total of 4 given to the
  // constructor; the second is the frame number, shown as "frame 7".
  progress.update(4, 7);  // the last frame is always drawn
  progress.finish();
  const std::string text = err.str();
  EXPECT_EQ(text.front(), '\r');
  EXPECT_NE(text.find("frame 7"), std::string::npos) << text;
  EXPECT_NE(text.find("4/4"), std::string::npos) << text;
  EXPECT_NE(text.find("fps"), std::string::npos) << text;
  EXPECT_NE(text.find("left"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST(Progress, QuietPrintsNothing) {
  std::ostringstream err;
  // The only change from the terminal test is the third constructor argument, so true there is
  // what silences every update and finish.
  Progress progress(err, true, true, 3);
  for (int i = 1; i <= 3; ++i) progress.update(i, i);
  progress.finish();
  EXPECT_EQ(err.str(), "");
}

TEST(Progress, ClockAndFrameNames) {
  EXPECT_EQ(Progress::clockText(0), "0:00");
  // Fractions of a second are dropped (65.4 gives 1:05); 7384 s is 7200 + 180 + 4, so it gets an
  // hour field, 2:03:04; negative input clamps to 0:00.
  EXPECT_EQ(Progress::clockText(65.4), "1:05");
  EXPECT_EQ(Progress::clockText(7384), "2:03:04");
  EXPECT_EQ(Progress::clockText(-1), "0:00");
  EXPECT_EQ(frameFileName("sea", 7, 100, "obj"), "sea.0007.obj");
  EXPECT_EQ(frameFileName("sea", 7, 12345, "ply"), "sea.00007.ply") << "one width for every name of the run";
}

}  // namespace
}  // namespace swtool
