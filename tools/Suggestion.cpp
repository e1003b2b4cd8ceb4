/*
 * Picks the nearest known word for a mistyped key. editDistance fills a case-insensitive edit
 * table, and suggestion uses it to score every known word against a limit that grows with the
 * key's length.
 */
#include "tools/Suggestion.h"

#include <algorithm>
#include <cctype>

namespace swtool {

std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::size_t width = b.size() + 1;
  // The table is row-major, (|a|+1) × (|b|+1). Row 0 and column 0 hold the cost of building from
  // empty.
  std::vector<std::size_t> d((a.size() + 1) * width);
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      // A swap of two neighbours costs one edit: "ojb" against "obj" scores 1, not 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
    }
  }
  return at(a.size(), b.size());
}

std::string suggestion(std::string_view key, const std::vector<std::string_view>& known) {
  // One slip in a short word, two in a longer one; more is no longer a typo.
  const std::size_t allowed = key.size() <= 4 ? 1 : 2;
  std::string_view best;
  // Starting one past the limit rejects anything too far. The strict `<` keeps the earliest of
  // equally close words.
  std::size_t bestDistance = allowed + 1;
  for (std::string_view candidate : known) {
    const std::size_t distance = editDistance(key, candidate);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return best.empty() ? std::string() : " (did you mean '" + std::string(best) + "'?)";
}

}  // namespace swtool
