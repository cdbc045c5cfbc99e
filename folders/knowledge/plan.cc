/*
 * Decides what a sync must do by comparing three views of every path: the base recorded at the
 * last sync, the local hash and the server's file. Server moves are settled first, on working
 * copies of the bases and local hashes, so that a moved file is then compared under its new path.
 * The main loop picks at most one action per path, but holds back new local files and local
 * deletions. Those two lists are matched last, because a rename only shows up as a deletion paired
 * with a new file of the same hash.
 */
#include "folders/knowledge/plan.h"

#include <algorithm>
#include <set>
#include <utility>

#include "folders/knowledge/layout.h"

namespace remote::filesync {
namespace {

// Returns a pointer into the map, or null when the key is missing. The pointer holds only while
// that entry stays in the map.
template <class Map>
auto find_in(const Map& map, const auto& key) -> const typename Map::mapped_type* {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// A file deleted locally but unchanged on the server, held until the new files have had their
// chance to claim it as a rename.
struct Pending {
  std::string path;
  Base base;
};

}  // namespace

std::vector<SyncAction> plan(const State& state, const PathMap& local,
                             const std::vector<RemoteFile>& remote, bool read_only,
                             const PathMap& skipped) {
  // The id and part identify a server file across a move, while by_path finds it where it is now.
  // On a duplicate key the later entry wins.
  std::map<std::pair<int64_t, std::string>, RemoteFile> by_key;
  std::map<std::string, RemoteFile, std::less<>> by_path;
  for (const RemoteFile& r : remote) {
    by_key[{r.id, r.part}] = r;
    by_path[r.path] = r;
  }

  std::vector<SyncAction> out;
  std::map<std::string, Base, std::less<>> bases;
  PathMap working = local;

  // Files the server moved.
  for (const auto& [p, b] : state.files) {
    const RemoteFile* r = find_in(by_key, std::pair(b.id, b.part));
    // The base stays at its old path when the server no longer has the file, has not moved it, or
    // moved it onto a path with a base of its own, and also when the local file was skipped.
    if (!r || r->path == p || state.files.contains(r->path) || skipped.contains(p)) {
      bases[p] = b;
      continue;
    }
    const std::string& q = r->path;
    if (const auto here = working.find(p); here != working.end()) {
      // A file already at the destination, even one the scan could not take,
      // is never moved over.
      if (working.contains(q) || skipped.contains(q)) {
        bases[p] = b;
        continue;
      }
      std::string hash = std::move(here->second);
      working.erase(here);
      working[q] = std::move(hash);
      out.push_back(MoveLocal{.from = p, .to = q});
    }
    // The base follows the move even when no local file was there to move. The new path then
    // counts as deleted locally, not as new on the server.
    bases[q] = b;
  }

  std::set<std::string, std::less<>> paths;
  for (const auto& entry : bases) paths.insert(entry.first);
  for (const auto& entry : by_path) paths.insert(entry.first);
  for (const auto& entry : working) paths.insert(entry.first);
  for (const auto& entry : skipped) paths.insert(entry.first);

  std::vector<Pending> pending;
  std::vector<std::string> new_local;
  for (const std::string& p : paths) {
    // Conflict copies are never synced, and this comes before the skipped check, so they are not
    // reported either.
    if (is_conflict_copy(p)) continue;
    if (const std::string* why = find_in(skipped, p)) {
      out.push_back(Skip{.path = p, .message = *why});
      continue;
    }
    const RemoteFile* r = find_in(by_path, p);
    if (const Conflict* c = find_in(state.conflicts, p)) {
      // A recorded conflict silences its path until the server moves past the recorded rev. With a
      // record at rev 5, rev 5 gives nothing and rev 6 raises it again.
      if (r && r->rev > c->rev && c->why != "server_deleted")
        out.push_back(RaiseConflict{.path = p,
                                    .part = r->part,
                                    .why = c->why == "both_new" ? "both_new" : "both_changed",
                                    .id = r->id,
                                    .rev = r->rev});
      continue;
    }
    const Base* b = find_in(bases, p);
    const std::string* l = find_in(working, p);
    // These lambdas dereference r, and record also l, so they may be called only in branches where
    // those are not null.
    const auto download = [&] { return Download{.path = p, .part = r->part, .id = r->id}; };
    const auto record = [&] {
      return RecordBase{.path = p, .part = r->part, .sha = *l, .id = r->id, .rev = r->rev};
    };
    const auto read_only_skip = [&] {
      return Skip{.path = p, .message = std::string(kReadOnlyMessage)};
    };

    if (b && r) {
      // An item that was not fetched is taken to hold the base's text, so a new rev alone leads to
      // a RecordBase, not a download.
      const std::string& s = r->sha ? *r->sha : b->sha;
      if (l) {
        if (*l == s) {
          if (s != b->sha || r->rev != b->rev) out.push_back(record());
        } else if (*l == b->sha) {
          out.push_back(download());
        } else if (s == b->sha) {
          if (read_only) {
            out.push_back(read_only_skip());
          } else {
            out.push_back(Upload{.path = p, .part = r->part, .id = r->id, .rev = r->rev});
          }
        } else {
          out.push_back(RaiseConflict{
              .path = p, .part = r->part, .why = "both_changed", .id = r->id, .rev = r->rev});
        }
      } else if (state.deletes.contains(p)) {
        // A confirmed deletion goes ahead only while the server's copy is the
        // one the user saw; a changed copy comes back instead.
        if (!read_only && s == b->sha) {
          out.push_back(DeleteOnServer{.path = p, .part = r->part, .id = r->id, .rev = r->rev});
        } else {
          out.push_back(download());
        }
      } else if (s == b->sha && !read_only) {
        // Not confirmed yet: the new files below may turn this deletion into a rename.
        pending.push_back(Pending{.path = p, .base = *b});
      } else {
        out.push_back(download());
      }
    } else if (b) {
      if (!l) {
        // With the server's file gone, a local file equal to its base can go too. An edited one is
        // reported instead, so the edit is not lost.
        out.push_back(Forget{.path = p});
      } else if (*l != b->sha) {
        out.push_back(ServerDeleted{.path = p});
      } else {
        out.push_back(RemoveLocal{.path = p});
      }
    } else if (r) {
      if (!l) {
        // A server file without a fetched hash cannot be shown equal to the local one, so it ends
        // as a conflict.
        out.push_back(download());
      } else if (r->sha && *r->sha == *l) {
        out.push_back(record());
      } else {
        out.push_back(RaiseConflict{
            .path = p, .part = r->part, .why = "both_new", .id = r->id, .rev = r->rev});
      }
    } else if (l) {
      if (read_only) {
        out.push_back(read_only_skip());
      } else {
        new_local.push_back(p);
      }
    }
  }

  // New local files.
  std::set<std::string, std::less<>> skill_folders;
  for (const auto& entry : working)
    if (std::optional<std::string> f = skill_folder_of(entry.first)) skill_folders.insert(*f);
  // Folders known only from the bases count too when the new files are classified.
  for (const auto& entry : bases)
    if (std::optional<std::string> f = skill_folder_of(entry.first)) skill_folders.insert(*f);
  const std::string instruction_prefix = std::string(kInstructionFolder) + "/";
  for (const std::string& n : new_local) {
    const std::optional<KnowledgePath> kind = classify_path(n, skill_folders);
    if (!kind) {
      out.push_back(Skip{.path = n, .message = std::string(kNotKnowledgeMessage)});
      continue;
    }
    if (std::holds_alternative<Instruction>(*kind)) {
      const std::string& hash = working.at(n);
      // Only instructions can match, as their part is empty. Of several deleted files with the
      // same hash, the first in path order is taken.
      const auto renamed = std::find_if(pending.begin(), pending.end(), [&](const Pending& d) {
        return d.base.part.empty() && d.path.starts_with(instruction_prefix) && d.base.sha == hash;
      });
      if (renamed != pending.end()) {
        const RemoteFile* r = find_in(by_key, std::pair(renamed->base.id, std::string()));
        out.push_back(RenameOnServer{.from = renamed->path,
                                     .to = n,
                                     .id = renamed->base.id,
                                     .rev = r ? r->rev : renamed->base.rev});
        // Erased so that a second new file with the same text becomes a Create and the old path is
        // not also offered for deletion.
        pending.erase(renamed);
        continue;
      }
    }
    out.push_back(Create{.path = n});
  }

  for (const Pending& d : pending) out.push_back(ConfirmDelete{.path = d.path});
  return out;
}

}  // namespace remote::filesync
