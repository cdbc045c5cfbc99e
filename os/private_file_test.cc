/*
 * Checks private writes, narrowing and the access-list text on real files in temporary folders.
 * After a write the tests look at the content, the mode and also the folder's list of names, since
 * a temporary file left behind would show only there. One test sets several writers against a
 * reader to show that a file is replaced as a whole. The naming and access-list rules are checked
 * with tables.
 */
#include "os/private_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "testing/process.h"

namespace orvo::os {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// Uses lstat so that a link would show its own mode rather than that of its target.
unsigned mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// Sorted because a folder is listed in no fixed order, while ElementsAre compares in order.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Sets the process umask for one scope.
struct ScopedUmask {
  // umask returns the old mask as it sets the new one. The mask belongs to the whole process, so
  // it holds for other threads too.
  explicit ScopedUmask(mode_t m) : old(umask(m)) {}
  ~ScopedUmask() { umask(old); }
  mode_t old;
};

TEST(OsPrivateFile, WriteCreatesFoldersAndAnOwnerOnlyFileWithNothingLeftOver) {
  TempDir t;
  ScopedUmask open_umask(0);  // the mode must not depend on the caller's umask
  const std::string path = t.file("cfg/orvo/session.json");
  // Neither cfg nor cfg/orvo exists yet, so this write has to make both.
  ASSERT_TRUE(write_private_file(path, "{\"a\": 1}"));
  EXPECT_EQ(read_file(path), "{\"a\": 1}");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(t.file("cfg/orvo")), 0700u);
  EXPECT_THAT(names_in(t.file("cfg/orvo")), ::testing::ElementsAre("session.json"));
}

TEST(OsPrivateFile, ReplacingMakesTheFilePrivateAndClearsTemporariesOfEndedWriters) {
  TempDir t;
  const std::string path = t.write("server", "old old old old\n");
  fs::permissions(path, fs::perms(0644));
  // Left by a writer that ended mid-write (no process has that id) and by
  // one that is still writing (this process); and the user's own files that
  // only look like ours (no marker of this program).
  const std::string live = "server.orvo~tmp~" + std::to_string(getpid()) + "-0123456789abcdef.tmp";
  // 99999999 is above the highest process id Linux can give out (4194304), so no live process can
  // own this mark.
  t.write("server.orvo~tmp~99999999-0123456789abcdef.tmp", "stale");
  t.write(live, "in progress");
  // The part after the dash is not 16 hex digits, so nothing can be said about an owner and the
  // file stays.
  t.write("server.orvo~tmp~99999999-notours.tmp", "other");
  t.write("server.99999999-0123456789abcdef.tmp", "the user's");
  ASSERT_TRUE(write_private_file(path, "new\n"));
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(mode_of(path), 0600u);
  // Only the stale file goes; the other three neighbours must outlive the write.
  EXPECT_THAT(names_in(t.path()), ::testing::UnorderedElementsAre(
                                      "server", live, "server.orvo~tmp~99999999-notours.tmp",
                                      "server.99999999-0123456789abcdef.tmp"));
}

TEST(OsPrivateFile, AFailedMoveKeepsTheTargetAndLeavesNoTemporary) {
  TempDir t;
  // A folder with content stands where the file should go: the move fails.
  t.write("session.json/keep", "kept");
  const auto r = write_private_file(t.file("session.json"), "new");
  ASSERT_FALSE(r);
  // The message has to name the target, so that a caller can tell which file failed.
  EXPECT_THAT(r.error().render(), ::testing::HasSubstr(t.file("session.json")));
  EXPECT_EQ(read_file(t.file("session.json/keep")), "kept");
  EXPECT_THAT(names_in(t.path()), ::testing::ElementsAre("session.json"));
}

TEST(OsPrivateFile, AFolderThatCannotBeMadeFailsTheWrite) {
  TempDir t;
  // A plain file stands where a folder is needed, so the path below it cannot be made.
  t.write("file", "");
  EXPECT_FALSE(write_private_file(t.file("file/sub/session.json"), "x"));
}

