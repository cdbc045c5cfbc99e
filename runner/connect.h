// `orvo connect`: serve a folder as a runner, on a terminal or for an IDE.
#pragma once

#include "remote/error.h"
#include "runner/options.h"

namespace orvo::connect {

Result<void> run_connect(const ConnectOptions& options);
Result<void> run_connect_ide(const ConnectOptions& options);

}  // namespace orvo::connect
