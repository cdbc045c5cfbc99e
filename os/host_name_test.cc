/*
 * Checks the order in which host_name() falls back: variables, then the hostname program, then the
 * fixed name. Each test sets all three variables through names(), so the machine's own environment
 * cannot decide the result. The last test also replaces PATH, so that a script or nothing at all
 * answers as hostname.
 */
#include "os/host_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "os/test_env.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using testing_support::TempDir;

ScopedEnv::Values names(std::optional<std::string> own, std::optional<std::string> computer,
                        std::optional<std::string> host) {
  return {{"ORVO_HOST_NAME", own}, {"COMPUTERNAME", computer}, {"HOSTNAME", host}};
}

TEST(OsHostName, FirstUsableVariableTrimmed) {
  struct Case {
    ScopedEnv::Values env;
    std::string name;
  };
  // In the last case the byte 0xff cannot occur in UTF-8 and the second value must trim to
  // nothing, so the third one wins.
  const Case cases[] = {
      {names("  build box \t", "pc", "h"), "build box"},
      {names("   ", "pc", "h"), "pc"},
      {names(std::nullopt, "", "h"), "h"},
      {names("bad\xff", "\xe3\x80\x80", " \xed\x95\x9c\xea\xb8\x80 "), "\xed\x95\x9c\xea\xb8\x80"},
  };
  for (const auto& c : cases) {
    ScopedEnv env(c.env);
    EXPECT_EQ(host_name(), c.name);
  }
}

TEST(OsHostName, WithoutVariablesTheHostnameProgramAnswers) {
  char buf[256] = {};
  // Passing one byte less than the buffer keeps the final zero, so buf stays terminated even for a
  // cut name.
  ASSERT_EQ(gethostname(buf, sizeof buf - 1), 0);
  ScopedEnv env(names(std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(host_name(), buf);
}

TEST(OsHostName, AProgramThatFailsOrPrintsNothingGivesTheFixedName) {
  TempDir t;
  struct Case {
    std::string body;
    std::string name;
  };
  const Case cases[] = {
      {"echo '  named-by-program  '", "named-by-program"},
      {"echo '   '", "this-computer"},
      {"echo ignored; exit 1", "this-computer"},
  };
  for (const auto& c : cases) {
    const std::string p = t.write("bin/hostname", "#!/bin/sh\n" + c.body + "\n");
    fs::permissions(p, fs::perms(0755));
    ScopedEnv env(names(std::nullopt, std::nullopt, std::nullopt));
    // The script still runs with this PATH: its interpreter is an absolute path and echo is built
    // into the shell.
    ScopedEnv path({{"PATH", t.file("bin")}});
    EXPECT_EQ(host_name(), c.name) << c.body;
  }
  ScopedEnv env(names(std::nullopt, std::nullopt, std::nullopt));
  // Nothing was written under this folder, so no hostname program can be found.
  ScopedEnv path({{"PATH", t.file("empty")}});
  EXPECT_EQ(host_name(), "this-computer");
}

}  // namespace
}  // namespace orvo::os
