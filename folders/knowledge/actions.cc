/*
 * Turns one planned sync action into its effect on the server, the work folder and the run's
 * records. The variant is dispatched to one handler per action type, and all of them share the
 * SyncContext: `state.files` maps a local path to what was last synced there, `revs` holds the
 * newest rev seen per item id. Handlers do the step that can fail first and change the records
 * after it, so an error returned early does not leave a record of work that was not done. A stale
 * answer from the server is handled in place and still returns success.
 */
#include "folders/knowledge/actions.h"

#include <optional>
#include <utility>

#include "folders/knowledge/layout.h"
#include "folders/knowledge/paths.h"
#include "folders/knowledge/state_store.h"

namespace orvo::filesync {
namespace {

namespace json = remote::json;
namespace fs = remote::filesync;

// Each caller returns success after this, so the entry in the report is the only trace of the
// refusal.
void not_uploaded(SyncContext& ctx, std::string_view path, std::string_view why) {
  json::Object o;
  o.put("path", path);
  o.put("why", why);
  ctx.report.not_uploaded.emplace_back(std::move(o));
}

// An earlier action of the same run may have raised the item's rev after the plan was made.
// Planned with rev 4 and since saved as 5, the item must be sent with 5, or the server would
// refuse our own change as stale. `carried` counts only when the run has no rev for the id.
int32_t current_rev(const SyncContext& ctx, int64_t id, int32_t carried) {
  const auto it = ctx.revs.find(id);
  return it == ctx.revs.end() ? carried : it->second;
}

// After a change the server accepted: every record of the item takes its rev.
void bump(SyncContext& ctx, int64_t id, int32_t rev) {
  // The files of one skill share an id but have a record each. If one file's upload moves the
  // skill from rev 5 to 6, the records of its siblings must say 6 too.
  ctx.revs[id] = rev;
  for (auto& [path, base] : ctx.state.files)
    if (base.id == id) base.rev = rev;
}

// `sent`: the file whose text the server just took.
void apply_row(SyncContext& ctx, const ItemRow& row, int64_t id, std::string_view sent) {
  apply_remote_item(ctx.folder, ctx.state, row, id, ctx.report.problems, sent);
}

// An instruction ("") and a skill's SKILL.md stand for the item itself, so deleting either deletes
// the item. Other parts live in the item's file list and are changed by sending that list again.
bool is_whole_item(std::string_view part) {
  return part.empty() || part == fs::kSkillMain;
}

std::string moved_text(std::string_view from, std::string_view to) {
  return std::string(from) + " → " + std::string(to);
}

// Does nothing when `from` has no record, and replaces a record already at `to`. Without `rev` the
// record keeps its old one, as fits a move that is only local.
void move_base(State& state, const std::string& from, const std::string& to,
               std::optional<int32_t> rev = std::nullopt) {
  const auto it = state.files.find(from);
  if (it == state.files.end()) return;
  // Moved out before the erase, which invalidates `it`.
  Base base = std::move(it->second);
  state.files.erase(it);
  if (rev) base.rev = *rev;
  state.files[to] = std::move(base);
}

Result<void> download(const fs::Download& a, SyncContext& ctx) {
  const std::string text = ORVO_TRY(fetch_server_text(ctx.server, ctx.ns, ctx.texts, a.id, a.part));
  // The file is written before its record, so a failed write cannot leave a record claiming the
  // new text is on disk.
  ORVO_TRY(write_local_file(ctx.folder, a.path, text));
  ctx.state.files[a.path] = Base{
      .id = a.id, .part = a.part, .rev = current_rev(ctx, a.id, 0), .sha = part_hash(a.part, text)};
  // The path exists again, so a deletion noted for it no longer applies.
  ctx.state.deletes.erase(a.path);
  ctx.report.downloaded.push_back(a.path);
  return {};
}

Result<void> upload(const fs::Upload& a, SyncContext& ctx) {
  const std::string text = ORVO_TRY(read_local_text(ctx.folder, a.path));
  std::optional<ItemRow> row;
  // A file inside a skill is sent as part of the complete list, so the other files must be read
  // from the server first. An instruction or SKILL.md travels without them and saves the request.
  if (!is_whole_item(a.part)) row = ORVO_TRY(get_item(ctx.server, ctx.ns, a.id));
  json::Object body = ORVO_TRY(upload_body(a.part, text, row ? &*row : nullptr));
  // Lets the server detect a change made since our last sync; without it there would be no Stale
  // branch below.
  body.put("base_rev", current_rev(ctx, a.id, a.rev));
  const PutOutcome outcome = ORVO_TRY(put_item(ctx.server, ctx.ns, a.id, body));
  if (const Saved* saved = std::get_if<Saved>(&outcome)) {
    bump(ctx, a.id, saved->row.rev);
    apply_row(ctx, saved->row, a.id, a.path);
    ctx.report.updated.push_back(a.path);
    return {};
  }
  // Both sides changed: the server's text goes beside the local file.
  const int32_t rev = std::get<Stale>(outcome).current_rev;
  // The stale answer carries only a rev, so the text has to be fetched. `item_files` renders it as
  // the local file would look, SKILL.md with its front matter included, and the matching part is
  // picked out.
  const ItemRow now = ORVO_TRY(get_item(ctx.server, ctx.ns, a.id));
  std::string server_text;
  for (ItemFile& f : item_files(now))
    if (f.part == a.part) server_text = std::move(f.text);
  // For "a.md" and rev 7 the copy is "a.conflict-v7.md"; the user's own file stays as it is.
  const std::string copy = fs::conflict_copy_name(a.path, rev);
  ORVO_TRY(write_local_file(ctx.folder, copy, server_text));
  // Recorded only once the copy is on disk, because the record names it.
  ctx.state.conflicts[a.path] =
      Conflict{.id = a.id, .part = a.part, .rev = rev, .copy = copy, .why = "both_changed"};
  return {};
}

// The new id's rev goes into `revs` so that later actions of this run can build on it, and the
// record is in place before the row is applied.
void record_created(SyncContext& ctx, const std::string& path, const std::string& part,
                    const Created& created) {
  ctx.revs[created.id] = created.row.rev;
  ctx.state.files[path] = Base{.id = created.id, .part = part, .rev = created.row.rev, .sha = ""};
  apply_row(ctx, created.row, created.id, path);
}

Result<void> create(const fs::Create& a, SyncContext& ctx) {
  const std::string text = ORVO_TRY(read_local_text(ctx.folder, a.path));
  // The kind of item follows from the path alone. A path that fits no kind is reported and nothing
  // is sent.
  const std::optional<fs::KnowledgePath> kind = fs::classify_path(a.path, ctx.skill_folders);
  if (!kind) {
    not_uploaded(ctx, a.path, fs::kNotKnowledgeMessage);
    return {};
  }
  if (const auto* instruction = std::get_if<fs::Instruction>(&*kind)) {
    json::Object body;
    body.put("kind", "instruction");
    body.put("name", instruction->name);
    body.put("folder", instruction->folder);
    body.put("body", text);
    const Created created = ORVO_TRY(create_item(ctx.server, ctx.ns, body));
    record_created(ctx, a.path, "", created);
    // The item's file is recorded under the server's path only.
    if (fs::instruction_path(created.row.folder, created.row.name) != a.path)
      ctx.state.files.erase(a.path);
    ctx.report.created.push_back(a.path);
    return {};
  }
  if (const auto* skill = std::get_if<fs::Skill>(&*kind)) {
    fs::SkillText parsed = fs::parse_skill_file(text);
    // The front matter wins over the folder: a file in "deploy" with "name: ship" creates the
    // skill "ship". The folder's name is used only when the front matter gives none, and the
    // description falls back to a sentence built from the chosen name.
    const std::string name = parsed.name.value_or(skill->name);
    json::Object body;
    body.put("kind", "skill");
    body.put("name", name);
    body.put("description", parsed.description.value_or(name + " 작업에 쓰는 지식"));
    body.put("body", std::move(parsed.body));
    body.put("folder", skill->folder);
    const Created created = ORVO_TRY(create_item(ctx.server, ctx.ns, body));
    record_created(ctx, a.path, std::string(fs::kSkillMain), created);
    ctx.report.created.push_back(a.path);
    return {};
  }
  // The two other kinds have returned above, so a file inside a skill is what remains.
  const auto& file = std::get<fs::SkillFile>(*kind);
  // Such a file has no id of its own. It borrows the one recorded for its skill's SKILL.md, so a
  // skill that is not on record yet has to be created first, and the file waits for a later run.
  const auto main = ctx.state.files.find(file.skill + "/" + std::string(fs::kSkillMain));
  if (main == ctx.state.files.end()) {
    not_uploaded(ctx, a.path, "스킬을 먼저 올린 뒤 다음 동기화에서 올립니다");
    return {};
  }
  const int64_t id = main->second.id;
  const ItemRow row = ORVO_TRY(get_item(ctx.server, ctx.ns, id));
  json::Object body = ORVO_TRY(upload_body(file.file, text, &row));
  // The rev comes from the same read as the file list. A change between that read and this write
  // is answered as stale instead of being overwritten by an older list.
  body.put("base_rev", row.rev);
  const PutOutcome outcome = ORVO_TRY(put_item(ctx.server, ctx.ns, id, body));
  const Saved* saved = std::get_if<Saved>(&outcome);
  if (!saved) {
    not_uploaded(ctx, a.path, "스킬이 그사이 바뀌어 다음 동기화에서 올립니다");
    return {};
  }
  ctx.state.files[a.path] = Base{.id = id, .part = file.file, .rev = saved->row.rev, .sha = ""};
  // The skill's existing records must follow the rev that adding this file produced.
  bump(ctx, id, saved->row.rev);
  apply_row(ctx, saved->row, id, a.path);
  ctx.report.created.push_back(a.path);
  return {};
}

Result<void> rename_on_server(const fs::RenameOnServer& a, SyncContext& ctx) {
  const std::optional<fs::KnowledgePath> kind = fs::classify_path(a.to, ctx.skill_folders);
  const auto* instruction = kind ? std::get_if<fs::Instruction>(&*kind) : nullptr;
  // Only instructions are renamed here; a target of another kind ends the action without a request
  // or a report entry.
  if (!instruction) return {};
  json::Object body;
  body.put("name", instruction->name);
  body.put("folder", instruction->folder);
  body.put("base_rev", a.rev);
  const PutOutcome outcome = ORVO_TRY(put_item(ctx.server, ctx.ns, a.id, body));
  const Saved* saved = std::get_if<Saved>(&outcome);
  if (!saved) {
    // Reported under the old path, because the record has not moved.
    not_uploaded(ctx, a.from, "그사이 서버에서 바뀌어 다음 동기화에서 다시 봅니다");
    return {};
  }
  ctx.revs[a.id] = saved->row.rev;
  move_base(ctx.state, a.from, a.to, saved->row.rev);
  ctx.report.moved.push_back(moved_text(a.from, a.to));
  return {};
}

Result<void> move_local(const fs::MoveLocal& a, SyncContext& ctx) {
  // Both checks must pass before the move. The joined path from `safe_join` is not needed, only
  // its verdict.
  if (!is_sync_path(a.to)) return fail(unwritable_path(a.to));
  ORVO_TRY(safe_join(ctx.folder, a.to));
  ORVO_TRY(move_file(ctx.folder, a.from, a.to));
  move_base(ctx.state, a.from, a.to);
  ctx.report.moved.push_back(moved_text(a.from, a.to));
  return {};
}

Result<void> raise_conflict(const fs::RaiseConflict& a, SyncContext& ctx) {
  // Fetched before anything is touched, so a failed fetch leaves an earlier copy and its conflict
  // record intact.
  const std::string text = ORVO_TRY(fetch_server_text(ctx.server, ctx.ns, ctx.texts, a.id, a.part));
  const std::string copy = fs::conflict_copy_name(a.path, a.rev);
  // A conflict raised again at a newer rev gets a new copy name, v3 then v5 for example, and the
  // outdated copy is removed. `copy` is empty for a "server_deleted" conflict, which has no file
  // to remove.
  if (const auto old = ctx.state.conflicts.find(a.path);
      old != ctx.state.conflicts.end() && !old->second.copy.empty() && old->second.copy != copy)
    (void)remove_file(ctx.folder, old->second.copy);
  ORVO_TRY(write_local_file(ctx.folder, copy, text));
  if (!ctx.state.files.contains(a.path))
    ctx.state.files[a.path] = Base{.id = a.id, .part = a.part, .rev = 0, .sha = ""};
  ctx.state.conflicts[a.path] =
      Conflict{.id = a.id, .part = a.part, .rev = a.rev, .copy = copy, .why = a.why};
  return {};
}

Result<void> delete_on_server(const fs::DeleteOnServer& a, SyncContext& ctx) {
  if (is_whole_item(a.part)) {
    ORVO_TRY(delete_item(ctx.server, ctx.ns, a.id));
    // Paths are collected first, since erasing from the map while looping over it would invalidate
    // the iterator.
    std::vector<std::string> others;
    for (const auto& [path, base] : ctx.state.files)
      if (base.id == a.id) others.push_back(path);
    for (const std::string& q : others) {
      // The item's other files leave the folder with it, kept aside.
      if (q != a.path) (void)move_to_removed(ctx.folder, q);
      ctx.state.files.erase(q);
    }
    // Also covers a record at this path that carries another id; erasing an absent key does
    // nothing.
    ctx.state.files.erase(a.path);
  } else {
    const ItemRow row = ORVO_TRY(get_item(ctx.server, ctx.ns, a.id));
    json::Object body;
    // One file is deleted by sending the list without it: {a.txt, b.txt} less a.txt sends b.txt
    // alone.
    body.put("files", row_files_except(row, a.part));
    body.put("base_rev", current_rev(ctx, a.id, a.rev));
    const PutOutcome outcome = ORVO_TRY(put_item(ctx.server, ctx.ns, a.id, body));
    const Saved* saved = std::get_if<Saved>(&outcome);
    if (!saved) {
      not_uploaded(ctx, a.path, "그사이 서버에서 바뀌어 지우지 않았습니다");
      return {};
    }
    bump(ctx, a.id, saved->row.rev);
    ctx.state.files.erase(a.path);
  }
  ctx.state.deletes.erase(a.path);
  ctx.report.deleted_on_server.push_back(a.path);
  return {};
}

// Merges the lambdas into one callable, so that `std::visit` picks by the action's type. None of
// them is generic, so an action type without a handler does not compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

Result<void> apply_action(const SyncAction& action, SyncContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const fs::Download& a) { return download(a, ctx); },
          [&](const fs::RecordBase& a) -> Result<void> {
            // Touches records only: neither the folder nor the server is asked to change.
            ctx.state.files[a.path] = Base{.id = a.id, .part = a.part, .rev = a.rev, .sha = a.sha};
            return {};
          },
          [&](const fs::Upload& a) { return upload(a, ctx); },
          [&](const fs::Create& a) { return create(a, ctx); },
          [&](const fs::RenameOnServer& a) { return rename_on_server(a, ctx); },
          [&](const fs::MoveLocal& a) { return move_local(a, ctx); },
          [&](const fs::RaiseConflict& a) { return raise_conflict(a, ctx); },
          [&](const fs::ServerDeleted& a) -> Result<void> {
            // The local file and its record stay, and the conflict has no copy because there is no
            // server text to show. Without a record there is no id to name, so nothing happens.
            if (const auto it = ctx.state.files.find(a.path); it != ctx.state.files.end())
              ctx.state.conflicts[a.path] = Conflict{.id = it->second.id,
                                                     .part = it->second.part,
                                                     .rev = 0,
                                                     .copy = "",
                                                     .why = "server_deleted"};
            return {};
          },
          [&](const fs::RemoveLocal& a) -> Result<void> {
            // The file is set aside rather than erased, and its record goes only after that has
            // worked.
            ORVO_TRY(move_to_removed(ctx.folder, a.path));
            ctx.state.files.erase(a.path);
            ctx.report.removed_locally.push_back(a.path);
            return {};
          },
          [&](const fs::ConfirmDelete& a) -> Result<void> {
            // Deletes nothing: the path is only listed as waiting for a confirmation.
            ctx.report.awaiting_delete.push_back(a.path);
            return {};
          },
          [&](const fs::DeleteOnServer& a) { return delete_on_server(a, ctx); },
          [&](const fs::Forget& a) -> Result<void> {
            ctx.state.files.erase(a.path);
            ctx.state.deletes.erase(a.path);
            return {};
          },
          [&](const fs::Skip& a) -> Result<void> {
            not_uploaded(ctx, a.path, a.message);
            return {};
          },
      },
      action);
}

}  // namespace orvo::filesync
