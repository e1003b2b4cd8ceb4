#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "swcore/common/Export.h"

namespace vantor {

// Typed file functions. Every value is stored little-endian with the width of
// its type (bool and char 1 byte, short 2, int and unsigned int 4, unsigned
// 64-bit 8, float 4, double 8), whatever the machine. A null FILE* stands for
// the host's current scene file (GetGlobalFile). Each returns the number of
// whole elements moved, so a reader can tell a short read.

/// The host's current scene file; null when none is set.
SWCORE_API std::FILE* GetGlobalFile();
/// Installs the host's current scene file (not owned).
SWCORE_API void SetGlobalFile(std::FILE* file);

SWCORE_API std::size_t ReadBool(bool* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t WriteBool(const bool* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t ReadChar(char* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t WriteChar(const char* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t ReadShort(std::int16_t* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t WriteShort(const std::int16_t* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t ReadInt(std::int32_t* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t WriteInt(const std::int32_t* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t ReadUInt(std::uint32_t* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t WriteUInt(const std::uint32_t* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t ReadULongLong(std::uint64_t* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t WriteULongLong(const std::uint64_t* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t ReadFloat(float* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t WriteFloat(const float* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t ReadDouble(double* value, std::size_t count, std::FILE* file);
SWCORE_API std::size_t WriteDouble(const double* value, std::size_t count, std::FILE* file);

/// Moves `count` elements of `elementSize` bytes as they lie in memory.
SWCORE_API std::size_t ReadBuffer(void* buffer, std::size_t elementSize, std::size_t count, std::FILE* file);
SWCORE_API std::size_t WriteBuffer(const void* buffer, std::size_t elementSize, std::size_t count, std::FILE* file);

}  // namespace vantor
