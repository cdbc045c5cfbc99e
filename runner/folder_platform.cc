/*
 * Gathers the runner/os functions that the folder services call into one constant table, which all
 * callers share by reference for the program's lifetime.
 */
#include "runner/folder_platform.h"

#include "runner/os/folders.h"
#include "runner/os/lookup.h"
#include "runner/os/piped.h"
#include "runner/os/spawn.h"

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
