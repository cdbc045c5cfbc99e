// The folder services (folders/) call the platform layer through the
// functions handed to them; this is that set, filled from runner/os.
#pragma once

#include "folders/platform.h"

namespace orvo {

const folders::Platform& folder_platform();

}  // namespace orvo
