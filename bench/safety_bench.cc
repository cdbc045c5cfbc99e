// Every decision the exec road and the approval card make about one command
// line, on 64 KiB lines built to be slow: many pipes, many quotes, long
// comments, here-document bodies, many kill targets. The goal is under 50 ms
// per decision; each benchmark reports the line's form and shell. The modes
// ask and allowlist refuse a line that long at their shape test, so they are
// also timed on the longest line they read in full.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "remote/approval/approval.h"
#include "remote/approval/decide.h"
#include "remote/approval/perm.h"
#include "remote/danger/hard_block.h"
#include "remote/protect/targets.h"

namespace {

constexpr size_t kLineBytes = 64 * 1024;

std::string repeat(std::string_view unit) {
  std::string out;
  while (out.size() + unit.size() <= kLineBytes) out += unit;
  return out;
}

// 16 KiB whose reading runs out of its budget: a here-document read again
// as a script, inside a function.
std::string past_budget() {
  std::string evals;
  while (evals.size() + 7 <= 16 * 1024 - 40) evals += "eval ) ";
  return "f(){ sh <<E\n" + evals + "eval f(eval find\nE\n}";
}

struct Line {
  const char* name;
  std::string text;
};

const Line& line(int which) {
  static const Line lines[] = {
      {"pipes a|a|…", repeat("a|")},
      {"quotes 'a' \"b\"", repeat("'a' \"b\" ")},
      {"comments", "true # " + repeat("it's <<x ")},
      {"heredoc body", "cat <<EOF\n" + repeat("$(x) 'a\n")},
      {"kill targets", "kill " + repeat("12345 ")},
      {"substitutions", repeat("echo $(a `b`); ")},
      {"wrappers", repeat("sudo -u r timeout -s 9 5 nice -n 1 env A=1 ")},
      {"past the budget", past_budget()},
  };
  return lines[which];
}

// The line and copies of it with one to four blanks after it: the checks
// keep their last few verdicts by text, and each decision timed here is one
// made anew.
std::vector<std::string> variants(const std::string& text) {
  std::vector<std::string> out;
  for (size_t blanks = 0; blanks < 5; ++blanks) out.push_back(text + std::string(blanks, ' '));
  return out;
}

template <class Decide>
void run(benchmark::State& state, Decide decide) {
  const Line& l = line(static_cast<int>(state.range(0)));
  const std::vector<std::string> texts = variants(l.text);
  size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(decide(texts[next++ % texts.size()]));
  state.SetLabel(l.name);
}

const remote::perm::PermSet& rules() {
  static const remote::perm::PermSet set{
      .rules = {remote::perm::new_rule("shell", "rm *", remote::wire::Effect::Deny),
                remote::perm::new_rule("shell", "git *", remote::wire::Effect::Allow)},
      .saved = {}};
  return set;
}

void BM_HardBlockSh(benchmark::State& state) {
  run(state, [](const std::string& t) {
    return remote::hard_block_reason(t, remote::Shell::Sh, {"orvo connect"});
  });
}
void BM_HardBlockPowerShell(benchmark::State& state) {
  run(state, [](const std::string& t) {
    return remote::hard_block_reason(t, remote::Shell::PowerShell, {"orvo connect"});
  });
}
void BM_HardBlockCmd(benchmark::State& state) {
  run(state, [](const std::string& t) {
    return remote::hard_block_reason(t, remote::Shell::Cmd, {"orvo connect"});
  });
}
void BM_ProtectTargets(benchmark::State& state) {
  run(state, [](const std::string& t) {
    return remote::protect::parse_targets(t, remote::Shell::Sh).empty();
  });
}
void BM_PermissionRules(benchmark::State& state) {
  run(state, [](const std::string& t) {
    return remote::perm::check_shell_rules(rules(), t, remote::Shell::Sh).kind;
  });
}
void BM_AutoMode(benchmark::State& state) {
  run(state, [](const std::string& t) {
    return remote::runs_without_asking(remote::Mode::Auto, remote::Shell::Sh, {}, {}, t);
  });
}
void BM_AllowlistMode(benchmark::State& state) {
  run(state, [](const std::string& t) {
    return remote::runs_without_asking(remote::Mode::Allowlist, remote::Shell::Sh, {}, {}, t);
  });
}
// One simple command just under the shape test's 4000-byte limit, matched by
// an allow rule: every check of the allowlist road reads it whole.
void BM_AllowlistLongestRead(benchmark::State& state) {
  std::string text = "git log";
  while (text.size() + 6 < 4000) text += " 'a' b";
  const std::vector<remote::AllowRule> allowed = {{.tokens = {"git", "log"}, .prefix = true}};
  bool runs = false;
  for (auto _ : state) {
    runs =
        remote::runs_without_asking(remote::Mode::Allowlist, remote::Shell::Sh, allowed, {}, text);
    benchmark::DoNotOptimize(runs);
  }
  state.SetLabel(runs ? "runs" : "asks");
}
void BM_ApprovalCard(benchmark::State& state) {
  run(state, [](const std::string& t) {
    return remote::approval_danger_reason(t, remote::Shell::Sh, "/work/app");
  });
}
// What the exec road asks of one sh line in auto mode before it runs or
// asks (its hard blocks, the mode's test, the card's reason), against the
// hard blocks alone: the line is read once for all of them.
void BM_ExecRoadAuto(benchmark::State& state) {
  run(state, [](const std::string& t) {
    const auto reason = remote::hard_block_reason(t, remote::Shell::Sh, {"orvo connect"});
    const bool runs = remote::runs_without_asking(remote::Mode::Auto, remote::Shell::Sh, {}, {}, t);
    const auto card = remote::approval_danger_reason(t, remote::Shell::Sh, "/work/app");
    return reason.has_value() + runs + card.has_value();
  });
}

#define EVERY_LINE DenseRange(0, 6)->Unit(benchmark::kMillisecond)
// The line past the budget, for the hard blocks and the exec road only.
BENCHMARK(BM_HardBlockSh)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HardBlockPowerShell)->EVERY_LINE;
BENCHMARK(BM_HardBlockCmd)->EVERY_LINE;
BENCHMARK(BM_ProtectTargets)->EVERY_LINE;
BENCHMARK(BM_PermissionRules)->EVERY_LINE;
BENCHMARK(BM_AutoMode)->EVERY_LINE;
BENCHMARK(BM_AllowlistMode)->EVERY_LINE;
BENCHMARK(BM_AllowlistLongestRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApprovalCard)->EVERY_LINE;
BENCHMARK(BM_ExecRoadAuto)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace
