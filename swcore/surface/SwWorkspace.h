#pragma once

// The workspace is a host service and lives in swcore/host/; this path stays
// for hosts that include it from here.
#include "swcore/host/SwWorkspace.h"
