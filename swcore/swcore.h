#pragma once

// The public API of SWCore: include this one header.

#include "swcore/common/Array.h"
#include "swcore/common/ArrayHandle.h"
#include "swcore/common/Box.h"
#include "swcore/common/Export.h"
#include "swcore/common/Flag.h"
#include "swcore/common/Matrix4.h"
#include "swcore/common/Tuple.h"
#include "swcore/common/VT_String.h"
#include "swcore/common/Vector.h"
#include "swcore/common/Version.h"
