/*
 * Answers one operation sent to the runner with one reply. run_op first lowers requested sizes to
 * their caps, then visits the operation by type and hands it to the code for files, commands,
 * snapshots, the browser and the rest, after the checks made here for that type. The permission
 * rules, the mode and the background table are shared through RunnerState, so a check goes by
 * their values at the moment it runs. A refusal is an ordinary Err reply. Error values and patches
 * are masked on their way out by error_reply and patch_reply.
 */
#include "runner/exec/dispatch.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "base/fill.h"
#include "mask/text.h"
#include "os/folders.h"
#include "os/git.h"
#include "os/lookup.h"
#include "remote/approval/perm.h"
#include "remote/texts/changes.h"
#include "remote/texts/display.h"
#include "runner/browser/op.h"
#include "runner/exec/bg.h"
#include "runner/exec/command.h"
#include "runner/exec/fetchop.h"
#include "runner/exec/gate.h"
#include "runner/exec/modes.h"
#include "runner/exec/outdir.h"
#include "runner/files/edit.h"
#include "runner/files/read.h"
#include "runner/files/search.h"
#include "runner/files/write.h"
#include "runner/skills/skills.h"
#include "snapshot/changes.h"
#include "snapshot/local/context.h"
#include "snapshot/local/track.h"
#include "snapshot/undo.h"

