/*
 * Checks how single paths are read, hashed and compared, using real temporary folders with links,
 * pipes and permission bits. The first tests need nothing but a temporary directory. The later
 * ones build a small archive store, hang a hand-written record on a snapshot and put questions to
 * that snapshot. The work folder starts empty, so a test that compares it with the record writes
 * the files itself.
 */
#include "snapshot/local/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/sha256.h"
#include "snapshot/marks/store.h"
#include "testing/process.h"

namespace snapshot::local {
namespace {

using marks::Entry;
using marks::Why;
using testing_support::TempDir;

// The steps are tried in order and the first that fits wins. C7 D1 cannot be UTF-8, because D1 is
// no continuation byte, so the second case falls through to EUC-KR. In the last two cases both
// decoders refuse the bytes, and just the bad byte becomes U+FFFD while the 'a' or 'A' beside it
// survives.
TEST(DecodeText, Utf8ThenEucKrThenReplacement) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain \xED\x95\x9C", "plain \xED\x95\x9C"},      // UTF-8 as it is
      {"\xC7\xD1\xB1\xDB", "\xED\x95\x9C\xEA\xB8\x80"},  // EUC-KR for the two-syllable word
      {"a\xC7", "a\xEF\xBF\xBD"},                        // a lead byte cut off at the end
      {"\xFF\x41", "\xEF\xBF\xBD\x41"},                  // neither encoding
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text(c.bytes), c.text) << c.bytes;
}

