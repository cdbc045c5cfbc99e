// The folder services call the platform layer through the functions handed
// to them (platform.h); this is the program's set, filled from os/.
#pragma once

#include "folders/platform.h"

namespace orvo {

const folders::Platform& folder_platform();

}  // namespace orvo
