#pragma once

#include <string_view>

namespace swtool {

/// The scene `swcore run` uses when no scene file is given: the text of
/// scenes/default.json, embedded when the tool is built.
std::string_view defaultSceneText();

}  // namespace swtool
