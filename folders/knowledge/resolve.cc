/*
 * Carries out the user's choice for one recorded conflict and then clears its record. There are
 * three ways through: a file the server dropped, where only the local side is touched; keeping the
 * local file, which is the only one that talks to the server; and taking the conflict copy already
 * on disk. All three end by removing the copy, erasing the record and saving the state.
 */
#include "folders/knowledge/resolve.h"

#include <cerrno>
#include <optional>

#include "base/utf8.h"
#include "folders/knowledge/layout.h"
#include "folders/knowledge/paths.h"
#include "folders/knowledge/state_store.h"

namespace orvo::filesync {
namespace {

namespace fs = remote::filesync;

// A whole file as UTF-8 text, of any size; a link or a refused path fails
// with its own message, anything else with "{} 을 읽지 못했습니다".
Result<std::string> read_whole_text(const std::string& folder, std::string_view path) {
  ORVO_TRY(safe_join(folder, path));
  int err = 0;
  Result<std::string> text = read_in_folder(folder, path, UINT64_MAX, &err);
  const std::string failed = std::string(path) + " 을 읽지 못했습니다";
  if (!text) {
    // err is set when a system call failed, and only then is the general message put around the
    // cause.
    if (err) return fail(std::move(text).error().context(failed));
    return fail(std::move(text).error());
  }
  if (!utf8::is_valid(*text)) return fail(Error("UTF-8 이 아닙니다").context(failed));
  return std::move(*text);
}

bool exists_in_folder(const std::string& folder, std::string_view path) {
  int err = 0;
  const Result<std::string> text = read_in_folder(folder, path, 0, &err);
  // Only ENOENT means missing. A file that cannot be opened for another reason still counts as
  // there.
  return text || err != ENOENT;
}

}  // namespace

Result<void> resolve_conflict(KnowledgeTransport& server, const std::string& folder, int64_t ns,
                              std::string_view path, bool keep_local) {
  State state = load_state(folder);
  const auto found = state.conflicts.find(path);
  if (found == state.conflicts.end()) return fail("충돌 기록이 없습니다");
  // A copy, so the record stays usable while the state is changed below.
  const Conflict record = found->second;
  const std::string key(path);

  if (record.why == "server_deleted") {
    // The user may have deleted the file already, and then there is nothing to move.
    if (!keep_local && exists_in_folder(folder, path)) ORVO_TRY(move_to_removed(folder, path));
    // Without a base, a kept file looks new to the next sync, which then creates it on the server
    // again.
    state.files.erase(key);
  } else if (keep_local) {
    const std::string text = ORVO_TRY(read_whole_text(folder, path));
    std::optional<ItemRow> row;
    // Only a skill's secondary file needs the current item to build the body from.
    if (!record.part.empty() && record.part != fs::kSkillMain)
      row = ORVO_TRY(get_item(server, ns, record.id));
    remote::json::Object body = ORVO_TRY(upload_body(record.part, text, row ? &*row : nullptr));
    // The server compares this rev with its own and refuses the change if the item has moved on
    // since the conflict was raised.
    body.put("base_rev", record.rev);
    const PutOutcome outcome = ORVO_TRY(put_item(server, ns, record.id, body));
    const Saved* saved = std::get_if<Saved>(&outcome);
    if (!saved) return fail("그사이 서버에서 또 바뀌었습니다. 다시 동기화한 뒤 고르십시오");
    // The files of an item share its rev, so the others must follow or they would look outdated at
    // the next sync.
    for (auto& [p, base] : state.files)
      if (base.id == record.id) base.rev = saved->row.rev;
    std::vector<std::string> dropped;
    apply_remote_item(folder, state, saved->row, record.id, dropped, path);
  } else {
    const std::string text = ORVO_TRY(read_whole_text(folder, record.copy));
    ORVO_TRY(write_local_file(folder, path, text));
    state.files[key] = Base{.id = record.id,
                            .part = record.part,
                            .rev = record.rev,
                            .sha = part_hash(record.part, text)};
  }

  // A failure is ignored: the choice has already been carried out, and the planner passes over
  // conflict copies.
  if (!record.copy.empty()) (void)remove_file(folder, record.copy);
  state.conflicts.erase(key);
  return save_state(folder, state);
}

}  // namespace orvo::filesync
