#include "runner/exec/command.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "base/fill.h"
#include "base/utf8.h"
#include "mask/text.h"
#include "os/jobs.h"
#include "remote/approval/decide.h"
#include "remote/approval/perm.h"
#include "remote/danger/hard_block.h"
#include "remote/protect/decide.h"
#include "remote/protect/docker.h"
#include "remote/protect/targets.h"
#include "remote/wire/exec_out.h"
#include "runner/exec/bg.h"
#include "runner/exec/gate.h"
#include "runner/exec/host_provider.h"
#include "runner/exec/outdir.h"
#include "runner/exec/spawn.h"
#include "runner/files/paths.h"

namespace orvo::exec {

namespace wire = remote::wire;
using remote::Shell;
using wire::ExecOut;

namespace {

using Refusal = std::optional<std::string>;

bool unusable_text(std::string_view cmd) {
  return utf8::trim(cmd).empty() || cmd.find('\0') != std::string_view::npos ||
         cmd.size() > kLongestCommand;
}

std::vector<uint32_t> foreground_pids(RunnerState& state) {
  return collect_job_ids(*state.running.lock());
}

// Whether the command stops or removes only what this runner started, asked
// only of commands that would stop or remove something.
Refusal check_protection(RunnerState& state, const std::string& cmd, Shell shell) {
  if (remote::protect::parse_targets(cmd, shell).empty()) return std::nullopt;
  std::vector<std::string> created;
  {
    auto made = state.created.lock();
    created.assign(made->begin(), made->end());
  }
  std::vector<uint32_t> own = foreground_pids(state);
  {
    const HeldBgTable held = state.bg.lock();
    const std::vector<uint32_t> background = bg::running_pids(bg_table(held));
    own.insert(own.end(), background.begin(), background.end());
  }
  hosts::Provider provider(state.paths.folder, std::move(created), std::move(own));
  return remote::protect::check_targets(cmd, shell, provider);
}

// The permission rules, then the mode's approval test unless the person
// approved the command or allow rules covered it; only such a command
// remembers its rule.
Refusal check_approval(RunnerState& state, const wire::op::Exec& op, remote::Mode mode) {
  const Shell shell = state.info.shell;
  using Kind = remote::perm::PermVerdict::Kind;
  const remote::perm::PermVerdict verdict =
      remote::perm::check_shell_rules(rules_snapshot(state), op.cmd, shell);
  if (verdict.kind == Kind::Denied) return verdict.message;
  if (verdict.kind == Kind::Ask && !op.approved) return std::string(kAskRuleText);
  // A line not read whole is asked about, whatever the rules allow.
  const bool covered =
      verdict.kind == Kind::Covered && verdict.covered && remote::rules_may_cover(shell, op.cmd);
  if (!op.approved && !covered) {
    std::vector<wire::Rule> remembered;
    remembered = *state.remembered.lock();
    if (!remote::runs_without_asking(mode, shell, state.allow, remembered, op.cmd)) {
      return std::string(kNotAllowedText);
    }
    return std::nullopt;
  }
  if (op.remember) {
    remote::remember_rule(*state.remembered.lock(), *op.remember);
  }
  return std::nullopt;
}

// A plain kill that names only running background commands of this runner
// stops them itself; the kill does not run.
std::optional<ExecOut> stop_named_jobs(RunnerState& state, const std::string& cmd, Shell shell) {
  const auto pids = remote::kill_command_pids(cmd, shell);
  if (!pids) return std::nullopt;
  std::optional<std::vector<wire::BgJob>> jobs;
  {
    const HeldBgTable held = state.bg.lock();
    jobs = bg::jobs_for_pids(bg_table(held), *pids);
  }
  if (!jobs) return std::nullopt;
  ExecOut out;
  out.exit = 0;
  out.stdout_text = stopped_jobs_text(*jobs);
  return out;
}

// A command's place under a limit, from the check until it is given back
// (when the command ended, failed to start or was listed elsewhere).
class Place {
 public:
  explicit Place(std::function<void()> give_back) : give_back_(std::move(give_back)) {}
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() { give_back(); }
  void give_back() {
    if (auto f = std::exchange(give_back_, nullptr)) f();
  }

