#include "folders/folder_platform.h"

#include "os/folders.h"
#include "os/lookup.h"
#include "os/piped.h"
#include "os/shellenv.h"

namespace orvo {

const folders::Platform& folder_platform() {
  static const folders::Platform platform{
      .find_on_path = os::find_on_path,
      .run_capture = os::run_capture,
      .child_env = os::child_env,
      .unique_token = os::unique_token,
      .run_piped = os::run_piped,
  };
  return platform;
}

}  // namespace orvo
