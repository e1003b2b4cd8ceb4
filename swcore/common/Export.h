#pragma once

// A host loads swcore dynamically and sees only what is marked SWCORE_API;
// everything else is hidden.
#if defined(_WIN32) && !defined(SWCORE_STATIC)
#  if defined(SWCORE_BUILDING)
#    define SWCORE_API __declspec(dllexport)
#  else
#    define SWCORE_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define SWCORE_API __attribute__((visibility("default")))
#else
#  define SWCORE_API
#endif
