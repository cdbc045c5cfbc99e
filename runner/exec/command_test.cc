/*
 * Drives shell commands through the runner's operation entry and checks the answers: which refusal
 * wins, what a finished run reports, and how the foreground and background limits hold. A test
 * builds an Exec operation with command(), sends it with exec(), and looks at the ExecOut and at
 * the shared state behind it, such as the remembered rules, the foreground count and the
 * background table. Real processes are started, so the tests pace them with files, exit watches
 * and short time limits. Conversation numbers matter, because reports and one of the background
 * limits go by conversation.
 */
#include "runner/exec/command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "remote/danger/hard_block.h"
#include "remote/texts/clip.h"
#include "runner/exec/bg.h"
#include "runner/exec/gate.h"
#include "runner/exec/outdir.h"
#include "runner/exec/test_state.h"

namespace orvo::exec {
namespace {

namespace wire = remote::wire;
using namespace std::chrono_literals;
using remote::Mode;
using wire::ExecOut;

// Shaped like an authorization header so that masking recognises it; the output test searches for
// the letters after the prefix to prove that the value is gone.
constexpr std::string_view kSecret = "Bearer abcdefghijklmnopqrstuvwxyz0123456789";

// Builds a foreground operation with a 20 second limit for run 1 in conversation 1. The change
// function runs last, so it can override these values; an empty one is skipped, since calling an
// empty std::function throws.
wire::op::Exec command(std::string cmd, std::function<void(wire::op::Exec&)> change = {}) {
  wire::op::Exec op;
  op.cmd = std::move(cmd);
  op.timeout_s = 20;
  op.run_id = 1;
  op.conv = 1;
  if (change) change(op);
  return op;
}

// The helpers send whole operations through run(), except wait_ended and fake_running, which reach
// into the shared state under its lock.
class CommandTest : public StateTest {
 protected:
  ExecOut exec(wire::op::Exec op) {
    wire::Reply r = run(std::move(op));
    EXPECT_TRUE(std::holds_alternative<ExecOut>(r)) << wire::reply_kind(r);
    // A failed expectation does not end the test, so get_if and the empty ExecOut keep a wrong
    // reply kind from throwing, as std::get would.
    auto* out = std::get_if<ExecOut>(&r);
    return out ? *out : ExecOut{};
  }
  // A running background command of a conversation.
  wire::BgJob background(int64_t conv, std::string cmd = "sleep 10") {
    ExecOut out =
        exec(command(std::move(cmd), [&](auto& o) { o.background = true, o.conv = conv; }));
    EXPECT_EQ(out.refused, std::nullopt);
    EXPECT_TRUE(out.bg && out.bg->job) << out.stderr_text;
    return out.bg && out.bg->job ? *out.bg->job : wire::BgJob{};
  }
  std::vector<wire::BgJob> listed(int64_t conv) {
    wire::Reply r = run(wire::op::BgList{conv});
    return std::get<wire::reply::Jobs>(r).jobs;
  }
  // Waits until a background command has ended, on the watch that decides
  // it for every query.
  void wait_ended(uint64_t id) {
    // The watch is copied out under the lock and waited on after the lock is released: holding the
    // table for up to 60 seconds would block whatever else needs it. The shared pointer keeps the
    // watch alive meanwhile.
    std::shared_ptr<os::ExitWatch> watch;
    {
      const HeldBgTable held = state_->bg.lock();
      for (const bg::BgEntry& e : bg_table(held).entries)
        if (e.id == id) watch = e.watch;
    }
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(watch) << "bg-" << id;
    EXPECT_TRUE(watch->wait_ended(60s)) << "bg-" << id << " did not end";
  }
  // Foreground commands that hold their places under the limit.
  void fake_running(size_t count) { *state_->foreground_taken.lock() = count; }
};

// The first case trips two checks, so its text shows that a stopped run is looked at before the
// mode. Approval lifts neither read-only mode, a hard block nor a deny rule. The length case has 5
// + 16380 = 16385 bytes, one over kLongestCommand. The NUL case gives its length, 8, because a
// string built from the bare literal would end before the NUL. The workdir is trimmed before it is
// looked up, hence the name without blanks in the last refusal.
TEST_F(CommandTest, RefusalsAlongTheRoad) {
  // Run 99 is stopped before it has a command; the stop is remembered and refuses the one that
  // arrives later.
  run(wire::op::Cancel{99});
  struct Case {
    const char* what;
    Mode mode;
    std::vector<wire::PermRule> rules;
    wire::op::Exec op;
    std::string refusal;
  } cases[] = {
      {"stopped run before the mode",
       Mode::ReadOnly,
       {},
       command("echo hi", [](auto& o) { o.run_id = 99; }),
       "이 요청은 대화에서 중지됐습니다"},
      {"read only even approved",
       Mode::ReadOnly,
       {},
       command("echo hi", [](auto& o) { o.approved = true; }),
       std::string(kReadOnlyCommandText)},
      {"blank", Mode::Auto, {}, command(" \t\n "), std::string(kUnusableCommandText)},
      {"NUL",
       Mode::Auto,
       {},
       command(std::string("echo a\0b", 8)),
       std::string(kUnusableCommandText)},
      {"too long",
       Mode::Auto,
       {},
       command("true " + std::string(16380, '#')),
       std::string(kUnusableCommandText)},
      {"hard block",
       Mode::Auto,
       {},
       command("shutdown -h now", [](auto& o) { o.approved = true; }),
       "이 러너는 이 명령을 돌리지 않습니다(컴퓨터를 끄거나 다시 켜는 명령)"},
      {"pattern kill hitting the runner",
       Mode::Auto,
       {},
       command("pkill ."),
       "이 러너는 이 명령을 돌리지 않습니다(이 러너 자신까지 맞는 패턴으로 프로세스를 끄는 "
       "명령). 끌 프로세스는 pgrep 이나 lsof -ti:<포트> 로 PID 를 확인해 kill <PID> 로 끕니다"},
      {"deny rule",
       Mode::Auto,
       {{"shell", "rm *", wire::Effect::Deny}},
       command("rm -f x", [](auto& o) { o.approved = true; }),
       "권한 규칙(shell `rm *` 거부)에 걸렸습니다"},
      {"ask rule",
       Mode::Auto,
       {{"shell", "git push*", wire::Effect::Ask}},
       command("git push origin"),
       std::string(kAskRuleText)},
      {"not allowed in ask mode", Mode::Ask, {}, command("echo hi"), std::string(kNotAllowedText)},
      {"a workdir that is a file",
       Mode::Auto,
       {},
       command("true", [](auto& o) { o.workdir = "  a.txt "; }),
       "workdir 가 폴더가 아닙니다: a.txt"},
  };
  // Gives the last case a plain file where it asks for a folder.
  work_.write("a.txt", "x");
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_mode(*state_, c.mode);
    rules(c.rules);
    ExecOut out = exec(c.op);
    EXPECT_EQ(out.refused, c.refusal);
    // A refusal carries nothing else, no background report either.
    EXPECT_EQ(out.exit, std::nullopt);
    EXPECT_EQ(out.stdout_text, "");
    EXPECT_EQ(out.stderr_text, "");
    EXPECT_EQ(out.elapsed_ms, 0u);
    EXPECT_FALSE(out.bg.has_value());
  }
}

// The PID is that of the test program, which is no background command of the runner, so the kill
// is refused even when approved. If it were carried out, it would end the tests themselves.
TEST_F(CommandTest, KillOfAnotherProcessIsProtected) {
  const std::string pid = std::to_string(getpid());
  ExecOut out = exec(command("kill " + pid, [](auto& o) { o.approved = true; }));
  ASSERT_TRUE(out.refused);
  EXPECT_TRUE(out.refused->starts_with("이 러너는 이 명령을 돌리지 않습니다")) << *out.refused;
  EXPECT_NE(out.refused->find("PID " + pid), std::string::npos) << *out.refused;
}

// The self-kill reason brings advice that depends on the shell: PowerShell and Cmd share the
// Get-Process text, while the table above covers the pgrep and lsof one. The fork bomb reason
// stands alone in its parentheses.
TEST_F(CommandTest, HardBlockAdviceFollowsTheShell) {
  const std::string windows =
      ". 끌 프로세스는 Get-Process 로 PID 를 확인해 Stop-Process -Id <PID> 로 끕니다";
  EXPECT_EQ(hard_block_text(remote::kSelfKillReason, remote::Shell::PowerShell),
            "이 러너는 이 명령을 돌리지 않습니다(" + std::string(remote::kSelfKillReason) + ")" +
                windows);
  EXPECT_EQ(hard_block_text(remote::kSelfKillReason, remote::Shell::Cmd),
            "이 러너는 이 명령을 돌리지 않습니다(" + std::string(remote::kSelfKillReason) + ")" +
                windows);
  EXPECT_EQ(hard_block_text(remote::kForkBombReason, remote::Shell::Sh),
            "이 러너는 이 명령을 돌리지 않습니다(포크 폭탄)");
}

TEST_F(CommandTest, RunsWithMaskedOutput) {
  // One command writes to both streams and exits with 3, so a mix-up of streams or a lost exit
  // code would show.
  ExecOut out = exec(command("echo " + std::string(kSecret) + "; echo 안녕 >&2; exit 3"));
  EXPECT_EQ(out.refused, std::nullopt);
  EXPECT_EQ(out.exit, 3);
  EXPECT_NE(out.stdout_text.find("[MASKED:"), std::string::npos) << out.stdout_text;
  // Looks for the value itself: a mark beside an unmasked value would pass the check above.
  EXPECT_EQ(out.stdout_text.find("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_EQ(out.stderr_text, "안녕\n");
  EXPECT_FALSE(out.timed_out);
  EXPECT_FALSE(out.bg.has_value());
  // The foreground place must be given back by the time the answer is out, or four finished
  // commands would fill the limit.
  EXPECT_FALSE(any_command_running(*state_));

  // The longest command text that is accepted.
  ExecOut longest = exec(command("true " + std::string(kLongestCommand - 5, '#')));
  // The 5 bytes of `true ` and 16379 more make exactly 16384. The shell reads the run of # as a
  // comment, so the command still exits with 0.
  EXPECT_EQ(longest.refused, std::nullopt);
  EXPECT_EQ(longest.exit, 0);
}

TEST_F(CommandTest, WorkingAndExportFolders) {
  std::filesystem::create_directory(work_.file("sub"));
  // The workdir is relative to the runner's folder and trimmed, so ` sub ` becomes its folder sub.
  // The second line printed is the export folder of run 1, which the command finds in ORVO_OUT.
  ExecOut in_sub = exec(command("pwd; echo \"$ORVO_OUT\"", [](auto& o) { o.workdir = " sub "; }));
  EXPECT_EQ(in_sub.stdout_text,
            state_->paths.folder + "/sub\n" + out_folder_path(state_->run_folder, 1) + "\n");
  // A blank workdir counts as none given.
  ExecOut blank = exec(command("pwd", [](auto& o) { o.workdir = "  "; }));
  EXPECT_EQ(blank.stdout_text, state_->paths.folder + "\n");

  // The root folder exists, so this refusal is about where it lies: outside the runner's folder.
  ExecOut outside = exec(command("pwd", [](auto& o) { o.workdir = "/"; }));
  ASSERT_TRUE(outside.refused);
  EXPECT_TRUE(outside.refused->starts_with("workdir: ")) << *outside.refused;

  // A plain file takes the place of the run folder, so no export folder can be made and the
  // command is refused instead of running without one.
  std::filesystem::remove_all(state_->run_folder);
  ASSERT_TRUE(std::ofstream(state_->run_folder).good());
  EXPECT_EQ(exec(command("true")).refused,
            "내보내기 폴더를 만들지 못했습니다: 내보내기 폴더 자리에 다른 것이 있습니다");
  std::filesystem::remove(state_->run_folder);
}

TEST_F(CommandTest, RememberedOnlyWhenApprovedOrCoveredByRules) {
  set_mode(*state_, Mode::Ask);
  const wire::Rule echo{{"echo"}, true};
  // The same approval comes twice and the list still holds one entry: an equal rule is not added
  // again.
  for (int i = 0; i < 2; ++i) {
    ExecOut out = exec(command("echo hi", [&](auto& o) { o.approved = true, o.remember = echo; }));
    EXPECT_EQ(out.exit, 0);
  }
  EXPECT_EQ(state_->remembered.lock()->size(), 1u);
  // The remembered rule now lets the command run without asking.
  EXPECT_EQ(exec(command("echo there")).exit, 0);

  // Allowed by the mode: nothing is remembered.
  set_mode(*state_, Mode::Auto);
  // The mode alone let this command run, without approval or a covering rule, so the rule sent
  // along is dropped and the count stays at 1.
  exec(command("ls", [](auto& o) { o.remember = wire::Rule{{"ls"}, true}; }));
  EXPECT_EQ(state_->remembered.lock()->size(), 1u);

  // Covered by allow rules: runs without asking and remembers.
  set_mode(*state_, Mode::Ask);
  // Ask mode refuses an unapproved command unless something allows it. The `pwd*` rule does, and
  // that is enough for the rule sent along to be kept, which takes the list from 1 to 2.
  rules({{"shell", "pwd*", wire::Effect::Allow}});
  EXPECT_EQ(exec(command("pwd", [](auto& o) { o.remember = wire::Rule{{"pwd"}, true}; })).exit, 0);
  EXPECT_EQ(state_->remembered.lock()->size(), 2u);
}

TEST_F(CommandTest, TimeLimitAndOutputCap) {
  EXPECT_EQ(command_timeout(0), 1s);
  EXPECT_EQ(command_timeout(30), 30s);
  EXPECT_EQ(command_timeout(3600), 600s);

  // A limit of 0 becomes 1 second, so the command is cut during its 5 second sleep. The bounds on
  // elapsed_ms check both sides: no less than the limit, and less than the full command would
  // take. Output written before the cut is kept.
  ExecOut slow = exec(command("echo started; sleep 5", [](auto& o) { o.timeout_s = 0; }));
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.exit, std::nullopt);
  EXPECT_EQ(slow.stdout_text, "started\n");
  EXPECT_GE(slow.elapsed_ms, 1000u);
  EXPECT_LT(slow.elapsed_ms, 5000u);
  EXPECT_FALSE(slow.bg.has_value());  // not kept: stopped, not handed over
  EXPECT_FALSE(any_command_running(*state_));

  // 588895 bytes: the first and the last 131072 are kept around the note.
  ExecOut chatty = exec(command("seq 1 100000"));
  EXPECT_TRUE(chatty.truncated);
  // Counting a newline with each number, the output has 9*2 + 90*3 + 900*4 + 9000*5 + 90000*6 + 7
  // = 588895 bytes. Less the cap of 262144, 326751 bytes fall out of the middle, and the note is
  // built from that figure.
  const std::string note = remote::clip::clip_middle(588895 - kCommandOutputCap, std::nullopt, "");
  // The note comes on top of the cap, so a cut answer is longer than kCommandOutputCap by the
  // length of the note.
  EXPECT_EQ(chatty.stdout_text.size(), kCommandOutputCap + note.size());
  EXPECT_TRUE(chatty.stdout_text.starts_with("1\n2\n3\n"));
  EXPECT_TRUE(chatty.stdout_text.ends_with("99999\n100000\n"));
  EXPECT_NE(chatty.stdout_text.find(note), std::string::npos);
}

TEST_F(CommandTest, ForegroundLimitDoesNotCountBackgroundCommands) {
  // Fills the four places without starting anything, so the refusal comes from the count alone.
  // The count is set back to 0 at the end because no real command will return these places.
  fake_running(4);
  EXPECT_EQ(exec(command("true")).refused, std::string(kTooManyCommandsText));
  const wire::BgJob job = background(1, "true");
  EXPECT_EQ(job.id, 1u);
  fake_running(0);
}

TEST_F(CommandTest, BackgroundLimitsAndTheHandOverOfAKeptCommand) {
  // Three running commands fill the conversation's share while the total of 8 still has room, so
  // the fourth can only meet the limit per conversation.
  for (int i = 0; i < 3; ++i) background(1);
  ExecOut fourth = exec(command("sleep 10", [](auto& o) { o.background = true; }));
  EXPECT_EQ(fourth.refused,
            "이 대화에서 도는 백그라운드 명령이 상한에 닿았습니다. 필요 없는 것을 kill <PID> 로 "
            "끈 뒤 다시 하세요");
  // Kept, but the conversation has no room: stopped at its time limit.
  ExecOut kept = exec(command("sleep 5", [](auto& o) { o.timeout_s = 0, o.keep = true; }));
  EXPECT_TRUE(kept.timed_out);
  // No report at all and a report without a job are both accepted: what matters is that nothing
  // was handed over.
  EXPECT_FALSE(kept.bg && kept.bg->job);
  EXPECT_EQ(listed(1).size(), 3u);

  // Another conversation has room: the command lives on as bg-4.
  ExecOut handed = exec(
      command("echo early; sleep 10", [](auto& o) { o.timeout_s = 0, o.keep = true, o.conv = 2; }));
  // timed_out is set although the command lives on: it tells that the foreground wait is over.
  // There is no exit code yet, and the early output is left for a later read.
  EXPECT_TRUE(handed.timed_out);
  EXPECT_EQ(handed.exit, std::nullopt);
  EXPECT_EQ(handed.stdout_text, "");
  EXPECT_GE(handed.elapsed_ms, 1000u);
  ASSERT_TRUE(handed.bg && handed.bg->job);
  // Neither the refused fourth command nor the one stopped at its limit used up an id.
  EXPECT_EQ(handed.bg->job->id, 4u);
  EXPECT_TRUE(handed.bg->job->running);
  EXPECT_FALSE(any_command_running(*state_));  // no longer a foreground command

  // The values are the conversation, the id and the most bytes wanted. Output from before the
  // hand-over can still be read.
  wire::Reply read = run(wire::op::BgRead{2, 4, 100});
  ASSERT_TRUE(std::holds_alternative<wire::BgJob>(read)) << wire::reply_kind(read);
  EXPECT_EQ(std::get<wire::BgJob>(read).output, "early\n");
  // An id counts only within its conversation: bg-4 exists, yet conversation 1 is told that it has
  // no such command.
  auto other = err_of(run(wire::op::BgRead{1, 4, 100}));
  EXPECT_EQ(other.code, wire::ErrCode::NotFound);
  EXPECT_EQ(other.message, "이 대화의 백그라운드 명령 bg-4 이 없습니다");

  // Stopping everything covers background commands.
  EXPECT_EQ(stop_all_commands(*state_), 4u);
  // The 4 counted above are three commands of conversation 1 and one of conversation 2. A stopped
  // job has no exit code, which sets it apart from one that ended by itself.
  for (int64_t conv : {1, 2}) {
    for (const wire::BgJob& job : listed(conv)) {
      EXPECT_TRUE(job.stopped) << job.id;
      EXPECT_EQ(job.exit, std::nullopt);
    }
  }
}

TEST_F(CommandTest, KillOfOwnBackgroundCommandsStopsThemWithoutAShell) {
  const wire::BgJob a = background(1);
  const wire::BgJob b = background(2);
  // The kill is sent from conversation 3 and names commands of 2 and 1, so ownership by another
  // conversation does not prevent it. The PIDs stand in reverse order of start to show that the
  // answer follows the command's order.
  const std::string kill = "kill -9 " + std::to_string(b.pid) + " " + std::to_string(a.pid);
  ExecOut out = exec(command(kill, [](auto& o) { o.conv = 3; }));
  EXPECT_EQ(out.refused, std::nullopt);
  EXPECT_EQ(out.exit, 0);
  EXPECT_EQ(out.stdout_text, "백그라운드 bg-2(PID " + std::to_string(b.pid) +
                                 ")을 껐습니다\n백그라운드 bg-1(PID " + std::to_string(a.pid) +
                                 ")을 껐습니다\n");
  EXPECT_EQ(out.elapsed_ms, 0u);
  const std::vector<wire::BgJob> jobs = listed(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0].stopped);
  EXPECT_FALSE(jobs[0].running);
  // The kill's answer told of them: no later report repeats it.
  ExecOut next = exec(command("true"));
  // This command belongs to conversation 1, where the end of bg-1 would otherwise be due for a
  // report.
  EXPECT_FALSE(next.bg.has_value());
}

TEST_F(CommandTest, EndedBackgroundCommandsAreReportedOnceInTheirConversation) {
  // It ends only when told to, after its start has been answered: a command
  // that ended at once could be reported in the answer to its own start.
  testing_support::TempDir gate;
  const wire::BgJob job =
      background(5, "while [ ! -e '" + gate.file("go") + "' ]; do sleep 0.01; done; echo hi");
  // Only now can the loop end. The wait is still needed, because creating the file does not tell
  // when the shell notices it, and the next commands must find the job ended.
  gate.write("go", "");
  wait_ended(job.id);
  // A refusal carries no report and does not use it up.
  EXPECT_FALSE(exec(command("", [](auto& o) { o.conv = 5; })).bg.has_value());
  EXPECT_FALSE(exec(command("true", [](auto& o) { o.conv = 6; })).bg.has_value());

  ExecOut first = exec(command("true", [](auto& o) { o.conv = 5; }));
  ASSERT_TRUE(first.bg);
  EXPECT_FALSE(first.bg->job);
  ASSERT_EQ(first.bg->finished.size(), 1u);
  EXPECT_EQ(first.bg->finished[0].id, job.id);
  EXPECT_EQ(first.bg->finished[0].exit, 0);
  EXPECT_FALSE(first.bg->finished[0].running);
  EXPECT_EQ(first.bg->finished[0].output, "");  // a report carries no output

  // The first answer used the report up, but the job itself stays in the table, as the list shows.
  EXPECT_FALSE(exec(command("true", [](auto& o) { o.conv = 5; })).bg.has_value());
  EXPECT_EQ(listed(5).size(), 1u);
}

TEST_F(CommandTest, ContainersMadeHereAreRemembered) {
  // A stand-in for docker: "old" exists already, "web" does not.
  testing_support::TempDir bin;
  // The loop without a list walks the script's arguments and leaves the last one in $last, the
  // name asked about. `run` prints a 64-digit id, as docker does with -d; `inspect` succeeds only
  // for `old`; a volume lookup fails.
  const std::string docker = bin.write("docker", R"(#!/bin/sh
for last; do :; done
case "$1" in
  run) echo 4f1c0e3d2b1a09f8e7d6c5b4a39281706f5e4d3c2b1a0f9e8d7c6b5a49382716 ;;
  inspect) [ "$last" = old ] && { echo "4f1c /old <no value>"; exit 0; }
           echo "Error: No such object: $last" >&2; exit 1 ;;
  volume) echo "Error: no such volume" >&2; exit 1 ;;