 private:
  std::function<void()> give_back_;
};

bool take_foreground_place(RunnerState& state, std::optional<Place>& place) {
  {
    auto taken = state.foreground_taken.lock();
    if (*taken >= kMaxForegroundCommands) return false;
    ++*taken;
  }
  place.emplace([&state] { --*state.foreground_taken.lock(); });
  return true;
}

// The background limits, counting the places taken and not yet listed; with
// `place`, one is taken when there is room. The table's lock is held across
// the check and the taking, so a burst cannot pass it together.
Refusal background_limit(RunnerState& state, int64_t conv, std::optional<Place>* place = nullptr) {
  const HeldBgTable held = state.bg.lock();
  auto reserved = state.bg_reserved.lock();
  const auto here = reserved->by_conversation.find(conv);
  Refusal why = bg::check_limits(bg_table(held), conv, reserved->all,
                                 here == reserved->by_conversation.end() ? 0 : here->second);
  if (why || place == nullptr) return why;
  ++reserved->all;
  ++reserved->by_conversation[conv];
  place->emplace([&state, conv] {
    auto r = state.bg_reserved.lock();
    --r->all;
    if (--r->by_conversation[conv] == 0) r->by_conversation.erase(conv);
  });
  return std::nullopt;
}

Refusal working_folder(RunnerState& state, const std::optional<std::string>& workdir,
                       std::string& folder) {
  folder = state.paths.folder;
  const std::string_view trimmed = workdir ? utf8::trim(*workdir) : std::string_view();
  if (trimmed.empty()) return std::nullopt;
  files::Resolved resolved = files::resolve_path(state.paths, trimmed);
  if (!resolved) {
    if (resolved.error().message.empty()) return "workdir 를 쓸 수 없습니다";
    return "workdir: " + resolved.error().message;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(*resolved, ec)) {
    return remote::fill("workdir 가 폴더가 아닙니다: {}", {trimmed});
  }
  folder = *std::move(resolved);
  return std::nullopt;
}

// The process id of one foreground command, known once it started.
struct PidCell {
  std::mutex mu;
  std::optional<uint32_t> pid;
};

void record_pid(RunnerState& state, int64_t run_id, PidCell& cell, uint32_t pid) {
  {
    std::lock_guard lock(cell.mu);
    cell.pid = pid;
  }
  { (*state.running.lock())[run_id].push_back(pid); }
  // A cancel that came after the stopped-run check but before the command
  // was listed found nothing to stop: stop it here.
  if (run_stopped(state, run_id)) os::kill_process_tree(pid);
}

void forget_pid(RunnerState& state, int64_t run_id, PidCell& cell) {
  std::optional<uint32_t> pid;
  {
    std::lock_guard lock(cell.mu);
    pid = cell.pid;
  }
  if (!pid) return;
  auto running = state.running.lock();
  auto run = running->find(run_id);
  if (run == running->end()) return;
  if (auto at = std::ranges::find(run->second, *pid); at != run->second.end()) {
    run->second.erase(at);
  }
  if (run->second.empty()) running->erase(run);
}

// The containers and volumes a successful command made; names that existed
// before it ran are not its own.
void note_created(RunnerState& state, const std::string& cmd, const std::string& output,
                  const std::vector<std::string>& existed) {
  std::vector<std::string> made = remote::protect::created_resources(cmd, output);
  std::erase_if(made, [&](const std::string& name) { return std::ranges::count(existed, name); });
  if (made.empty()) return;
  state.created.lock()->insert(made.begin(), made.end());
}

ExecOut start_in_background(RunnerState& state, const wire::op::Exec& op, const std::string& folder,
                            const std::string& out_folder, Place& place) {
  os::Spawned spawned =
      os::spawn_shell(op.cmd, folder, state.info.shell, kCommandOutputCap, out_folder);
  if (auto* failed = std::get_if<ExecOut>(&spawned)) return std::move(*failed);
  wire::BgJob job;
  {
    const HeldBgTable held = state.bg.lock();
    job = bg::start_job(bg_table(held), op.conv, op.cmd,
                        std::get<os::RunningCommand>(std::move(spawned)));
    // Listed now: it counts as running from here on.
    place.give_back();
  }
  return remote::exec_out_with_bg_job(ExecOut{}, std::move(job));
}

ExecOut run_in_foreground(RunnerState& state, const wire::op::Exec& op, const std::string& folder,
                          const std::string& out_folder, bool hand_over) {
  const std::vector<std::string> planned = remote::protect::planned_resources(op.cmd);
  const std::vector<std::string> existed =
      planned.empty() ? planned : hosts::already_existing(planned, state.paths.folder);
  PidCell cell;
  os::CommandRun run = os::run_shell_command(
      op.cmd, folder, state.info.shell, command_timeout(op.timeout_s), kCommandOutputCap,
      out_folder, hand_over, [&](uint32_t pid) { record_pid(state, op.run_id, cell, pid); });
  if (auto* still = std::get_if<os::RunningCommand>(&run)) {
    ExecOut handed;
    handed.timed_out = true;
    handed.elapsed_ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - still->started)
                                                  .count());
    wire::BgJob job;
    {
      const HeldBgTable held = state.bg.lock();
      job = bg::start_job(bg_table(held), op.conv, op.cmd, std::move(*still));
    }
    // Listed as a background command before it leaves the foreground list,
    // so that stopping everything never misses it.
    forget_pid(state, op.run_id, cell);
    return remote::exec_out_with_bg_job(handed, std::move(job));
  }
  forget_pid(state, op.run_id, cell);
  ExecOut out = std::get<ExecOut>(std::move(run));
  if (out.exit == 0) note_created(state, op.cmd, out.stdout_text, existed);
  out.stdout_text = mask::mask_text(out.stdout_text).text;
  out.stderr_text = mask::mask_text(out.stderr_text).text;
  return out;
}

