// The last records read, kept decoded: a record's id is the hash of its
// content, so it never changes once written and a second question about the
// same pair costs no read and no parse.
//   auto root = cached_root(archive, id);        the record of 'roots/<id>' in that store
//   auto listing = cached_listing(store, tree);  git's recursive listing of a tree
// Entries are keyed by the store's folder and the id, so two stores never
// share one. Whether the record still exists is the caller's question
// (its root marker): a pruned record must be refused before asking here.
// A failed read is not kept. Safe to call from several threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "snapshot/git/read_tree.h"
#include "snapshot/marks/records.h"

namespace snapshot::local {

// Records (and listings) kept at most: one pair. A listing of a large tree
// weighs tens of megabytes, and what is kept stays while the runner idles.
inline constexpr size_t kCachedRecords = 2;

Result<std::shared_ptr<const marks::FlatSnapshot>> cached_root(const std::string& archive,
                                                               std::string_view id);
Result<std::shared_ptr<const git::TreeListing>> cached_listing(const git::GitStore& store,
                                                               std::string_view tree);

// Drops everything kept.
void clear_record_cache();

}  // namespace snapshot::local