esac
)");
  // Without the execute bit the shell would pass over this file in its PATH search and could reach
  // a real docker.
  chmod(docker.c_str(), 0755);
  // The folder goes in front of the previous PATH, so this docker is found first while other tools
  // stay reachable.
  os::test_support::ScopedEnv path({{"PATH", bin.path() + ":" + std::getenv("PATH")}});

  EXPECT_EQ(exec(command("docker run -d --name web nginx")).exit, 0);
  EXPECT_EQ(exec(command("docker run -d --name old nginx")).exit, 0);
  // The lock is held to the end of the test, so the commands have to be sent before it is taken.
  auto created = state_->created.lock();
  EXPECT_TRUE(created->contains("web"));
  EXPECT_TRUE(
      created->contains("4f1c0e3d2b1a09f8e7d6c5b4a39281706f5e4d3c2b1a0f9e8d7c6b5a49382716"));
  // The run for `old` exited with 0 as well; it stays out because that container existed before
  // the command.
  EXPECT_FALSE(created->contains("old"));
}

// Commands that arrive together each count from the moment they pass the
// check: no burst runs more than the limits allow.
TEST_F(CommandTest, ABurstOfForegroundCommandsKeepsToTheLimit) {
  // A command that gets through adds one line to `started` and then loops until `go` exists, so
  // the lines count the commands that are running.
  const std::string started = work_.file("started"), go = work_.file("go");
  const std::string cmd =
      "echo x >> " + started + "; while [ ! -e " + go + " ]; do sleep 0.01; done";
  std::atomic<int> refused{0};
  std::vector<std::thread> burst;
  for (int i = 0; i < 20; ++i) {
    burst.emplace_back([&] {
      if (exec(command(cmd)).refused ==
          "이 컴퓨터에서 동시에 도는 명령이 많습니다. 앞의 명령이 끝난 뒤 다시 하세요")
        ++refused;
    });
  }
  const auto lines = [&] {
    const std::string text = testing_support::read_file(started);
    return static_cast<int>(std::ranges::count(text, '\n'));
  };
  // None can end before "go": each is refused or has started.
  for (int i = 0; i < 6000 && refused + lines() < 20; ++i) std::this_thread::sleep_for(10ms);
  // The 4 places leave 20 - 4 = 16 refusals. An ASSERT that failed here would leave the test with
  // threads not yet joined, and destroying those ends the whole program.
  EXPECT_EQ(lines(), 4);
  EXPECT_EQ(refused.load(), 16);
  work_.write("go", "");
  for (std::thread& t : burst) t.join();
  // Read after the joins, when no command of the burst can still hold a place.
  EXPECT_EQ(*state_->foreground_taken.lock(), 0u);  // every place given back
}

