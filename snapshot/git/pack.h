// Packing of a store's loose objects, started in the background after a tree
// write. Not part of this build yet: pack_objects fails with a message saying
// so, and its caller drops the result.
#pragma once

#include "remote/error.h"
#include "snapshot/git/run.h"

namespace snapshot::git {

Result<void> pack_objects(const GitStore& store);

}  // namespace snapshot::git
