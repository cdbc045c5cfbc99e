/*
 * Both connect variants ignore their options and fail with not_in_build, naming the variant.
 */
#include "runner/connect.h"

namespace orvo::connect {

Result<void> run_connect(const ConnectOptions&) {
  return fail(not_in_build("connect"));
}

Result<void> run_connect_ide(const ConnectOptions&) {
  return fail(not_in_build("connect --ide"));
}

}  // namespace orvo::connect