TEST(HashFile, IsTheArchiveContentIdAndReportsAMissingFile) {
  TempDir dir;
  const std::string big(200'000, 'q');
  EXPECT_EQ(hash_file(dir.write("f", big)).value(), orvo::util::sha256_hex(big));
  EXPECT_FALSE(hash_file(dir.file("none")).has_value());
  // A link or a pipe put in a scanned file's place is neither followed nor read.
  ASSERT_EQ(symlink(dir.file("f").c_str(), dir.file("link").c_str()), 0);
  EXPECT_FALSE(hash_file(dir.file("link")).has_value());
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // here instead of failing it.
  auto pipe = hash_file(dir.file("pipe"));
  ASSERT_FALSE(pipe.has_value());
  EXPECT_EQ(pipe.error().render(), dir.file("pipe") + ": 일반 파일이 아님");
}

TEST(PrepareParents, CreatesMissingFoldersButNeverPassesALink) {
  TempDir dir;
  const std::string root = dir.path();
  EXPECT_EQ(prepare_parents(root, "a/b/c.txt").value(), true);
  EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b"));
  // Only the folders above the last component are made; the file itself is left to the caller.
  EXPECT_FALSE(std::filesystem::exists(root + "/a/b/c.txt"));

  std::filesystem::create_directories(root + "/elsewhere");
  ASSERT_EQ(symlink((root + "/elsewhere").c_str(), (root + "/j").c_str()), 0);
  // The link is the first component. Following it would create "b" inside "elsewhere", outside the
  // path that was asked for, which the next line rules out.
  EXPECT_EQ(prepare_parents(root, "j/b/c.txt").value(), false);
  EXPECT_FALSE(std::filesystem::exists(root + "/elsewhere/b"));
  dir.write("file", "x");
  EXPECT_EQ(prepare_parents(root, "file/x").value(), false);
  // A name with no folder above it has nothing to create or refuse, so the answer is true.
  EXPECT_EQ(prepare_parents(root, "top.txt").value(), true);
}

TEST(ClearReadOnly, GivesTheOwnerWriteOnRegularFilesOnly) {
  TempDir dir;
  const std::string f = dir.write("ro", "x");
  chmod(f.c_str(), 0444);
  clear_read_only(f);
  struct stat st {};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  // 0444 plus the owner's write bit 0200 gives 0644; group and others gain nothing.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// An archive record with a few kinds of entries, and its work folder.
struct ArchiveRecord {
  // Must stay the first member: the initializers of `work` and `store` call dir.path(), and
  // members are initialized in declaration order.
  TempDir dir;
  std::string work = dir.path() + "/work";
  std::string store = dir.path() + "/store";
  Snapshot snap;

  ArchiveRecord() {
    std::filesystem::create_directories(work);
    // The two sizes sit on either side of the read-back limit: 2,097,152 bytes is still read,
    // 2,097,153 is not.
    const std::string at_limit(kReadBackBytes, 'a');
    const std::string over(kReadBackBytes + 1, 'b');
    // The sources are written under "src", beside the work folder and not in it, so storing blobs
    // leaves the work folder empty.
    const auto small = marks::store_blob(store, dir.write("src/small", "hello"), UINT64_MAX);
    const auto limit = marks::store_blob(store, dir.write("src/limit", at_limit), UINT64_MAX);
    const auto big = marks::store_blob(store, dir.write("src/over", over), UINT64_MAX);
    snap.archive = store;
    snap.worktree = work;
    auto root = std::make_shared<marks::FlatSnapshot>();
    root->worktree = work;
    // "gone" names a hash for which no blob was stored, standing for content that has been pruned.
    // "d" and "d/x" have no entries of their own; they exist only through the key "d/x/y.txt".
    root->entries = {
        {"a.txt", Entry::file(small->hash, 5, 1, marks::kModeWritable)},
        {"limit", Entry::file(limit->hash, at_limit.size(), 1, marks::kModeWritable)},
        {"over", Entry::file(big->hash, over.size(), 1, marks::kModeWritable)},
        {"gone", Entry::file(std::string(64, 'e'), 3, 1, marks::kModeWritable)},
        {"ln", Entry::link("a.txt")},
        {"d/x/y.txt", Entry::file(small->hash, 5, 1, marks::kModeWritable)},
        {"empty", Entry::dir()},
        {"key.pem", Entry::skip(Why::Secret, 3, 1)},
        {"node_modules", Entry::opaque(Why::Folder)},
    };
    snap.root = std::move(root);
  }
};

TEST(StoredState, AnswersFromTheArchiveRecordsEntries) {
  ArchiveRecord r;
  const std::string small_id = r.snap.root->entries.at("a.txt").hash;
  const struct {
    std::string path;
    PathState state;
  } cases[] = {
      {"a.txt", PathState::file(small_id)},
      {"ln", PathState::link("a.txt")},
      {"empty", PathState::folder()},
      {"d", PathState::folder()},
      {"d/x", PathState::folder()},
      {"key.pem", PathState::not_kept(Why::Secret)},
      {"node_modules/pkg/i.js", PathState::not_kept(Why::Folder)},
      {"nothing", PathState::absent()},
      {"d/x/y.tx", PathState::absent()},
  };
  // "d" and "d/x" are folders because a key lies below them, and a path inside "node_modules"
  // takes the reason of that opaque folder. "d/x/y.tx" is a string prefix of a key but not a
  // folder above it, so it must be absent.
  for (const auto& c : cases) {
    EXPECT_EQ(stored_state(r.snap, c.path, false).value(), c.state) << c.path;
  }
}

TEST(CurrentState, ReadsTheWorkFolderAsTheArchiveWould) {
  ArchiveRecord r;
  const std::string small_id = r.snap.root->entries.at("a.txt").hash;
  r.dir.write("work/a.txt", "hello");
  std::filesystem::create_directories(r.work + "/d");
  ASSERT_EQ(symlink("d", (r.work + "/ln").c_str()), 0);
  EXPECT_EQ(current_state(r.snap, "a.txt"), PathState::file(small_id));
  // The same bytes must give the same id from either side, otherwise an unchanged file would look
  // changed.
  EXPECT_EQ(current_state(r.snap, "a.txt"), stored_state(r.snap, "a.txt", false).value());
  EXPECT_EQ(current_state(r.snap, "ln"), PathState::link("d"));  // never a folder
  EXPECT_EQ(current_state(r.snap, "d"), PathState::folder());
  EXPECT_EQ(current_state(r.snap, "missing"), PathState::absent());
  // A FIFO is never opened: a read would wait for a writer.
  ASSERT_EQ(mkfifo((r.work + "/pipe").c_str(), 0600), 0);
  EXPECT_EQ(current_state(r.snap, "pipe"), PathState::not_kept(marks::Why::Unreadable));
}

TEST(ReadArchivedFile, ReadsSmallBlobsAndLinksOnly) {
  ArchiveRecord r;
  EXPECT_EQ(read_archived_file(r.snap, "a.txt").value(), "hello");
  EXPECT_EQ(read_archived_file(r.snap, "ln").value(), "a.txt");
  EXPECT_EQ(read_archived_file(r.snap, "limit").value()->size(), kReadBackBytes);
  // Content that is too large, a folder and an unknown path all give an empty optional. Only a
  // blob that should be there and is not, as for "gone" below, is an error.
  EXPECT_EQ(read_archived_file(r.snap, "over").value(), std::nullopt);
  EXPECT_EQ(read_archived_file(r.snap, "empty").value(), std::nullopt);
  EXPECT_EQ(read_archived_file(r.snap, "none").value(), std::nullopt);
  const auto gone = read_archived_file(r.snap, "gone");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message(), kFileGone);

  Snapshot bare;  // a bare tree id has no archive
  bare.root = r.snap.root;
  EXPECT_EQ(read_archived_file(bare, "a.txt").value(), std::nullopt);
}

}  // namespace
}  // namespace snapshot::local
