#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/Cli.h"
#include "tools/Progress.h"
#include "tools/ToolTestSupport.h"

namespace swtool {
namespace {

class CliMessages : public test::TempDirTest {};

// What a first week of use runs into, each with its exit code and the words
// that must reach the user; none of them may write a file.
TEST_F(CliMessages, SlipsOfTheCommandLineAreNamedPlainly) {
  const std::string folder = path("scenes");
  std::filesystem::create_directories(folder);
  const std::string out = path("out");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string stream;  // "out" or "err"
    std::string expected;
  };
  const Case cases[] = {
      {{"runn"}, 2, "err", "unknown command 'runn'; did you mean 'run'?"},
      {{"inof", "x.json"}, 2, "err", "unknown command 'inof'; did you mean 'info'?"},
      {{"frobnicate"}, 2, "err", "unknown command 'frobnicate'\n"},
      {{"run", "--format", "", "--out", out}, 2, "err", "--format: give at least one format (obj, "},
      {{"run", "--format", " , ", "--out", out}, 2, "err", "--format: give at least one format"},
      {{"run", folder, "--out", out}, 2, "err", "this is a folder, not a scene file"},
      {{"validate", folder}, 2, "err", "this is a folder, not a scene file"},
      {{"info", folder}, 2, "err", "this is a folder, not a scene file"},
      {{"--help"}, 0, "out", "'swcore run --help' lists the run's (--frames, --out, --threads, --format,"},
      {{"run", "--help"}, 0, "out", "--overwrite"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"swcore"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    std::ostringstream outText, errText;
    const int code = runCli(static_cast<int>(argv.size()), argv.data(), outText, errText, false);
    const std::string said = c.stream == "out" ? outText.str() : errText.str();
    std::string line;
    for (const std::string& a : c.args) line += " '" + a + "'";
    EXPECT_EQ(code, c.exitCode) << line;
    EXPECT_NE(said.find(c.expected), std::string::npos) << line << "\ngot:\n" << said;
    EXPECT_FALSE(std::filesystem::exists(out)) << line << " wrote files";
  }
}

// The bar is redrawn in place; a line wider than the terminal would wrap and
// stack up a new line at every redraw.
TEST(ProgressWidth, TheBarLineFitsTheTerminal) {
  for (int columns : {12, 40, 60, 80, 200}) {
    std::ostringstream err;
    Progress progress(err, true, false, 12345, columns);
    progress.update(12345, 12345);
    progress.finish();
    std::string text = err.str();
    ASSERT_EQ(text.front(), '\r');
    ASSERT_EQ(text.back(), '\n');
    const std::string line = text.substr(1, text.size() - 2);
    EXPECT_LT(static_cast<int>(line.size()), columns) << columns << ": '" << line << "'";
    if (columns >= 80) {
      EXPECT_NE(line.find("[##"), std::string::npos) << line;
      EXPECT_NE(line.find("12345/12345"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace swtool
