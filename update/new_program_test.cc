#include "update/new_program.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "testing/ordinary_user.h"
#include "testing/process.h"
#include "testing/refusals.h"
#include "testing/scoped_env.h"

namespace orvo::update {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const std::string kNotAProgram = "받은 파일이 이 컴퓨터에서 실행할 수 있는 프로그램이 아닙니다: ";
const std::string kDoesNotStart = "받은 프로그램이 제대로 실행되지 않습니다: ";

// The first bytes of a 64-bit little-endian ELF executable for `machine`,
// and nothing after them that could run.
std::string elf_header(uint16_t machine) {
  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_ident[EI_VERSION] = EV_CURRENT;
  h.e_type = ET_DYN;
  h.e_machine = machine;
  h.e_version = EV_CURRENT;
  h.e_ehsize = sizeof h;
  return std::string(reinterpret_cast<const char*>(&h), sizeof h) + std::string(4096, '\0');
}

#if defined(__x86_64__)
constexpr uint16_t kThisMachine = EM_X86_64, kOtherMachine = EM_AARCH64;
#else
constexpr uint16_t kThisMachine = EM_AARCH64, kOtherMachine = EM_X86_64;
#endif

// The stand-in release with a last line that tells it how to misbehave
// (testing/release_stand_in_main.cc).
std::string hostile_release(const TempDir& dir, const std::string& name, const std::string& what) {
  return dir.write_program("bin/" + name,
                           testing_support::read_file(testing_support::release_stand_in_path()) +
                               "\norvo-stand-in " + what + "\n");
}

// The id a daemon wrote, or 0 while it has written none.
pid_t daemon_pid(const std::string& pid_file) {
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  return pid;
}

// Whether that process still runs the program at `path`; a number taken
// by a later process does not count. One that does is stopped here, so that
// a failed test leaves nothing behind.
bool still_runs(pid_t pid, const std::string& path) {
  std::error_code ec;
  const bool same =
      pid > 0 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == path;
  if (same) ::kill(pid, SIGKILL);
  return same;
}

std::string copy_of(const TempDir& dir, const std::string& from, const std::string& name) {
  fs::create_directories(dir.file("bin"));
  fs::copy_file(from, dir.file("bin/" + name));
  return dir.file("bin/" + name);
}

TEST(NewProgram, OnlyAnOrvoBuiltForThisComputerPasses) {
  TempDir dir;
  const struct {
    std::string path;
    std::string error;  // empty: passes
  } cases[] = {
      {dir.write_program("empty", ""), kNotAProgram + "ELF 실행 파일이 아닙니다"},
      {dir.write_program("zeros", std::string(65536, '\0')),
       kNotAProgram + "ELF 실행 파일이 아닙니다"},
      {dir.write_program("script", "#!/bin/sh\necho orvo 9.9.9\n"),
       kNotAProgram + "ELF 실행 파일이 아닙니다"},
      {dir.write_program("other-cpu", elf_header(kOtherMachine)),
       kNotAProgram + "다른 종류의 CPU 용입니다"},
      // The right header over nothing that runs: the system refuses to start it.
      {dir.write_program("header-only", elf_header(kThisMachine)),
       kDoesNotStart + std::strerror(ENOEXEC)},
      // Programs of this computer that are not orvo.
      {copy_of(dir, "/bin/false", "false"), kDoesNotStart + "종료 코드 1"},
      {copy_of(dir, "/bin/true", "true"), kDoesNotStart + "버전을 알리지 않았습니다"},
      {copy_of(dir, testing_support::release_stand_in_path(), "orvo"), ""},
  };
  for (const auto& c : cases) {
    const auto r = check_new_program(c.path);
    EXPECT_EQ(r ? "" : r.error().render(), c.error) << c.path;
  }
}

TEST(NewProgram, SizeAboveWhatAReleaseMayBeIsRefusedUnread) {
  TempDir dir;
  const std::string big = dir.write_program("big", elf_header(kThisMachine));
  // Sparse: the size is what counts, not the bytes on the disk.
  fs::resize_file(big, 209715201);
  const auto r = check_program_file(big);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(),
            "받은 실행 파일의 크기(209715201 바이트)가 받을 수 있는 범위 밖입니다");
  fs::resize_file(big, 209715200);
  EXPECT_TRUE(check_program_file(big).has_value());

  fs::create_directory(dir.file("folder"));
  fs::create_symlink(testing_support::release_stand_in_path(), dir.file("link"));
  for (const char* name : {"folder", "link"})
    EXPECT_FALSE(check_program_file(dir.file(name)).has_value()) << name;
}

TEST(NewProgram, AProgramThatDoesNotEndIsStoppedAtTheLimit) {
  TempDir dir;
  // Ends only when it is stopped: a check that waited for its end would
  // never return.
  const std::string hangs = dir.write_program("hangs", "#!/bin/sh\nexec sleep 600\n");
  const auto r = check_program_starts(hangs, std::chrono::milliseconds(200));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), kDoesNotStart + "1초 안에 끝나지 않았습니다");
}

