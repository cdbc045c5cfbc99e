// Collection of the archive store and its size and age queries.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

#include "snapshot/disk.h"
#include "snapshot/marks/store.h"

namespace snapshot::marks {
namespace {

using Clock = std::chrono::system_clock;

// `name` is both the file name under roots/ and the id of the node where the walk starts. `age` is
// taken once, so the sort and the later tests agree.
struct Root {
  std::string name;
  std::chrono::nanoseconds age;
};

struct Reached {
  std::set<std::string> nodes;
  std::set<std::string> contents;
  uint64_t total = 0;  // bytes of the node files and of the contents
};

// Everything the roots reach through the "d" maps. A node that cannot be
// read still counts as reached; it is not looked into.
Reached mark(const std::string& store, const std::vector<Root>& roots) {
  Reached r;
  std::deque<std::string> queue;
  for (const Root& root : roots) {
    // The insert tells whether the id is new, so a node that several roots share is walked and
    // counted once.
    if (r.nodes.insert(root.name).second) queue.push_back(root.name);
  }
  while (!queue.empty()) {
    const std::string id = std::move(queue.front());
    queue.pop_front();
    auto node = read_tree(store, id);
    if (!node) continue;
    struct stat st {};
    if (stat((store + "/trees/" + id).c_str(), &st) == 0)
      r.total += static_cast<uint64_t>(st.st_size);
    for (const auto& [name, child] : node->dirs) {
      if (r.nodes.insert(child).second) queue.push_back(child);
    }
    for (const auto& [name, entry] : node->entries) {
      if (entry.kind != EntryKind::File || entry.hash.empty()) continue;
      // A content named by several entries adds its size once, and that size is the recorded one
      // of the first entry met.
      if (r.contents.insert(entry.hash).second) r.total += entry.size;
    }
  }
  return r;
}

// Deletes the files of a folder whose names `keep` rejects and that are at
// least `grace` old. Folders stay: deletion is not recursive.
template <class Keep>
void sweep(const std::string& folder, Clock::time_point now, std::chrono::nanoseconds grace,
           Keep keep) {
  const auto names = disk::list_names(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    if (keep(name)) continue;
    const std::string path = folder + "/" + name;
    // The age test spares a file just written that no root reaches yet. A failed unlink is
    // ignored.
    if (disk::age_of(path, now) >= grace) unlink(path.c_str());
  }
}

}  // namespace

// Roots past retention go first, then more roots while the total is over budget, and last the
// files no remaining root reaches. With roots unlinked before their files, a run cut short leaves
// spare files, not a removed snapshot's root without its nodes.
void collect_garbage(const std::string& store, std::chrono::nanoseconds retention, uint64_t budget,
                     std::chrono::nanoseconds grace) {
  const Clock::time_point now = Clock::now();
  const std::string roots_folder = store + "/roots";

  std::vector<Root> roots;
  if (const auto names = disk::list_names(roots_folder)) {
    for (const std::string& name : *names) {
      roots.push_back(Root{name, disk::age_of(roots_folder + "/" + name, now)});
    }
  }
  // Oldest first: the order by age and name, youngest first, walked from its end.
  std::ranges::sort(roots, [](const Root& a, const Root& b) {
    // Equal ages fall back to descending names: ages 5, 5 and 9 for a, b and c give c, b, a.
    if (a.age != b.age) return a.age > b.age;
    return a.name > b.name;
  });

  // Expiry, the latest root included.
  while (!roots.empty() && roots.front().age > retention) {
    unlink((roots_folder + "/" + roots.front().name).c_str());
    roots.erase(roots.begin());
  }

  const std::optional<Latest> latest = read_latest(store);
  Reached reached = mark(store, roots);
  while (!roots.empty()) {
    // The oldest root that has reached grace and isn't the latest. Without one the loop ends, even
    // over budget.
    const auto victim = std::ranges::find_if(
        roots, [&](const Root& r) { return r.age >= grace && !(latest && r.name == latest->id); });
    if (victim == roots.end()) break;
    if (reached.total <= budget || roots.size() == 1) break;
    unlink((roots_folder + "/" + victim->name).c_str());
    roots.erase(victim);
    // Marked anew because roots share material. With a budget of 100 and two roots of 80 bytes
    // that share 50, the total is 110; dropping one leaves 80.
    reached = mark(store, roots);
  }

  sweep(store + "/trees", now, grace,
        [&](const std::string& name) { return reached.nodes.contains(name); });
  const std::string blobs = store + "/blobs";
  if (const auto subfolders = disk::list_names(blobs)) {
    for (const std::string& sub : *subfolders) {
      // A content id is split over folder and file name: blobs/ab/cdef is looked up as abcdef.
      sweep(blobs + "/" + sub, now, grace,
            [&](const std::string& name) { return reached.contents.contains(sub + name); });
    }
  }
  sweep(store, now, grace,
        [](const std::string& name) { return name.size() < 4 || !name.starts_with("tmp-"); });
}

std::optional<std::chrono::nanoseconds> youngest_root_age(const std::string& store) {
  const std::string roots_folder = store + "/roots";
  const auto names = disk::list_names(roots_folder);
  if (!names || names->empty()) return std::nullopt;
  const Clock::time_point now = Clock::now();
  std::chrono::nanoseconds youngest = std::chrono::nanoseconds::max();
  for (const std::string& name : *names) {
    youngest = std::min(youngest, disk::age_of(roots_folder + "/" + name, now));
  }
  return youngest;
}

// lstat doesn't follow symbolic links, so a link to a parent folder can't loop the walk; it adds
// only its own length. What can't be listed or examined adds nothing.
uint64_t folder_size(const std::string& folder) {
  uint64_t total = 0;
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    const std::string at = std::move(pending.back());
    pending.pop_back();
    const auto names = disk::list_names(at);
    if (!names) continue;
    for (const std::string& name : *names) {
      const std::string path = at + "/" + name;
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        pending.push_back(path);
      } else {
        total += static_cast<uint64_t>(st.st_size);
      }
    }
  }
  return total;
}

}  // namespace snapshot::marks
