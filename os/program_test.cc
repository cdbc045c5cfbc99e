#include "os/program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace orvo::os {
namespace {

using namespace std::chrono_literals;

Program shell(const std::string& script) {
  return Program{.path = "/bin/sh", .args = {"-c", script}};
}

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp, ...
std::vector<std::string> stat_fields(std::string_view stat) {
  std::vector<std::string> out;
  std::istringstream in(std::string(stat.substr(stat.rfind(')') + 2)));
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// A signal set of /proc/<pid>/status ("SigIgn", "SigBlk") as its bits.
uint64_t signal_mask(const std::string& status, const std::string& name) {
  const size_t at = status.find(name + ":\t");
  if (at == std::string::npos) return ~uint64_t{0};
  return std::stoull(status.substr(at + name.size() + 2, 16), nullptr, 16);
}

bool gone_or_zombie(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return stat.empty() || stat_fields(stat).at(0) == "Z";
}

TEST(Run, OutputsCodesFoldersAndEnvironment) {
  struct Case {
    const char* name;
    Program program;
    int code;
    std::string out, err;
  };
  Program in_tmp = shell("pwd; echo \"$ONLY\" \"${HOME:-none}\"");
  in_tmp.folder = "/tmp";
  in_tmp.env = EnvPairs{{"ONLY", "given"}, {"PATH", "/usr/bin:/bin"}};
  const Case cases[] = {
      {"BothStreams", shell("echo out; echo err >&2; exit 3"), 3, "out\n", "err\n"},
      {"EndedBySignal", shell("kill -TERM $$"), 128 + SIGTERM, "", ""},
      {"FolderAndOnlyTheGivenEnvironment", in_tmp, 0, "/tmp\ngiven none\n", ""},
      {"BareNameFoundOnPath", Program{.path = "printf", .args = {"%s", "a b"}}, 0, "a b", ""},
      {"StandardInputIsEmpty", shell("wc -c"), 0, "0\n", ""},
  };
  for (const Case& c : cases) {
    auto r = run(c.program);
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_FALSE(r->timed_out) << c.name;
    EXPECT_EQ(r->exit_code, c.code) << c.name;
    EXPECT_EQ(r->out, c.out) << c.name;
    EXPECT_EQ(r->err, c.err) << c.name;
  }
}

TEST(Run, AProgramThatIsNotThereCannotStart) {
  for (const char* path : {"orvo-no-such-program", "/nonexistent/orvo"}) {
    auto r = run(Program{.path = path});
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error().step, RunFailure::Start) << path;
    EXPECT_EQ(r.error().error, ENOENT) << path;
  }
  Program elsewhere = shell("true");
  elsewhere.folder = "/nonexistent/folder";
  auto r = run(elsewhere);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().step, RunFailure::Start);
}

TEST(Run, InputThatTheProgramStopsReadingEndsQuietly) {
  // Far more than a pipe holds; head leaves after one byte. The broken pipe
  // must neither kill this process nor stall the run.
  const std::string input(4 << 20, 'x');
  auto r = run(shell("head -c 3"), {.input = input});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->out, "xxx");
  EXPECT_EQ(r->exit_code, 0);
}

TEST(Run, TheLimitStopsTheWholeGroup) {
  const auto start = std::chrono::steady_clock::now();
  auto r = run(shell("sleep 30 & echo $!; sleep 30"), {.limit = 300ms});
  ASSERT_TRUE(r.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(r->timed_out);
  const pid_t helper = std::stoi(r->out);
  for (int i = 0; i < 1000 && !gone_or_zombie(helper); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(gone_or_zombie(helper));
}

TEST(Run, OutputHeldOpenAfterTheEndStandsAndItsHolderIsStopped) {
  // The background sleep keeps standard output open after the shell ends.
  auto r = run(shell("sleep 30 & echo $!"), {.limit = 60s});
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->timed_out);
  EXPECT_FALSE(r->outputs_ended);
  EXPECT_EQ(r->exit_code, 0);
  const pid_t helper = std::stoi(r->out);
  for (int i = 0; i < 1000 && !gone_or_zombie(helper); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(gone_or_zombie(helper));
}

TEST(Start, SignalsAtTheirDefaultsNothingBlockedAndAGroupOfItsOwn) {
  // This thread ignores SIGPIPE and blocks SIGUSR1; the child must not inherit either.
  struct sigaction ignore {
  }, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
  auto status = run(Program{.path = "/bin/cat", .args = {"/proc/self/status"}});
  auto own = run(Program{.path = "/bin/cat", .args = {"/proc/self/stat"}});
  auto shared = run(Program{.path = "/bin/cat", .args = {"/proc/self/stat"}, .own_group = false});
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);

  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(signal_mask(status->out, "SigBlk"), 0u) << status->out;
  // The C library's own real-time signals cannot be reset; every standard
  // signal (1 to 31) must be at its default.
  EXPECT_EQ(signal_mask(status->out, "SigIgn") & 0x7FFFFFFFu, 0u) << status->out;
  ASSERT_TRUE(own.has_value());
  const std::string own_pid = own->out.substr(0, own->out.find(' '));
  EXPECT_EQ(stat_fields(own->out).at(2), own_pid);
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(stat_fields(shared->out).at(2), std::to_string(getpgrp()));
}

// A descriptor of this process without the close-on-exec flag (as a library
// may leave one) still does not reach the child: it has its standard
// streams, whichever way each is given, and nothing else.
TEST(Start, TheChildGetsItsStandardStreamsOnly) {
  int leak[2];
  ASSERT_EQ(::pipe(leak), 0);
  // The shell's own descriptors, listed by a subshell (which has the folder
  // open, not the shell).
  const auto listed = run(shell("(cd /proc/$$/fd && echo *)"));
  auto inherited = shell("(cd /proc/$$/fd && echo *) >&2");
  inherited.in = Stream::Inherit;
  const auto listed_inherit = run(inherited);
  ::close(leak[0]);
  ::close(leak[1]);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->out, "0 1 2\n");
  ASSERT_TRUE(listed_inherit.has_value());
  EXPECT_EQ(listed_inherit->err, "0 1 2\n");
}

}  // namespace
}  // namespace orvo::os
