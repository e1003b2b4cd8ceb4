#pragma once

// The typed file functions live in swcore/common/ beside the stream classes
// that use them; this path stays for hosts that include it from here.
#include "swcore/common/FileIO.h"
