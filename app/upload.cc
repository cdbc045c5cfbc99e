#include "app/upload.h"

namespace orvo::upload {

Result<void> run_upload_command(const UploadOptions&) {
  return fail(not_in_build("upload"));
}

}  // namespace orvo::upload
