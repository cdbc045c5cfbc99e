// For tests: environment variables set or removed for one scope (the shared
// test helper, under the name the platform tests use).
#pragma once

#include "testing/scoped_env.h"

namespace orvo::os::test_support {

using testing_support::ScopedEnv;

}  // namespace orvo::os::test_support