TEST(NewProgram, WhatTheCheckStartedIsStoppedBeforeItDecides) {
  TempDir dir;
  const struct {
    std::string what;
    std::string error;  // empty: passes
  } cases[] = {
      {"", ""},
      {"garbage", kDoesNotStart + "종료 코드 1"},
  };
  for (const auto& c : cases) {
    const std::string pid_file = dir.file(c.what + "daemon.pid");
    const std::string release =
        hostile_release(dir, c.what + "orvo", "daemon=" + pid_file + " " + c.what);
    const auto r = check_program_starts(release);
    EXPECT_EQ(r ? "" : r.error().render(), c.error) << c.what;
    const pid_t daemon = daemon_pid(pid_file);
    ASSERT_NE(daemon, 0) << c.what;
    EXPECT_FALSE(still_runs(daemon, release)) << c.what;
  }
}

TEST(NewProgram, AHangIsCutWithWhatItStarted) {
  TempDir dir;
  // Hangs at once, or first stops the process that keeps it.
  for (const std::string what : {"hang", "stop-keeper hang"}) {
    const std::string name = std::to_string(what.size());
    const std::string pid_file = dir.file(name + ".pid");
    const std::string release =
        hostile_release(dir, name + "orvo", "daemon=" + pid_file + " " + what);
    // The limit grows until the daemon was up before it passed.
    for (auto limit = std::chrono::milliseconds(250);; limit *= 2) {
      const auto r = check_program_starts(release, limit);
      ASSERT_FALSE(r.has_value()) << what;
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
      EXPECT_EQ(r.error().render(),
                kDoesNotStart + std::to_string(seconds) + "초 안에 끝나지 않았습니다")
          << what;
      const pid_t daemon = daemon_pid(pid_file);
      if (daemon == 0) continue;
      EXPECT_FALSE(still_runs(daemon, release)) << what;
      break;
    }
  }
}

TEST(NewProgram, AReleaseThatKillsWhatKeepsItLeavesNothingRunning) {
  TempDir dir;
  const std::string pid_file = dir.file("daemon.pid");
  const std::string release = hostile_release(dir, "orvo", "daemon=" + pid_file + " kill-keeper");
  const auto r = check_program_starts(release);
  // The kill does not reach: the answer stands.
  EXPECT_TRUE(r.has_value()) << r.error().render();
  const pid_t daemon = daemon_pid(pid_file);
  ASSERT_NE(daemon, 0);
  EXPECT_FALSE(still_runs(daemon, release));
}

// Where no namespace can be had, the release runs under the filter that
// keeps its hands off every other process: a release that answers passes,
// one that reaches for its keeper changes nothing, and what it started is
// stopped all the same.
TEST(NewProgram, WhereNoNamespaceCanBeHadTheReleaseIsCheckedUnderTheFilter) {
  TempDir dir;
  for (const std::string what : {"", "kill-keeper", "stop-keeper"}) {
    const std::string pid_file = dir.file(what + "daemon.pid");
    const std::string release =
        hostile_release(dir, what + "orvo", "daemon=" + pid_file + " " + what);
    const std::string said = testing_support::in_child([&] {
      if (std::string refused = testing_support::refuse_namespaces(); !refused.empty())
        return refused;
      const auto r = check_program_starts(release);
      return r ? std::string("passed") : r.error().render();
    });
    EXPECT_EQ(said, "passed") << what;
    const pid_t daemon = daemon_pid(pid_file);
    ASSERT_NE(daemon, 0) << what;
    EXPECT_FALSE(still_runs(daemon, release)) << what;
  }
}

TEST(NewProgram, WhereNothingKeepsTheCheckApartItIsNotRun) {
  TempDir dir;
  const std::string probe = dir.file("probe.txt");
  const std::string release = hostile_release(dir, "orvo", "probe=" + probe);
  // Neither namespaces nor a filter of its own, as under a strict
  // container's filter.
  const std::string said = testing_support::in_child([&] {
    if (std::string refused = testing_support::refuse_namespaces(true); !refused.empty())
      return refused;
    const auto r = check_program_starts(release);
    return r ? std::string("passed") : r.error().render();
  });
  EXPECT_EQ(said,
            "받은 프로그램을 확인하지 못했습니다: 이 컴퓨터에서는 받은 프로그램을 다른 프로세스와 "
            "터미널에 손대지 못하게 떼어 놓고 실행할 수 없어 실행하지 않았습니다: " +
                std::string(std::strerror(EPERM)));
  EXPECT_FALSE(fs::exists(probe));
}

TEST(NewProgram, TheCheckGivesTheProgramNothingOfOurs) {
  TempDir dir;
  testing_support::ScopedEnv secrets{{{"ORVO_TEST_TOKEN", "hunter2"},
                                      {"SSH_AUTH_SOCK", "/tmp/agent.sock"},
                                      {"ORVO_CONFIG_DIR", dir.file("config")}}};
  // A descriptor of ours that is not even close-on-exec.
  const int ours = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(ours, 3);
  const std::string probe = dir.file("probe.txt");
  const auto r = check_program_starts(hostile_release(dir, "orvo", "probe=" + probe));
  ::close(ours);
  ASSERT_TRUE(r.has_value()) << r.error().render();

  std::vector<std::string> env, fds;
  std::map<std::string, std::string> limits;
  std::ifstream in(probe);
  for (std::string kind, value; in >> kind >> value;) {
    if (kind == "env")
      env.push_back(value);
    else if (kind == "fd")
      fds.push_back(value);
    else
      limits[kind] = value;
  }
  EXPECT_EQ(env, std::vector<std::string>{"PATH=/usr/bin:/bin"});
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  ASSERT_EQ(limits.size(), 2u);
  for (const auto& [name, value] : limits) EXPECT_NE(value, "unlimited") << name;
}

}  // namespace
}  // namespace orvo::update
