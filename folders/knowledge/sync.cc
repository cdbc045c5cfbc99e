/*
 * Runs one sync between a work folder and a server, from loading the saved state to saving it
 * again. The server's files and the local scan are both reduced to paths with hashes or revs, a
 * planner turns them and the state into actions, and the actions run one by one on a shared
 * context. That context holds references to the run's state and report, so what an action changes
 * there is what gets saved and returned. The order matters: the folder's binding is checked before
 * any request, and an early failure leaves the saved state as it was.
 */
#include "folders/knowledge/sync.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/utf8.h"
#include "folders/knowledge/actions.h"
#include "folders/knowledge/layout.h"
#include "folders/knowledge/paths.h"
#include "folders/knowledge/state_store.h"

namespace orvo::filesync {
namespace {

namespace json = remote::json;
namespace fs = remote::filesync;

// Folders deeper than this below a knowledge folder are not walked.
constexpr int kMostDepth = 64;

constexpr std::string_view kTooLarge = "256KB 를 넘어 동기화하지 않습니다";
constexpr std::string_view kNotText = "글 파일(UTF-8)이 아니라 동기화하지 않습니다";
constexpr std::string_view kUnreadable = "읽지 못해 동기화하지 않습니다";
constexpr std::string_view kPastLimit = "파일이 2,000개를 넘어 이번 동기화에서 건너뜁니다";

std::vector<std::string> sorted_names(int dir) {
  std::vector<std::string> names;
  // closedir also closes the descriptor given to fdopendir, so a duplicate is handed over and
  // `dir` stays open for the caller's fstatat and openat.
  const int own = fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return names;
  DIR* d = fdopendir(own);
  if (!d) {
    close(own);
    return names;
  }
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(d);
  // readdir gives names in no fixed order. Sorting makes it repeatable which files fall past the
  // file limit.
  std::sort(names.begin(), names.end());
  return names;
}

void take_file(int dir, const std::string& name, const std::string& path, LocalScan& out) {
  if (!is_sync_path(path) || fs::is_conflict_copy(path)) return;
  // Only files already taken count towards the limit, not skipped ones. Once 2,000 texts are held,
  // each later candidate is recorded as skipped without being read.
  if (out.texts.size() >= kMostLocalFiles) {
    out.skipped[path] = std::string(kPastLimit);
    return;
  }
  int err = 0;
  Result<std::string> text = read_regular_at(dir, name, kLocalTextLimit, &err);
  if (!text) {
    out.skipped[path] = std::string(err == EFBIG ? kTooLarge : kUnreadable);
  } else if (text->find('\0') != std::string::npos || !utf8::is_valid(*text)) {
    out.skipped[path] = std::string(kNotText);
  } else {
    out.texts[path] = std::move(*text);
  }
}

void walk(int dir, const std::string& rel, int depth, LocalScan& out) {
  for (const std::string& name : sorted_names(dir)) {
    if (name.front() == '.') continue;
    struct stat st {};
    // The link itself is examined, not its target, so links to files and to folders are both
    // passed over.
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
    const std::string path = rel + "/" + name;
    if (!S_ISDIR(st.st_mode)) {
      take_file(dir, name, path, out);
      continue;
    }
    // The top folder is walked at depth 0, so a folder at depth 64 still has its files taken but
    // its subfolders are not entered.
    if (depth >= kMostDepth) continue;
    // O_NOFOLLOW repeats the link check at open time: a folder replaced by a link since fstatat
    // fails to open.
    const int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    walk(sub, path, depth + 1, out);
    close(sub);
  }
}

// The pointers lead into `listing`, which must outlive the result. A member that is missing or no
// array adds nothing.
std::vector<const json::Value*> listed_items(const json::Value& listing) {
  std::vector<const json::Value*> out;
  for (std::string_view member : {"instructions", "skills"}) {
    const json::Value* items = listing.find(member);
    if (!items || !items->is_array()) continue;
    for (const json::Value& item : items->as_array()) out.push_back(&item);
  }
  return out;
}

// The server's files: unchanged items from their listing, others fetched
// whole (their texts cached and hashed).
Result<std::vector<RemoteFile>> server_files(KnowledgeTransport& server, int64_t ns,
                                             const State& state, TextCache& texts) {
  const json::Value listing = ORVO_TRY(list_items(server, ns));
  // Keyed by item, not by path: the files of one skill share an id and so one entry here.
  std::map<int64_t, int32_t> recorded;
  for (const auto& [path, base] : state.files) recorded[base.id] = base.rev;

  std::vector<RemoteFile> out;
  for (const json::Value* item : listed_items(listing)) {
    const int64_t id = integer_of(item->find("id"));
    const int32_t rev = rev_of(item->find("rev"));
    if (const auto it = recorded.find(id); it != recorded.end() && it->second == rev) {
      ItemRow row = read_item_row(*item);
      // The listing serves only for the paths and parts of an unchanged item. Its sha stays empty,
      // as no text was fetched to hash.
      for (RowFile& f : row.files) f.text.clear();
      for (ItemFile& f : item_files(row))
        out.push_back(RemoteFile{
            .path = std::move(f.path), .part = std::move(f.part), .sha = {}, .id = id, .rev = rev});
      continue;
    }
    const ItemRow row = ORVO_TRY(get_item(server, ns, id));
    for (ItemFile& f : item_files(row)) {
      // The hash has to be taken before the next statement moves the text into the cache.
      std::string sha = part_hash(f.part, f.text);
      texts[{id, f.part}] = std::move(f.text);
      // The rev is the fetched row's, not the listing's: if the item changed between the two
      // requests, rev and text still belong together.
      out.push_back(RemoteFile{.path = std::move(f.path),
                               .part = std::move(f.part),
                               .sha = std::move(sha),
                               .id = id,
                               .rev = row.rev});
    }
  }
  return out;
}

void add_skill_folder(std::set<std::string, std::less<>>& folders, std::string_view path) {
  if (std::optional<std::string> f = fs::skill_folder_of(path)) folders.insert(std::move(*f));
}

json::Value conflict_entry(const std::string& path, const Conflict& c) {
  json::Object o;
  o.put("copy", c.copy);
  o.put("path", path);
  o.put("rev", c.rev);
  o.put("why", c.why);
  return o;
}

}  // namespace

LocalScan scan_local_files(const std::string& folder) {
  LocalScan out;
  const int root = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return out;
  for (std::string_view top : {fs::kInstructionFolder, fs::kSkillFolder}) {
    const std::string name(top);
    // A knowledge folder that is itself a link is not scanned.
    const int dir = openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) continue;
    walk(dir, name, 0, out);
    close(dir);
  }
  close(root);
  return out;
}