TEST(OsPrivateFile, ConcurrentWritersNeverShowAPartialFile) {
  TempDir t;
  const std::string path = t.file("memo.json");
  constexpr size_t kSize = 256 * 1024;
  constexpr int kWriters = 6;
  // The file is there before the reader starts, so a missing file cannot count as a bad read.
  ASSERT_TRUE(write_private_file(path, std::string(kSize, 'a')));
  std::atomic<bool> done{false};
  std::atomic<int> bad_reads{0}, reads{0}, failed_writes{0};
  std::thread reader([&] {
    while (!done) {
      const std::string got = read_file(path);
      ++reads;
      // Each version is 256 KiB of one repeated letter, so a cut file shows in the size and a mix
      // of two writers in a second letter.
      const bool whole = got.size() == kSize && got.find_first_not_of(got[0]) == std::string::npos;
      if (!whole) ++bad_reads;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // Six writers with 15 rounds each make 90 replacements of the same path.
      for (int i = 0; i < 15; ++i)
        if (!write_private_file(path, std::string(kSize, static_cast<char>('b' + w))))
          ++failed_writes;
    });
  }
  for (auto& th : writers) th.join();
  // Set only after the writers are joined, so the reader goes on for as long as one of them is at
  // work.
  done = true;
  reader.join();
  // Without at least one read, the zero bad reads below would prove nothing.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);
  EXPECT_EQ(failed_writes.load(), 0);
  EXPECT_THAT(names_in(t.path()), ::testing::ElementsAre("memo.json"));
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(OsPrivateFile, TemporaryNameReplacesTheExtension) {
  // Only the last extension of the last component is replaced: the dot in "/c.d" is left alone,
  // and the leading dot of ".hidden" does not start an extension.
  const std::pair<std::string, std::string> cases[] = {
      {"/c/session.json", "/c/session.U.tmp"},
      {"/c/device.key", "/c/device.U.tmp"},
      {"/c/server", "/c/server.U.tmp"},
      {"/c/.hidden", "/c/.hidden.U.tmp"},
      {"/c.d/server", "/c.d/server.U.tmp"},
      {"a.tar.gz", "a.tar.U.tmp"},
      {"plain", "plain.U.tmp"},
      // A long name is cut so that the temporary name stays short enough.
      {"/c/" + std::string(300, 'n'), "/c/" + std::string(200, 'n') + ".U.tmp"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(private_temp_path(in, "U"), out) << in;
  // The cut never splits a character.
  std::string hangul, kept;
  for (int i = 0; i < 100; ++i) hangul += "한";
  for (int i = 0; i < 66; ++i) kept += "한";
  // Each of these characters takes 3 bytes. "a" and 66 of them make 199 bytes; a 67th would end at
  // byte 202, past the 200 kept, so it is left out whole.
  EXPECT_EQ(private_temp_path("/c/a" + hangul, "U"), "/c/a" + kept + ".U.tmp");
}

TEST(OsPrivateFile, RestrictToOwnerNarrowsFilesAndFoldersAndRefusesLinks) {
  TempDir t;
  const std::string file = t.write("key", "k");
  fs::permissions(file, fs::perms(0664));
  ASSERT_TRUE(restrict_to_owner(file));
  EXPECT_EQ(mode_of(file), 0600u);

  fs::permissions(file, fs::perms(0244));  // the owner cannot even read it
  // Opening for reading fails with EACCES here, so the mode is changed by path instead. Run as
  // root the open succeeds, with the same result.
  ASSERT_TRUE(restrict_to_owner(file));
  EXPECT_EQ(mode_of(file), 0600u);

  fs::create_directory(t.file("dir"));
  fs::permissions(t.file("dir"), fs::perms(0755));
  ASSERT_TRUE(restrict_to_owner(t.file("dir")));
  // A folder keeps its execute bit, without which its owner could not enter it.
  EXPECT_EQ(mode_of(t.file("dir")), 0700u);

  const std::string shared = t.write("shared", "s");
  fs::permissions(shared, fs::perms(0644));
  fs::create_symlink(shared, t.file("link"));
  EXPECT_FALSE(restrict_to_owner(t.file("link")));
  // The refusal must come before any change: the link's target keeps its old mode.
  EXPECT_EQ(mode_of(shared), 0644u);

  const auto missing = restrict_to_owner(t.file("missing"));
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().render(), ::testing::HasSubstr(t.file("missing")));
}

TEST(OsPrivateFile, AccessListTextFollowsTheModeBits) {
  struct Case {
    unsigned mode;
    std::string dacl;
  };
  // In 0751 the owner's 7 gives FA, the group's 5 FRFX and the others' 1 FX. 0020 shows that an
  // owner without bits gets no entry, and 0 leaves the bare prefix.
  const Case cases[] = {
      {0600, "D:P(A;;FRFW;;;S-1-22-1-1000)"},
      {0700, "D:P(A;;FA;;;S-1-22-1-1000)"},
      {0640, "D:P(A;;FRFW;;;S-1-22-1-1000)(A;;FR;;;BU)"},
      {0604, "D:P(A;;FRFW;;;S-1-22-1-1000)(A;;FR;;;WD)"},
      {0751, "D:P(A;;FA;;;S-1-22-1-1000)(A;;FRFX;;;BU)(A;;FX;;;WD)"},
      {0020, "D:P(A;;FW;;;BU)"},
      {0, "D:P"},
  };
  for (const auto& c : cases) EXPECT_EQ(mode_dacl(c.mode, 1000), c.dacl) << std::oct << c.mode;

  EXPECT_EQ(owner_only_sddl("S-1-5-21-1-2-3-1001"), "D:P(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;FA;;;SY)");
}

TEST(OsPrivateFile, ReadingTheAccessOfRealFiles) {
  TempDir t;
  const std::string path = t.write("f", "x");
  const std::string uid = std::to_string(getuid());
  // One bit of either class is enough: 0602 has only write for others, and 0610 only execute for
  // the group.
  const std::pair<unsigned, bool> cases[] = {
      {0600, false}, {0400, false}, {0640, true}, {0602, true}, {0610, true}};
  for (const auto& [mode, others] : cases) {
    fs::permissions(path, fs::perms(mode));
    EXPECT_EQ(read_file_mode(path), mode);
    EXPECT_EQ(file_grants_others(path), others) << std::oct << mode;
  }
  fs::permissions(path, fs::perms(0600));
  EXPECT_EQ(read_file_dacl(path), "D:P(A;;FRFW;;;S-1-22-1-" + uid + ")");

  EXPECT_EQ(read_file_mode(t.file("missing")), std::nullopt);
  EXPECT_EQ(read_file_dacl(t.file("missing")), std::nullopt);
  // False here means that the mode could not be read, not that the file is private.
  EXPECT_FALSE(file_grants_others(t.file("missing")));
}

}  // namespace
}  // namespace orvo::os
