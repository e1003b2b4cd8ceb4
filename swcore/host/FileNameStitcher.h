#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "swcore/common/Export.h"
#include "swcore/common/VT_String.h"

namespace vantor {

/// The platform's frame-name service: splits the path of one file of a
/// numbered sequence (`sea.00042.swc`) into a prefix, a frame number and an
/// extension, finds the first and last file of the sequence beside it, and
/// composes the name of frame n again.
///
/// Names are composed by concatenation: the prefix and the extension are the
/// user's text and are never read as a format, whatever `%` sequences they
/// carry. Every composition is bounded by the caller's buffer and refused,
/// not cut, when the name does not fit. Safe from any thread; its one
/// setting, the confinement folder, is set before any sequence is read.
class SWCORE_API FileNameStitcher {
 public:
  /// Where the frame number stands in a name.
  static constexpr std::int32_t kFrameBeforeExtension = 2;  // prefix, number, extension
  static constexpr std::int32_t kFrameAfterExtension = 1;   // prefix, extension, number
  /// Longest name, terminating NUL included, the sequence readers compose.
  static constexpr std::size_t kMaxNameBytes = 2048;
  /// Most digits of a frame number (an int32 has at most 10).
  static constexpr std::int32_t kMaxPadding = 10;

  static FileNameStitcher& instance();

  /// Confines every file the sequence readers list or open to `folder`, for
  /// a host that reads scene streams it does not trust: a path or name that
  /// is absolute or has a `..` component is then refused (as a file that does
  /// not exist), and the others are taken inside the folder. Empty, the
  /// default: names are used as they stand (relative ones from the working
  /// folder). Process-wide; set it before waves read or load, never while they do.
  void setConfinement(std::string folder);
  const std::string& getConfinement() const { return confinement; }
  /// The name the platform is asked for: `name` itself when unconfined, else
  /// the confinement folder joined with it. False, `out` untouched, for a
  /// confined name that is empty, absolute or has a `..` component.
  bool resolve(std::string_view name, std::string& out) const;

  /// Analyses `path`: its file name's last run of decimal digits is the frame
  /// number. When the run ends a name with a dotted extension before it, the
  /// number follows the extension (`sea.swc.00042`: prefix `sea`, extension
  /// `.swc.`, order 1); otherwise it stands between prefix and extension
  /// (`dir/sea.00042.swc`: prefix `dir/sea.`, extension `.swc`, order 2;
  /// `sea.00042`: extension empty, order 2). `padding` is the run's digit
  /// count. `first` and `last` are the smallest and largest frame numbers of
  /// the existing files of the folder that the composition of a frame number
  /// with this prefix, extension, order and padding names. False, changing
  /// no output, for a path longer than `kMaxNameBytes` − 1 bytes, a name
  /// without digits, a run longer than `kMaxPadding` digits or above
  /// 2147483647, or when no file of the sequence exists (the folder cannot
  /// be listed or holds none, or the path leaves the confinement folder).
  bool frameExtensionFromPath(const char* path, VT_String& prefix, VT_String& extension, std::int32_t& first,
                              std::int32_t& last, std::int32_t& padding, std::int32_t& extensionOrder) const;

  /// A printf-style description of the names' shape, kept in the sequence
  /// wave's record: "%s%05d%s" for order 2 and padding 5, "%s%s%05d" for
  /// order 1. Only the padding enters it; it is for display and storage, and
  /// `composeFrameName` never interprets it. False (buffer untouched) for a
  /// padding outside 0 … `kMaxPadding` or a buffer too small.
  bool setFormatStr(char* buffer, std::size_t capacity, std::int32_t extensionOrder, std::int32_t padding) const;

  /// Writes prefix, frame number (zero-padded to `padding` digits, more when
  /// it needs them) and extension, in the order `extensionOrder` gives (1:
  /// number after the extension, anything else: before it), NUL-terminated,
  /// into `buffer`. False — with `buffer` an empty string when it has room for
  /// one — for a negative frame, a padding outside 0 … `kMaxPadding`, a null
  /// prefix or extension, or a name that does not fit `capacity` bytes.
  bool composeFrameName(char* buffer, std::size_t capacity, const char* prefix, std::int32_t frame,
                        const char* extension, std::int32_t extensionOrder, std::int32_t padding) const;
  /// The same into a string, bounded by `kMaxNameBytes`; empty on refusal.
  std::string composeFrameName(const char* prefix, std::int32_t frame, const char* extension,
                               std::int32_t extensionOrder, std::int32_t padding) const;

 private:
  std::string confinement;
};

}  // namespace vantor
