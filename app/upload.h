// `orvo upload`: send a filtered, masked copy of a folder for analysis.
#pragma once

#include "app/options.h"
#include "base/error.h"

namespace orvo::upload {

Result<void> run_upload_command(const UploadOptions& options);

}  // namespace orvo::upload
