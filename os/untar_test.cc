/*
 * Runs untar on archives that the system's tar packs in a temporary folder, and on small shell
 * scripts that take the place of tar. A test writes its files into a TempDir, packs them with
 * make_archive and unpacks them into a folder that does not exist yet. It then reads the result
 * back with tree_of and read_file, or compares the rendered error. The last test needs no archive
 * and feeds first_said_line directly.
 */
#include "os/untar.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "os/program.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// A gzip tar archive made by the system's tar with the arguments after
// "-czf ARCHIVE".
std::string make_archive(const TempDir& dir, const std::string& name,
                         const std::vector<std::string>& args) {
  // The arguments keep their order behind the archive path, which matters because tar applies each
  // -C to the names that follow it.
  std::vector<std::string> all{"-czf", dir.file(name)};
  all.insert(all.end(), args.begin(), args.end());
  auto run = os::run(Program{.path = "tar", .args = all});
  EXPECT_TRUE(run && run->exit_code == 0) << (run ? run->err : "tar did not start");
  return dir.file(name);
}

std::vector<std::string> tree_of(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code overloads turn a missing folder into an empty list instead of an exception, so
  // a refusal that never made the folder can be compared with an empty tree.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    out.push_back(fs::relative(it->path(), folder).string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Untar, WhatItMakesBelongsToThisUserWithoutSpecialBits) {
  TempDir dir;
  dir.write_program("src/bin/tool", "#!/bin/sh\n");
  dir.write("src/data", "12345");
  // Recorded for another owner, set-id and sticky, as a hostile archive may.
  const std::string archive = make_archive(
      dir, "a.tar.gz",
      {"--owner=1234", "--group=1234", "--mode=u+s,g+s,o+t", "-C", dir.file("src"), "."});
  // The limit is met exactly: the script holds 10 bytes and data holds 5, and 15 must still pass.
  ASSERT_TRUE(untar({.archive = archive, .folder = dir.file("out"), .max_bytes = 15}).has_value());
  EXPECT_EQ(tree_of(dir.file("out")), (std::vector<std::string>{"bin", "bin/tool", "data"}));
  EXPECT_EQ(read_file(dir.file("out/data")), "12345");
  for (const char* name : {"bin", "bin/tool", "data"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file(std::string("out/") + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid()) << name;
    // 07000 masks set-user-id, set-group-id and sticky together.
    EXPECT_EQ(st.st_mode & 07000, 0u) << name;
  }
  EXPECT_NE(::access(dir.file("out/bin/tool").c_str(), X_OK), -1) << "the execute bits stay";
}

TEST(Untar, RefusesSpecialMembersAndTooManyBytesBeforeWritingAnything) {
  TempDir dir;
  dir.write("src/chrome", "0123456789");
  ASSERT_EQ(::mkfifo(dir.file("src/pipe").c_str(), 0600), 0);
  // The null device of this computer, stored as a device member.
  const std::string device =
      make_archive(dir, "device.tar.gz", {"-C", dir.file("src"), "chrome", "-C", "/", "dev/null"});
  // The regular file comes before the special member, so unpacking member by member would leave
  // chrome behind; the empty tree below shows that the whole list is judged first.
  const std::string pipe =
      make_archive(dir, "pipe.tar.gz", {"-C", dir.file("src"), "chrome", "pipe"});
  const std::string plain = make_archive(dir, "plain.tar.gz", {"-C", dir.file("src"), "chrome"});
  const std::string refused =
      "받은 묶음에 보통 파일, 폴더, 링크가 아닌 항목이 있어 풀지 않았습니다";
  // 100 bytes is far above the 10 that chrome holds, so the first two cases can only be refused
  // for their special member.
  const struct {
    std::string archive;
    uint64_t max_bytes;
    std::string error;
  } cases[] = {
      {device, 100, refused},
      {pipe, 100, refused},
      {plain, 9, "받은 묶음을 풀면 10 바이트로 너무 큽니다(9 바이트까지)"},
  };
  for (const auto& c : cases) {
    const std::string out = dir.file("out-" + fs::path(c.archive).filename().string());
    auto r = untar({.archive = c.archive, .folder = out, .max_bytes = c.max_bytes});
    ASSERT_FALSE(r.has_value()) << c.archive;
    EXPECT_EQ(r.error().render(), c.error);
    EXPECT_EQ(tree_of(out), std::vector<std::string>{}) << c.archive;
  }
  // The archive refused at 9 bytes passes at 10: the limit itself is allowed.
  EXPECT_TRUE(untar({.archive = plain, .folder = dir.file("fits"), .max_bytes = 10}).has_value());
  EXPECT_EQ(read_file(dir.file("fits/chrome")), "0123456789");
}

TEST(Untar, TarsComplaintIsTheReason) {
  TempDir dir;
  dir.write("src/a", "a");
  const std::string plain = make_archive(dir, "a.tar.gz", {"-C", dir.file("src"), "a"});
  // Only a fragment of each reason is compared, because the full wording belongs to tar, gzip or
  // the system.
  const struct {
    UntarJob job;
    std::string error_start;
    std::string names;
  } cases[] = {
      // gzip's complaint follows an empty line.
      {{.archive = dir.write("text.tar.gz", "no archive"), .folder = dir.file("o1")},
       "받은 묶음을 풀지 못했습니다: ",
       "gzip"},
      {{.archive = plain, .folder = dir.file("o2"), .members = {"missing"}, .max_bytes = 10},
       "받은 묶음을 풀지 못했습니다: ",
       "missing"},
      {{.program = dir.file("no-tar"), .archive = plain, .folder = dir.file("o3")},
       "압축을 풀 tar 를 실행하지 못했습니다: ",
       std::strerror(ENOENT)},
      // A tar that ends without a word: what ended it.
      {{.program = dir.write_program("killed-tar", "#!/bin/sh\nkill -XFSZ $$\n"),
        .archive = plain,
        .folder = dir.file("o4")},
       "받은 묶음을 풀지 못했습니다: ",
       ::strsignal(SIGXFSZ)},
      {{.program = dir.write_program("silent-tar", "#!/bin/sh\nexit 3\n"),
        .archive = plain,
        .folder = dir.file("o5")},
       "받은 묶음을 풀지 못했습니다: ",
       "종료 코드 3"},
  };
  for (const auto& c : cases) {
    auto r = untar(c.job);
    ASSERT_FALSE(r.has_value()) << c.names;
    const std::string text = r.error().render();
    EXPECT_THAT(text, ::testing::StartsWith(c.error_start));
    // The search starts behind the fixed opening, so the opening itself cannot satisfy it.
    EXPECT_THAT(text.substr(c.error_start.size()), ::testing::HasSubstr(c.names));
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

TEST(Untar, FirstSaidLineSkipsBlankLines) {
  // A line of blanks and a carriage return counts as blank, and the carriage return that ends the
  // chosen line is dropped.
  EXPECT_EQ(first_said_line("\n  \r\ngzip: stdin: not in gzip format\r\ntar: more\n"),
            "gzip: stdin: not in gzip format");
  EXPECT_EQ(first_said_line("\n\n"), "");
  // A byte that is not UTF-8 becomes U+FFFD, whose three bytes are EF BF BD.
  EXPECT_EQ(first_said_line("bad \xff byte"), "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace orvo::os
