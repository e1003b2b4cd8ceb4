#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace swtool {

/// Edits (insert, delete, substitute, swap two neighbours) between two words,
/// ignoring case: the optimal-string-alignment distance.
std::size_t editDistance(std::string_view a, std::string_view b);

/// " (did you mean 'obj'?)" when `key` is one slip (two in a word longer than
/// four letters) away from a word of `known`, else empty.
std::string suggestion(std::string_view key, const std::vector<std::string_view>& known);

}  // namespace swtool