Result<SyncReport> sync_folder(KnowledgeTransport& server, const std::string& folder, int64_t ns,
                               bool read_only) {
  SyncReport report;
  State state = load_state(folder, &report.problems);
  const std::string address = server.server();
  // A saved ns of 0 binds the folder to nothing, so any server and ns are accepted. With ns 7
  // saved, a run for 8 is refused, and so is a run for 7 at another address unless the saved
  // server is empty.
  if (state.ns != 0 && (state.ns != ns || (!state.server.empty() && state.server != address)))
    return fail("이 폴더는 다른 서버나 프로젝트와 동기화한 폴더입니다. 빈 폴더를 고르십시오");
  state.ns = ns;
  state.server = address;

  TextCache texts;
  std::vector<RemoteFile> remote = ORVO_TRY(server_files(server, ns, state, texts));

  const LocalScan scan = scan_local_files(folder);
  PathMap local;
  for (const auto& [path, text] : scan.texts) local[path] = path_hash(path, text);

  // The plan is made before `remote` is moved into the context. Skipped paths are passed along
  // too, so that a file which was not taken is not mistaken for one the user deleted.
  const std::vector<SyncAction> actions = fs::plan(state, local, remote, read_only, scan.skipped);

  // `remote` and `texts` are moved from here on and must be reached through ctx, while `state` and
  // `report` are bound by reference.
  SyncContext ctx{.server = server,
                  .ns = ns,
                  .remote = std::move(remote),
                  .texts = std::move(texts),
                  .folder = folder,
                  .revs = {},
                  .state = state,
                  .report = report,
                  .skill_folders = {}};
  for (const RemoteFile& r : ctx.remote) {
    ctx.revs[r.id] = r.rev;
    add_skill_folder(ctx.skill_folders, r.path);
  }
  // Skill folders are gathered from the server, the last state and the local files, so one known
  // to a single side is included.
  for (const auto& entry : state.files) add_skill_folder(ctx.skill_folders, entry.first);
  for (const auto& entry : scan.texts) add_skill_folder(ctx.skill_folders, entry.first);

  for (const SyncAction& action : actions) {
    if (Result<void> done = apply_action(action, ctx); !done)
      report.problems.push_back(done.error().render());
  }

  const std::set<std::string, std::less<>> asked(report.awaiting_delete.begin(),
                                                 report.awaiting_delete.end());
  // A confirmed deletion is kept only while its path is still awaiting deletion in this run. One
  // that was carried out or overtaken by a download is forgotten and cannot apply to a later file
  // at that path.
  std::erase_if(state.deletes, [&](const std::string& p) { return !asked.contains(p); });
  // Taken from the state, not from this run's actions, so a conflict left from an earlier run is
  // reported again.
  for (const auto& [path, c] : state.conflicts) report.conflicts.push_back(conflict_entry(path, c));

  // Actions have already changed files and items by now. If saving fails, the run returns the
  // error in place of the report.
  ORVO_TRY(save_state(folder, state));
  return report;
}

}  // namespace orvo::filesync
