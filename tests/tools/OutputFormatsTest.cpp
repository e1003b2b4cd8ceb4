// The table of outputs: everything that lists the formats reads it, and a run
// writes exactly the outputs asked for with the companions they need.

#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tools/Cli.h"
#include "tools/OutputFormats.h"
#include "tools/OutputSink.h"
#include "tools/ToolTestSupport.h"

namespace swtool {
namespace {

// `text` in backticks, as the docs write names.
std::string code(std::string_view text) {
  std::string quoted = "`";
  quoted += text;
  quoted += '`';
  return quoted;
}

// The documented file name of an output for the stem "surface", frame 1.
std::string documentedName(const OutputFormatInfo& output) {
  // The file name pattern marks the frame number with a run of '#'.
  std::string files = outputFileName(output, "surface");
  // "####" stands for frame 1 as "0001", "#####" as "00001".
  const std::size_t hashes = files.find('#');
  if (hashes != std::string::npos) {
    // Length of the '#' run: for "####" it is 4, and the run becomes "000" + "1" = "0001".
    const std::size_t digits = files.find_first_not_of('#', hashes) - hashes;
    files.replace(hashes, digits, std::string(digits - 1, '0') + "1");
  }
  return files;
}

TEST(OutputFormats, EveryRowIsCompleteAndItsCompanionExists) {
  std::set<std::string_view> keys;
  for (const OutputFormatInfo& output : outputFormats()) {
    // insert's second is false when the key is already in the set, so a repeated key fails here.
    EXPECT_TRUE(keys.insert(output.key).second) << output.key << " twice";
    EXPECT_FALSE(output.files.empty()) << output.key;
    EXPECT_FALSE(output.help.empty()) << output.key;
    EXPECT_NE(output.create(), nullptr) << output.key;
    // Every output must estimate some disk use for a nonzero run.
    EXPECT_GT(output.diskBytes(100, 180, 2), 0u) << output.key;
    if (!output.companion.empty()) {
      EXPECT_NE(outputBit(output.companion), 0u) << output.key << " needs an unknown " << output.companion;
      // Asking for an output adds exactly its companion and whatever every run writes, nothing
      // else.
      EXPECT_EQ(withCompanions(outputBit(output.key)),
                outputBit(output.key) | outputBit(output.companion) | withCompanions(0));
    }
    // An output written by default must also be one a format list can name.
    EXPECT_FALSE(output.byDefault && !output.selectable) << output.key;
    // withCompanions(0) is the set every run writes, so an output's bit is in it exactly when its
    // row is marked always.
    EXPECT_EQ((withCompanions(0) & outputBit(output.key)) != 0, output.always) << "every run writes " << output.key;
  }
}

TEST(OutputFormats, FormatListsHelpAndDocsNameEverySelectableOutput) {
  std::ostringstream out, err;
  const char* argv[] = {"swcore", "run", "--help"};
  ASSERT_EQ(runCli(3, argv, out, err, false), 0);
  const std::string help = out.str();
  // SWCORE_SOURCE_DIR leads to the source tree, so the docs are read as they are kept there.
  const std::string outputsDoc = test::readText(SWCORE_SOURCE_DIR "/docs/outputs.md");
  const std::string sceneDoc = test::readText(SWCORE_SOURCE_DIR "/docs/scene-format.md");
  unsigned all = 0;
  for (const OutputFormatInfo& output : outputFormats()) {
    // Every output, selectable or not, must appear in the docs by its frame-1 file name in
    // backticks.
    EXPECT_NE(outputsDoc.find(code(documentedName(output))), std::string::npos)
        << "docs/outputs.md does not describe " << documentedName(output);
    if (!output.selectable) {
      unsigned formats = 0;
      // A non-empty return is an error text: outputs that are not selectable must be refused by
      // format lists.
      EXPECT_NE(parseFormatList(output.key, formats), "") << output.key << " is not for format lists";
      continue;
    }
    all |= outputBit(output.key);
    // --help lists each selectable output as "key: help".
    EXPECT_NE(help.find(std::string(output.key) + ": " + std::string(output.help)), std::string::npos)
        << output.key << " missing from --help:\n" << help;
    EXPECT_NE(sceneDoc.find(code(output.key)), std::string::npos)
        << "docs/scene-format.md does not list " << output.key;
  }
  unsigned parsed = 0;
  // all holds every selectable output's bit; turned into list text and parsed again with no error,
  // it must give back the same bits.
  ASSERT_EQ(parseFormatList(formatListText(all), parsed), "");
  EXPECT_EQ(parsed, all) << "the list text reads back";
}

}  // namespace
}  // namespace swtool
