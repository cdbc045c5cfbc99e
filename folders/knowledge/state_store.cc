/*
 * Loads and saves the sync state of a work folder and does the file steps that depend on it. Paths
 * from the state file later name files to read or write, so load_state filters the records before
 * handing them out. resolve_deletions loads the state and saves it again by itself, while
 * apply_remote_item changes the caller's State in memory and leaves saving to the caller.
 */
#include "folders/knowledge/state_store.h"

#include <cerrno>
#include <chrono>
#include <optional>

#include "base/utf8.h"
#include "folders/knowledge/layout.h"
#include "folders/knowledge/paths.h"

namespace orvo::filesync {
namespace {

namespace json = remote::json;

// The byte offset of the first sequence that is not UTF-8, if any.
std::optional<size_t> first_invalid_utf8(std::string_view s) {
  // The loop has no step of its own because utf8::next moves i past what it read.
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    // The replacement character can also stand in the text itself, as the bytes EF BF BD, and only
    // other bytes that decode to it are invalid. For "caf\xE9" the result is 3.
    if (utf8::next(s, i) == utf8::kReplacement && s.substr(at, 3) != "\xEF\xBF\xBD") return at;
  }
  return std::nullopt;
}

Error dropped_record(std::string_view what, std::string_view path) {
  return Error("동기화 기록의 " + std::string(what) + " " + std::string(path) +
               " 은 쓸 수 없는 경로라 기록에서 뺐습니다");
}

// Drops every record whose path (or conflict copy) the sync may not touch.
void drop_unsafe_records(State& state, std::vector<std::string>* problems) {
  // Without a problems list the records are dropped silently.
  const auto note = [&](std::string_view what, std::string_view path) {
    if (problems) problems->push_back(dropped_record(what, path).message());
  };
  std::erase_if(state.files, [&](const auto& entry) {
    if (is_sync_path(entry.first)) return false;
    note("파일", entry.first);
    return true;
  });
  std::erase_if(state.conflicts, [&](const auto& entry) {
    const Conflict& c = entry.second;
    // An empty copy is valid, as a conflict need not have one. Any other copy must also be named
    // like a conflict copy, because conflict_details reads that path and shows its text.
    const bool copy_ok =
        c.copy.empty() || (is_sync_path(c.copy) && remote::filesync::is_conflict_copy(c.copy));
    if (is_sync_path(entry.first) && copy_ok) return false;
    note("충돌", entry.first);
    return true;
  });
  std::erase_if(state.deletes, [&](const std::string& path) {
    if (is_sync_path(path)) return false;
    note("삭제", path);
    return true;
  });
}

// The text of a file reached without links when the path may be synced and
// the file is UTF-8; empty otherwise.
std::string read_text_or_empty(const std::string& folder, std::string_view path) {
  // A missing, refused or non-text file looks the same to the caller as an empty one.
  if (!is_sync_path(path)) return "";
  Result<std::string> text = read_in_folder(folder, path);
  if (!text || !utf8::is_valid(*text)) return "";
  return std::move(*text);
}

}  // namespace

State load_state(const std::string& folder, std::vector<std::string>* problems) {
  const Result<std::string> text = read_in_folder(folder, kStatePath);
  if (!text) return State{};
  Result<State> state = remote::wire::parse_sync_state(*text);
  if (!state) return State{};
  // This changes only the loaded state; the dropped records stay in the file until the next
  // save_state.
  drop_unsafe_records(*state, problems);
  return std::move(*state);
}

Result<void> save_state(const std::string& folder, const State& state) {
  return replace_in_folder(folder, kStatePath, remote::wire::write_sync_state(state));
}

Result<std::string> read_local_text(const std::string& folder, std::string_view path) {
  const std::string p(path);
  int err = 0;
  Result<std::string> bytes = read_in_folder(folder, path, kLocalTextLimit, &err);
  if (!bytes) {
    // err separates the failures: EFBIG is a file over the limit, another nonzero value is a
    // system error that gets the path as context, and 0 is a refusal that already has its own
    // message.
    if (err == EFBIG) return fail(p + " 이 너무 큽니다");
    if (err) return fail(std::move(bytes).error().context(p + " 을 읽지 못했습니다"));
    return fail(std::move(bytes).error());
  }
  if (const std::optional<size_t> at = first_invalid_utf8(*bytes))
    return fail(Error("UTF-8 이 아닌 바이트가 " + std::to_string(*at) + " 번째 바이트에 있습니다")
                    .context(p + " 은 글 파일이 아닙니다"));
  return std::move(*bytes);
}

Result<void> move_to_removed(const std::string& folder, std::string_view path) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t seconds =
      std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  const std::string destination =
      std::string(kRemovedFolder) + "/" + std::to_string(seconds) + "/" + std::string(path);
  return move_file(folder, path, destination);
}

// Takes the files of the item one by one. Without a base the file on disk is left alone and only
// the record is made. With a base and equal hashes only the record changes. With a base and a
// missing or different file the server's text is written, unless the file holds an unsent change.
void apply_remote_item(const std::string& folder, State& state, const ItemRow& row, int64_t id,
                       std::vector<std::string>& problems, std::string_view sent) {
  for (ItemFile& f : item_files(row)) {
    const std::string server_sha = part_hash(f.part, f.text);
    const Result<std::string> local = read_in_folder(folder, f.path);
    const bool present = local && utf8::is_valid(*local);
    const std::string local_sha = present ? part_hash(f.part, *local) : "";
    if (const auto base = state.files.find(f.path);
        base != state.files.end() && (!present || local_sha != server_sha)) {
      // A local change not sent yet is never written over.
      if (present && f.path != sent && !base->second.sha.empty() && local_sha != base->second.sha)
        continue;
      if (!write_local_file(folder, f.path, f.text))
        problems.push_back(f.path + " 을 쓰지 못했습니다");
    }
    state.files[f.path] =
        Base{.id = id, .part = std::move(f.part), .rev = row.rev, .sha = server_sha};
  }
}

Result<void> resolve_deletions(const std::string& folder, const std::vector<std::string>& paths,
                               bool keep_deletion) {
  // Works on a fresh copy from disk, so a State the caller already holds does not see the answer.
  State state = load_state(folder);
  for (const std::string& path : paths) {
    const auto base = state.files.find(path);
    if (base == state.files.end()) continue;
    if (keep_deletion) {
      // The base stays next to the confirmed deletion; it still holds the item's id and rev.
      state.deletes.insert(path);
    } else {
      state.deletes.erase(path);
      // With the hash cleared, apply_remote_item no longer takes a file at this path for an unsent
      // change.
      base->second.sha.clear();
      base->second.rev = kRefetchRev;
    }
  }
  return save_state(folder, state);
}

Result<json::Object> conflict_details(const std::string& folder, std::string_view path) {
  const State state = load_state(folder);
  const auto it = state.conflicts.find(path);
  if (it == state.conflicts.end()) return fail("충돌 기록이 없습니다");
  const Conflict& c = it->second;
  json::Object out;
  out.put("mine", read_text_or_empty(folder, path));
  out.put("path", path);
  out.put("rev", c.rev);
  // A conflict without a copy has an empty path here and gives "" for the server's side.
  out.put("server", read_text_or_empty(folder, c.copy));
  out.put("why", c.why);
  return out;
}

}  // namespace orvo::filesync
