// `orvo upload`: send a filtered, masked copy of a folder for analysis.
#pragma once

#include "base/error.h"
#include "runner/options.h"

namespace orvo::upload {

Result<void> run_upload_command(const UploadOptions& options);

}  // namespace orvo::upload
