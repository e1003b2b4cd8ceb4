#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace swtool {

/// Joins the point caches of consecutive frame ranges of one surface into
/// the cache a single run over all of them writes, byte for byte. The format
/// follows `output`'s extension (".mdd" or ".pc2", either case); every input
/// must be a complete cache of that format with the same point count, in
/// frame order (MDD: each range's first time after the previous range's last;
/// PC2: the same sample rate, each range starting where the previous one
/// ends). Nothing is written unless every input passes; the joined file
/// appears under `output` only when complete. False, with `error`, otherwise.
bool joinPointCaches(const std::string& output, const std::vector<std::string>& inputs, std::string& error);

/// `swcore join OUTPUT INPUT...`: kExitOk, kExitUsage (an input refused,
/// nothing written) or kExitRunFailure (writing failed).
int joinCommand(const std::string& output, const std::vector<std::string>& inputs, std::ostream& out,
                std::ostream& err);

}  // namespace swtool