ExecOut road(RunnerState& state, const wire::op::Exec& op) {
  const remote::Mode mode = current_mode(state);
  if (run_stopped(state, op.run_id)) return refused_exec_out(std::string(kStoppedRunText));
  if (mode == remote::Mode::ReadOnly) return refused_exec_out(std::string(kReadOnlyCommandText));
  if (unusable_text(op.cmd)) return refused_exec_out(std::string(kUnusableCommandText));
  const Shell shell = state.info.shell;
  if (auto reason = remote::hard_block_reason(op.cmd, shell, state.own_names)) {
    return refused_exec_out(hard_block_text(*reason, shell));
  }
  if (Refusal why = check_protection(state, op.cmd, shell)) return refused_exec_out(*why);
  if (Refusal why = check_approval(state, op, mode)) return refused_exec_out(*why);
  if (auto stopped = stop_named_jobs(state, op.cmd, shell)) return *std::move(stopped);
  std::optional<Place> place;
  if (op.background) {
    if (Refusal why = background_limit(state, op.conv, &place)) {
      return refused_exec_out(
          remote::fill("{}. 필요 없는 것을 kill <PID> 로 끈 뒤 다시 하세요", {*why}));
    }
  }
  const bool hand_over = op.keep && !op.background && !background_limit(state, op.conv);
  if (!op.background && !take_foreground_place(state, place)) {
    return refused_exec_out(std::string(kTooManyCommandsText));
  }
  std::string folder;
  if (Refusal why = working_folder(state, op.workdir, folder)) return refused_exec_out(*why);
  Result<std::string> out_folder = prepare_out_folder(state, op.run_id);
  if (!out_folder) {
    return refused_exec_out(
        remote::fill("내보내기 폴더를 만들지 못했습니다: {}", {out_folder.error().render()}));
  }
  if (op.background) return start_in_background(state, op, folder, *out_folder, *place);
  return run_in_foreground(state, op, folder, *out_folder, hand_over);
}

}  // namespace

ExecOut refused_exec_out(std::string text) {
  ExecOut out;
  out.refused = std::move(text);
  return out;
}

std::string hard_block_text(std::string_view reason, Shell shell) {
  std::string_view advice;
  if (reason == remote::kSelfKillReason) {
    advice =
        shell == Shell::Sh
            ? ". 끌 프로세스는 pgrep 이나 lsof -ti:<포트> 로 PID 를 확인해 kill <PID> 로 끕니다"
            : ". 끌 프로세스는 Get-Process 로 PID 를 확인해 Stop-Process -Id <PID> 로 끕니다";
  }
  return remote::fill("이 러너는 이 명령을 돌리지 않습니다({}){}", {reason, advice});
}

std::chrono::seconds command_timeout(uint64_t timeout_s) {
  return std::chrono::seconds(std::clamp<uint64_t>(timeout_s, 1, kLongestTimeoutSeconds));
}

std::string stopped_jobs_text(const std::vector<wire::BgJob>& jobs) {
  std::string text;
  for (const wire::BgJob& job : jobs) {
    text += remote::fill("백그라운드 bg-{}(PID {})을 껐습니다\n",
                         {std::to_string(job.id), std::to_string(job.pid)});
  }
  return text;
}

ExecOut run_command(RunnerState& state, const wire::op::Exec& op) {
  ExecOut out = road(state, op);
  if (out.refused) return out;
  std::vector<wire::BgJob> finished;
  {
    const HeldBgTable held = state.bg.lock();
    finished = bg::take_finished(bg_table(held), op.conv);
  }
  remote::set_exec_jobs(out, std::move(finished));
  return out;
}

}  // namespace orvo::exec
