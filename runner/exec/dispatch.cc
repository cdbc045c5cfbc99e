#include "runner/exec/dispatch.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "mask/text.h"
#include "remote/changes.h"
#include "remote/lib/display.h"
#include "remote/perm.h"
#include "runner/os/folders.h"
#include "runner/os/lookup.h"

namespace orvo::exec {

namespace wire = remote::wire;
using wire::ErrCode;
using wire::Reply;

namespace {

constexpr std::string_view kStoppedRun = "이 요청은 대화에서 중지됐습니다";
constexpr std::string_view kReadOnlyRestore =
    "이 컴퓨터의 실행 권한이 '읽기 전용'이라 파일을 되돌리지 않습니다";

bool fold_case(const RunnerState& state) {
  return state.info.shell != remote::Shell::Sh;
}

void cap(uint64_t& member, uint64_t limit) {
  member = std::min(member, limit);
}

bool is_hex_hash(std::string_view s) {
  if (s.size() < 4 || s.size() > 40) return false;
  return std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::string_view trim_ascii(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// The folder's snapshot service; its work root when it could be opened.
Result<std::string> open_snapshot(RunnerState&) {
  return fail(Error("스냅샷 저장소는 아직 이 빌드에 들어 있지 않습니다"));
}

// Restore entries and applied undo items are edits: a deny rule over any of
// them refuses the whole action.
std::optional<Reply> check_edit_targets(RunnerState& state, const std::string& root,
                                        const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::string path = os::join_path(root, file);
    auto verdict = remote::perm::check_path_rules(rules_snapshot(state), "edit", state.info.folder,
                                                  path, fold_case(state));
    if (verdict.kind == remote::perm::PermVerdict::Kind::Denied) {
      return err_reply(ErrCode::Refused, verdict.message);
    }
  }
  return std::nullopt;
}

Reply snapshot_op(RunnerState& state, const wire::SnapAct& act) {
  std::vector<std::string> targets;
  bool edits = false;
  if (const auto* r = std::get_if<wire::snap::Restore>(&act); r && !r->files.empty()) {
    edits = true;
    for (const auto& [file, tree] : r->files) targets.push_back(file);
  } else if (const auto* u = std::get_if<wire::snap::Undo>(&act);
             u && u->apply && !u->plan.items.empty()) {
    edits = true;
    for (const auto& item : u->plan.items) targets.push_back(item.file);
  }
  if (edits && current_mode(state) == remote::Mode::ReadOnly) {
    return err_reply(ErrCode::Refused, std::string(kReadOnlyRestore));
  }
  Result<std::string> root = open_snapshot(state);
  if (!root) return error_reply(root.error());
  if (edits) {
    if (auto refused = check_edit_targets(state, *root, targets)) return *std::move(refused);
  }
  // The snapshot service answers each action once it is part of the build.
  return error_reply(Error("스냅샷 작업은 아직 이 빌드에 들어 있지 않습니다"));
}

}  // namespace

Reply err_reply(ErrCode code, std::string message) {
  return wire::reply::Err{code, std::move(message)};
}

Reply not_built_reply(std::string_view op_name) {
  return err_reply(ErrCode::Other,
                   "`" + std::string(op_name) + "` 작업은 아직 이 빌드에 들어 있지 않습니다");
}

Reply error_reply(const Error& error) {
  return err_reply(ErrCode::Other, mask::mask_text(error.render()).text);
}

Reply patch_reply(std::string_view patch) {
  remote::changes::CutDiff cut = remote::changes::cut_diff(mask::mask_text(patch).text);
  return wire::reply::Text{std::move(cut.text), cut.truncated};
}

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

std::optional<Reply> check_read_rule(RunnerState& state, std::string_view path) {
  auto verdict = remote::perm::check_path_rules(rules_snapshot(state), "read", state.info.folder,
                                                path, fold_case(state));
  using Kind = remote::perm::PermVerdict::Kind;
  if (verdict.kind == Kind::Denied) return err_reply(ErrCode::Refused, verdict.message);
  if (verdict.kind == Kind::Ask) {
    return err_reply(ErrCode::Refused,
                     "권한 규칙(" + verdict.label + ")이 확인을 요구하는 읽기입니다");
  }
  return std::nullopt;
}

std::vector<std::string> readable_dot_folders(RunnerState& state) {
  std::vector<std::string> kept;
  for (std::string_view name : kDotFolders) {
    if (!check_read_rule(state, name)) kept.emplace_back(name);
  }
  return kept;
}

Reply commits_reply(RunnerState& state, const std::vector<std::string>& hashes) {
  const std::string& root = state.paths.root;
  auto inside = os::run_capture("git", {"rev-parse", "--is-inside-work-tree"}, root);
  if (!inside || trim_ascii(*inside) != "true") {
    return err_reply(ErrCode::Other, "git 저장소가 아닙니다");
  }
  wire::reply::Lines kept;
  for (size_t i = 0; i < hashes.size() && i < kCommitsLooked; ++i) {
    const std::string& h = hashes[i];
    if (!is_hex_hash(h)) continue;
    if (os::run_capture("git", {"rev-parse", "--verify", "--quiet", h + "^{commit}"}, root)) {
      kept.lines.push_back(h);
    }
  }
  return kept;
}

Reply run_op(RunnerState& state, wire::Op op) {
  apply_limits(op);
  const std::string_view name = wire::op_name(op);
  // The file operations go on only when the read rule lets their path be read.
  auto read_gate = [&](const std::string& path) -> Reply {
    if (auto refused = check_read_rule(state, path)) return *std::move(refused);
    return not_built_reply(name);
  };
  auto stopped_gate = [&](int64_t run_id) -> Reply {
    if (run_stopped(state, run_id)) return err_reply(ErrCode::Refused, std::string(kStoppedRun));
    return not_built_reply(name);
  };
  return std::visit(
      [&](auto& o) -> Reply {
        using T = std::decay_t<decltype(o)>;
        namespace op = wire::op;
        if constexpr (std::is_same_v<T, op::Read> || std::is_same_v<T, op::ReadBytes> ||
                      std::is_same_v<T, op::Search> || std::is_same_v<T, op::Glob> ||
                      std::is_same_v<T, op::List> || std::is_same_v<T, op::Line>) {
          return read_gate(o.path);
        } else if constexpr (std::is_same_v<T, op::FindName>) {
          if (o.name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
            return err_reply(ErrCode::Other, "파일 이름만 줍니다");
          }
          return not_built_reply(name);
        } else if constexpr (std::is_same_v<T, op::DotScan>) {
          // The scan of the kept folders answers here once built.
          [[maybe_unused]] std::vector<std::string> kept = readable_dot_folders(state);
          return not_built_reply(name);
        } else if constexpr (std::is_same_v<T, op::Commits>) {
          return commits_reply(state, o.hashes);
        } else if constexpr (std::is_same_v<T, op::Notice>) {
          if (state.say) state.say(remote::clean_display_text(o.text));
          return wire::reply::Done{};
        } else if constexpr (std::is_same_v<T, op::Perm>) {
          std::lock_guard lock(state.rules_mu);
          state.rules = std::move(o.set);
          return wire::reply::Done{};
        } else if constexpr (std::is_same_v<T, op::Browser> || std::is_same_v<T, op::Fetch>) {
          return stopped_gate(o.run_id);
        } else if constexpr (std::is_same_v<T, op::BrowserInstall>) {
          return err_reply(ErrCode::Other, "브라우저 받기는 연결된 러너에서만 합니다");
        } else if constexpr (std::is_same_v<T, op::Upload> || std::is_same_v<T, op::UploadPlan>) {
          return err_reply(ErrCode::Other, "업로드는 연결된 러너에서만 합니다");
        } else if constexpr (std::is_same_v<T, op::Snapshot>) {
          return snapshot_op(state, o.act);
        } else {
          // exec, background commands, export folders, modes, cancel, write
          // and edit: their parts of the runner answer here once built.
          return not_built_reply(name);
        }
      },
      op);
}

}  // namespace orvo::exec
