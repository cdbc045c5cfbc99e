/*
 * Keeps recently decoded records and tree listings in two process-wide lists, one per type, each
 * behind its own lock. A lookup builds a key from the store folder and the id, asks the list, and
 * on a miss reads from disk and keeps the result. Values are shared and const, so a caller may go
 * on using one after it was evicted or the cache was cleared.
 */
#include "snapshot/local/record_cache.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "snapshot/marks/store.h"

namespace snapshot::local {

namespace {

// Most recently used first; at most kCachedRecords values.
template <class T>
class Recent {
 public:
  std::shared_ptr<const T> find(const std::string& key) {
    const std::lock_guard hold(lock_);
    const auto it = std::ranges::find(items_, key, &Item::first);
    if (it == items_.end()) return nullptr;
    // Moved out first, because the erase destroys the element and invalidates the iterator.
    Item found = std::move(*it);
    items_.erase(it);
    items_.push_front(std::move(found));
    return items_.front().second;
  }

  void keep(std::string key, std::shared_ptr<const T> value) {
    const std::lock_guard hold(lock_);
    // Two threads can miss on the same key and both read it; dropping the earlier copy keeps each
    // key in the list once.
    std::erase_if(items_, [&](const Item& i) { return i.first == key; });
    items_.emplace_front(std::move(key), std::move(value));
    if (items_.size() > kCachedRecords) items_.pop_back();
  }

  void clear() {
    const std::lock_guard hold(lock_);
    items_.clear();
  }

 private:
  using Item = std::pair<std::string, std::shared_ptr<const T>>;
  std::mutex lock_;
  std::deque<Item> items_;
};

Recent<marks::FlatSnapshot>& roots() {
  static Recent<marks::FlatSnapshot> kept;
  return kept;
}

Recent<git::TreeListing>& listings() {
  static Recent<git::TreeListing> kept;
  return kept;
}

// The folder and the id, with a separator no path holds.
std::string key_of(const std::string& folder, std::string_view id) {
  std::string key = folder;
  // Without it, folder "/s" with id "1a" and folder "/s1" with id "a" would share a key.
  key += '\0';
  key += id;
  return key;
}

}  // namespace

Result<std::shared_ptr<const marks::FlatSnapshot>> cached_root(const std::string& archive,
                                                               std::string_view id) {
  std::string key = key_of(archive, id);
  if (auto found = roots().find(key)) return found;
  // No lock is held during the read, so a slow one does not hold up other lookups.
  auto read = std::make_shared<const marks::FlatSnapshot>(ORVO_TRY(marks::read_root(archive, id)));
  roots().keep(std::move(key), read);
  return read;
}

Result<std::shared_ptr<const git::TreeListing>> cached_listing(const git::GitStore& store,
                                                               std::string_view tree) {
  std::string key = key_of(store.git_dir, tree);
  if (auto found = listings().find(key)) return found;
  auto read = std::make_shared<const git::TreeListing>(ORVO_TRY(git::list_tree(store, tree)));
  listings().keep(std::move(key), read);
  return read;
}

void clear_record_cache() {
  roots().clear();
  listings().clear();
}

}  // namespace snapshot::local