TEST_F(CommandTest, ABurstOfBackgroundCommandsKeepsToTheLimits) {
  std::mutex mu;
  std::map<int64_t, int> started;
  std::vector<std::thread> burst;
  // i % 5 spreads the 20 commands over conversations 0 to 4, four in each. Three per conversation
  // would still allow 15, so the total of 8 decides.
  for (int i = 0; i < 20; ++i) {
    // conv is computed while the thread is being created; reading i inside the thread could see a
    // later loop value.
    burst.emplace_back([&, conv = int64_t{i % 5}] {
      ExecOut out = exec(command("sleep 30", [&](auto& o) { o.background = true, o.conv = conv; }));
      // Taken only after exec has returned, so the lock guards the map and the starts still race
      // with each other.
      std::lock_guard lock(mu);
      if (!out.refused) ++started[conv];
    });
  }
  for (std::thread& t : burst) t.join();
  int all = 0;
  for (const auto& [conv, n] : started) {
    EXPECT_LE(n, 3) << "conversation " << conv;
    all += n;
  }
  EXPECT_EQ(all, 8);
  // The 30 second sleeps hold their places until here, so the 8 that started are the 8 that get
  // stopped.
  EXPECT_EQ(stop_all_commands(*state_), 8u);
}

}  // namespace
}  // namespace orvo::exec