namespace orvo::exec {

namespace wire = remote::wire;
using wire::ErrCode;
using wire::Reply;

namespace {

constexpr std::string_view kReadOnlyRestore =
    "이 컴퓨터의 실행 권한이 '읽기 전용'이라 파일을 되돌리지 않습니다";

// Only lowers the value: a request under the limit is kept, and 0 stays 0.
void cap(uint64_t& member, uint64_t limit) {
  member = std::min(member, limit);
}

// Accepts 4 to 40 hex digits in either case. Text such as `HEAD~1` or `--all` fails, so what
// commits_reply puts on git's command line is neither an option nor a longer revision expression.
bool is_hex_hash(std::string_view s) {
  if (s.size() < 4 || s.size() > 40) return false;
  return std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Returns a view into s, so the result must not outlive that string. The last search cannot fail
// once a non-blank character was found: for `true` and a newline, b is 0, the last hit is 3 and
// the length 4.
std::string_view trim_ascii(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// Restore entries and applied undo items are edits: a deny rule over any of
// them refuses the whole action.
std::optional<Reply> check_edit_targets(RunnerState& state, const std::string& root,
                                        const std::vector<std::string>& files) {
  // Goes through the targets before anything is changed, so one denied file leaves the others
  // untouched too.
  for (const std::string& file : files) {
    std::string path = os::join_path(root, file);
    auto verdict = check_path_rule(state, "edit", path);
    if (verdict.kind == remote::perm::PermVerdict::Kind::Denied) {
      return err_reply(ErrCode::Refused, verdict.message);
    }
  }
  return std::nullopt;
}

// What a restore or an applied undo would change, or none for the actions
// that only read.
std::optional<std::vector<std::string>> edit_targets(const wire::SnapAct& act) {
  // A restore of no files, and an undo that is not applied or has no items, fall through to none.
  // The caller then skips both the read-only check and the edit rules, so such an undo is not
  // refused in read-only mode.
  std::vector<std::string> targets;
  if (const auto* r = std::get_if<wire::snap::Restore>(&act); r && !r->files.empty()) {
    for (const auto& [file, tree] : r->files) targets.push_back(file);
    return targets;
  }
  if (const auto* u = std::get_if<wire::snap::Undo>(&act);
      u && u->apply && !u->plan.items.empty()) {
    for (const auto& item : u->plan.items) targets.push_back(item.file);
    return targets;
  }
  return std::nullopt;
}

Reply snapshot_op(RunnerState& state, const wire::SnapAct& act) {
  namespace local = snapshot::local;
  const std::optional<std::vector<std::string>> targets = edit_targets(act);
  // The mode is asked before the snapshot context is fetched, so this refusal does not depend on
  // having one.
  if (targets && current_mode(state) == remote::Mode::ReadOnly) {
    return err_reply(ErrCode::Refused, std::string(kReadOnlyRestore));
  }
  const local::SnapshotContext& ctx = snapshot_context(state);
  // This check has to wait for the context: the file names are joined to the snapshot's work root
  // before the rules see them.
  if (targets) {
    if (auto refused = check_edit_targets(state, local::work_root(ctx), *targets)) {
      return *std::move(refused);
    }
  }
  // One branch for each action. A failed call becomes an error_reply, so its text goes out masked;
  // a result goes into the reply type that belongs to the action.
  return std::visit(
      [&](const auto& a) -> Reply {
        using T = std::decay_t<decltype(a)>;
        namespace snap = wire::snap;
        if constexpr (std::is_same_v<T, snap::Track>) {
          auto tracked = local::track_reporting(ctx);
          if (!tracked) return error_reply(tracked.error());
          return wire::reply::Tree{std::move(tracked->id), std::move(tracked->unkept)};
        } else if constexpr (std::is_same_v<T, snap::Files>) {
          auto names = local::list_changed_files(ctx, a.from, a.to);
          if (!names) return error_reply(names.error());
          return wire::reply::Lines{*std::move(names), false};
        } else if constexpr (std::is_same_v<T, snap::Diff>) {
          auto rows = local::diff_records(ctx, a.from, a.to, a.paths);
          if (!rows) return error_reply(rows.error());
          return wire::reply::Diffs{*std::move(rows)};
        } else if constexpr (std::is_same_v<T, snap::Patch>) {
          auto patch = local::file_patch(ctx, a.from, a.to, a.path);
          if (!patch) return error_reply(patch.error());
          // The patch holds file text, so it goes through masking and the cut before it is sent.
          return patch_reply(*patch);
        } else if constexpr (std::is_same_v<T, snap::Restore>) {
          auto done = local::restore_files(ctx, a.files);
          if (!done) return error_reply(done.error());
          return wire::reply::Done{};
        } else {
          // The last branch takes what is left; the assertion stops the build if an action is
          // added to the variant without a branch of its own.
          static_assert(std::is_same_v<T, snap::Undo>);
          auto report = local::apply_undo(ctx, a.plan, a.apply, a.overwrite);
          if (!report) return error_reply(report.error());
          return wire::reply::Undone{*std::move(report)};
        }
      },
      act);
}

}  // namespace

Reply err_reply(ErrCode code, std::string message) {
  return wire::reply::Err{code, std::move(message)};
}

Reply not_built_reply(std::string_view op_name) {
  return err_reply(ErrCode::Other,
                   "`" + std::string(op_name) + "` 작업은 아직 이 빌드에 들어 있지 않습니다");
}

// Masks after rendering, so whatever the error quotes is covered along with the rest of the
// message.
Reply error_reply(const Error& error) {
  return err_reply(ErrCode::Other, mask::mask_text(error.render()).text);
}

// Masks the whole patch before cutting it. In the other order, a cut through the middle of a
// secret could leave a piece that masking no longer recognises.
Reply patch_reply(std::string_view patch) {
  remote::changes::CutDiff cut = remote::changes::cut_diff(mask::mask_text(patch).text);
  return wire::reply::Text{std::move(cut.text), cut.truncated};
}

// Runs before a handler sees the operation, so the handlers get sizes that are already bounded.
// Types not named here pass unchanged; Exec is one, with its time limit and output cap left to
// run_command.
void apply_limits(wire::Op& op) {
  std::visit(
      [](auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, wire::op::Read>) cap(o.max_bytes, kReadCap);
        if constexpr (std::is_same_v<T, wire::op::Search>) cap(o.max_lines, kSearchLinesCap);
        if constexpr (std::is_same_v<T, wire::op::FindName>) cap(o.max, kFindNameCap);
        if constexpr (std::is_same_v<T, wire::op::Glob>) cap(o.max, kGlobCap);
        if constexpr (std::is_same_v<T, wire::op::List>) cap(o.max, kListCap);
        if constexpr (std::is_same_v<T, wire::op::DotScan>) cap(o.max, kDotScanCap);
        if constexpr (std::is_same_v<T, wire::op::BgRead>) cap(o.max_bytes, kBgReadCap);
      },
      op);
}

// Takes a path and no approval, so a rule that asks ends in a refusal just as a deny rule does,
// with a text that names the rule. None means that the read may go on.
std::optional<Reply> check_read_rule(RunnerState& state, std::string_view path) {
  auto verdict = check_path_rule(state, "read", path);
  using Kind = remote::perm::PermVerdict::Kind;
  if (verdict.kind == Kind::Denied) return err_reply(ErrCode::Refused, verdict.message);
  if (verdict.kind == Kind::Ask) {
    return err_reply(ErrCode::Refused,
                     "권한 규칙(" + verdict.label + ")이 확인을 요구하는 읽기입니다");
  }
  return std::nullopt;
}

// A folder under a deny or ask rule is left out silently, and the scan goes on with the others.
// Only the presence of a refusal counts here; its text is dropped.
std::vector<std::string> readable_dot_folders(RunnerState& state) {
  std::vector<std::string> kept;
  for (std::string_view name : kDotFolders) {
    if (!check_read_rule(state, name)) kept.emplace_back(name);
  }
  return kept;
}

Reply commits_reply(RunnerState& state, const std::vector<std::string>& hashes) {
  const std::string& root = state.paths.folder;
  // Inside a work tree git prints `true` and a newline, hence the trim. In a bare repository it
  // prints `false` and still succeeds, so the text has to be compared as well.
  auto inside = os::git_capture({"rev-parse", "--is-inside-work-tree"}, root);
  if (!inside || trim_ascii(*inside) != "true") {
    return err_reply(ErrCode::Other, "git 저장소가 아닙니다");
  }
  wire::reply::Lines kept;
  // The index counts entries looked at, not entries kept, so malformed ones use up the limit too.
  // Since each well-formed hash starts a git process, this bounds how many a long list can cause.
  for (size_t i = 0; i < hashes.size() && i < kCommitsLooked; ++i) {
    const std::string& h = hashes[i];
    if (!is_hex_hash(h)) continue;
    // `^{commit}` makes git look the object up and follow a tag to its commit. Without it,
    // `--verify` also accepts a full 40-digit hash that the repository does not hold, or one that
    // names a file or a tree.
    if (os::git_capture({"rev-parse", "--verify", "--quiet", h + "^{commit}"}, root)) {
      // The hash goes back as it was sent, short or long, so the asker can match it to its own
      // list. Order and duplicates are kept.
      kept.lines.push_back(h);
    }
  }
  return kept;
}

// Takes the operation by value, because the limits change it in place and the Perm branch moves
// its rule set out.
Reply run_op(RunnerState& state, wire::Op op) {
  apply_limits(op);
  const files::WorkspacePaths& paths = state.paths;
  // Walks also ask the read rule about every file they yield.
  auto walk_filter = [&] {
    // Built when a walking operation calls it, so the other operations do not fetch the rules for
    // nothing.
    return files::read_filter(rules_snapshot(state), state.info.folder, rules_fold_case(state));
  };
  return std::visit(
      [&](auto& o) -> Reply {
        using T = std::decay_t<decltype(o)>;
        namespace op = wire::op;
        // These six name a path, so the read rule is asked once here, before a file is opened.
        // Search, Glob and List get the filter in addition, since an allowed folder can hold files
        // that a rule denies. T is a single type in each instance, so just one of the returns
        // below applies.
        if constexpr (std::is_same_v<T, op::Read> || std::is_same_v<T, op::ReadBytes> ||
                      std::is_same_v<T, op::Search> || std::is_same_v<T, op::Glob> ||
                      std::is_same_v<T, op::List> || std::is_same_v<T, op::Line>) {
          if (auto refused = check_read_rule(state, o.path)) return *std::move(refused);
          if constexpr (std::is_same_v<T, op::Read>) return files::read_text(paths, o);
          if constexpr (std::is_same_v<T, op::ReadBytes>) return files::read_media(paths, o);
          if constexpr (std::is_same_v<T, op::Line>) return files::read_lines(paths, o);
          if constexpr (std::is_same_v<T, op::Search>)
            return files::search_files(paths, o, walk_filter());
          if constexpr (std::is_same_v<T, op::Glob>)
            return files::glob_files(paths, o, walk_filter());
          if constexpr (std::is_same_v<T, op::List>)
            return files::list_folder(paths, o, walk_filter());
        } else if constexpr (std::is_same_v<T, op::FindName>) {
          // The length 3 is given because the set contains a NUL: without it the view would end
          // after the backslash and a NUL in the name would go unnoticed. A name such as `a/b` is
          // refused, which keeps this a search by name and not by path.
          if (o.name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
            return err_reply(ErrCode::Other, "파일 이름만 줍니다");
          }
          // With no path to check beforehand, the read rule comes in only through the filter.
          return files::find_name(paths, o, walk_filter());
        } else if constexpr (std::is_same_v<T, op::DotScan>) {
          return wire::reply::Lines{
              skills::scan_dot_folders(paths.folder, readable_dot_folders(state), o.max), false};
        } else if constexpr (std::is_same_v<T, op::Commits>) {
          return commits_reply(state, o.hashes);
        } else if constexpr (std::is_same_v<T, op::Notice>) {
          // say may be unset; the notice is then dropped and the reply is still Done. The text is
          // cleaned before it is shown.
          if (state.say) state.say(remote::clean_display_text(o.text));
          return wire::reply::Done{};
        } else if constexpr (std::is_same_v<T, op::Perm>) {
          *state.rules.lock() = std::move(o.set);
          // The new set was moved in under the lock and replaces the earlier one as a whole; rules
          // that are not sent again are gone.
          return wire::reply::Done{};
        } else if constexpr (std::is_same_v<T, op::Browser> || std::is_same_v<T, op::Fetch>) {
          // One check of the run for both types, before the browser or the fetch starts. Exec is
          // not in this group because run_command refuses a stopped run itself.
          if (run_stopped(state, o.run_id)) {
            return err_reply(ErrCode::Refused, std::string(kStoppedRunText));
          }
          if constexpr (std::is_same_v<T, op::Browser>) {
            // The mode is read here and passed by value next to the approval, so the browser code
            // decides with both at hand.
            return browser::run_browser_op(current_mode(state), o.action, o.approved, o.allow);
          } else {
            return fetchop::run_fetch(o);
          }
        } else if constexpr (std::is_same_v<T, op::BrowserInstall>) {
          // This branch and the one for uploads give a fixed refusal without looking at the
          // operation's fields.
          return err_reply(ErrCode::Other, "브라우저 받기는 연결된 러너에서만 합니다");
        } else if constexpr (std::is_same_v<T, op::Upload> || std::is_same_v<T, op::UploadPlan>) {
          return err_reply(ErrCode::Other, "업로드는 연결된 러너에서만 합니다");
        } else if constexpr (std::is_same_v<T, op::Snapshot>) {
          return snapshot_op(state, o.act);
        } else if constexpr (std::is_same_v<T, op::PrepareOut>) {
          return prepare_out_reply(state, o.run_id);
        } else if constexpr (std::is_same_v<T, op::ListOut>) {
          return list_out(state, o.run_id);
        } else if constexpr (std::is_same_v<T, op::FetchOut>) {
          return fetch_out(state, o);
        } else if constexpr (std::is_same_v<T, op::ClearOut>) {
          return clear_out(state, o.run_id);
        } else if constexpr (std::is_same_v<T, op::SetMode>) {
          return set_mode_op(state, o.mode);
        } else if constexpr (std::is_same_v<T, op::RaiseMode>) {
          return raise_mode_op(state, o.mode);
        } else if constexpr (std::is_same_v<T, op::Cancel>) {
          // The count may be 0, since a run can be cancelled before it has a command; nothing is
          // shown then, but the reply is Done all the same.
          const size_t stopped = cancel_run(state, o.run_id);
          if (stopped > 0 && state.say) {
            state.say(remote::fill("  실행 {} 의 명령 {}개를 멈췄습니다(대화에서 멈춤)",
                                   {std::to_string(o.run_id), std::to_string(stopped)}));
          }
          return wire::reply::Done{};
        } else if constexpr (std::is_same_v<T, op::Write> || std::is_same_v<T, op::Edit>) {
          // Approval and run id go into the one check that both types share, and a refusal returns
          // before write_file or edit_file is called.
          if (auto refused = check_write(state, o.path, o.approved, o.run_id)) {
            return *std::move(refused);
          }
          if constexpr (std::is_same_v<T, op::Write>) return files::write_file(paths, o);
          if constexpr (std::is_same_v<T, op::Edit>) return files::edit_file(paths, o);
        } else if constexpr (std::is_same_v<T, op::Exec>) {
          return run_command(state, o);
        } else if constexpr (std::is_same_v<T, op::BgRead>) {
          // Declared outside the inner block so that the table's lock ends with that block, before
          // the reply is put together.
          std::optional<wire::BgJob> job;
          {
            const HeldBgTable held = state.bg.lock();
            job = bg::read_output(bg_table(held), o.conv, o.bg, o.max_bytes);
          }
          // An id that belongs to another conversation gets the same answer as an id that does not
          // exist.
          if (!job) {
            return err_reply(ErrCode::NotFound,
                             remote::fill("이 대화의 백그라운드 명령 bg-{} 이 없습니다",
                                          {std::to_string(o.bg)}));
          }
          return *std::move(job);
        } else {
          // As in snapshot_op, an operation type added without a branch stops the build here
          // instead of being answered as a list.
          static_assert(std::is_same_v<T, op::BgList>);
          // The lock lasts until the reply has been built, so the list shows the table at a single
          // moment.
          const HeldBgTable held = state.bg.lock();
          return wire::reply::Jobs{bg::list_jobs(bg_table(held), o.conv)};
        }
      },
      op);
}

}  // namespace orvo::exec
