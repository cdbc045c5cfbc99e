// For tests: environment variables set or removed for one scope
// (testing/scoped_env.h).
#pragma once

#include "testing/scoped_env.h"

namespace orvo::os::test_support {

using testing_support::ScopedEnv;

}  // namespace orvo::os::test_support
