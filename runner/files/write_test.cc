/*
 * Calls write_file on a temporary work folder, then checks both the reply and the bytes left on
 * disk. Most tests first put an old file in place, because its line ends, encoding, mode and size
 * decide how new content is saved or why it is refused. Refusals are checked together with the old
 * bytes, which must remain. Two tests use threads or a folder swapped during the writes, to cover
 * what a single quiet call can't show.
 */
#include "runner/files/write.h"
#include "testing/ordinary_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "base/sha256.h"
#include "runner/files/test_folder.h"

namespace orvo::files {
namespace {

namespace wire = remote::wire;

// "한글" and "국어" in EUC-KR.
const std::string kEucHangul = "\xc7\xd1\xb1\xdb";
const std::string kEucGugeo = "\xb1\xb9\xbe\xee";
// Neither UTF-8 nor EUC-KR.
const std::string kBytes("\xff\xfe\x00\x01", 4);

// Returns the raw reply, so a test chooses whether to unwrap it as a success with reply_as or as
// an error with err_of.
wire::Reply write(const TestFolder& f, const std::string& path, std::string content,
                  bool append = false) {
  return write_file(f.paths, {path, std::move(content), append});
}

// A folder swapped back and forth for a link to a folder outside while
// writes run: the check passes on the real folder, the write must not then
// land behind the link. Nothing outside is written or left.
TEST(WriteFile, AFolderSwappedForALinkNeverTakesTheWriteOutside) {
  TestFolder f;
  testing_support::TempDir outside;
  outside.write("f.txt", "untouched");
  f.write("sub/f.txt", "inside");
  {
    // The swapper lives in this block alone, so the checks below run after it is destroyed.
    FolderSwapper swapping(f, "sub", outside.path());
    // The replies are dropped because a write that meets the link may be refused; what counts is
    // where the bytes land.
    for (int i = 0; i < 1000; ++i) write(f, "sub/f.txt", "written " + std::to_string(i));
  }
  EXPECT_EQ(testing_support::read_file(outside.file("f.txt")), "untouched");
  // Counts what is in the outside folder: f.txt is the one entry it began with, so a temporary
  // file left there would make it two.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(outside.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  reply_as<wire::reply::Wrote>(write(f, "sub/f.txt", "last"));
  EXPECT_EQ(testing_support::read_file(f.dir.file("sub/f.txt")), "last");
}

TEST(WriteFile, ContentLimitComesFirst) {
  TestFolder f;
  // Content of exactly the limit is accepted and one more byte is refused. The second path lies
  // outside the work folder and would be refused for that too, so getting the size message proves
  // that the size is checked first.
  const std::string limit(kWriteContentLimit, 'a');
  EXPECT_EQ(reply_as<wire::reply::Wrote>(write(f, "big", limit)).bytes, kWriteContentLimit);
  const auto e = err_of(write(f, "/outside", limit + "a"));
  EXPECT_EQ(e.code, wire::ErrCode::Other);
  EXPECT_EQ(e.message, "내용이 너무 큽니다(4MB 상한)");
}

TEST(WriteFile, CreatesAndOverwrites) {
  TestFolder f;
  // Two lines although the last has no line end. "x\ny\n" below also counts as two, so a final
  // line end doesn't open a third line.
  auto w = reply_as<wire::reply::Wrote>(write(f, "src/new/a.txt", "one\ntwo"));
  EXPECT_EQ(w.path, f.shown("src/new/a.txt"));
  EXPECT_TRUE(w.created);
  EXPECT_EQ(w.how, "");
  EXPECT_EQ(w.before, std::nullopt);
  EXPECT_EQ(w.count, 0u);
  EXPECT_EQ(w.lines, 2u);
  EXPECT_EQ(w.sha256, orvo::util::sha256_hex("one\ntwo"));

  f.write("three", "a\nb\nc\n");
  w = reply_as<wire::reply::Wrote>(write(f, "three", "x\ny\n"));
  EXPECT_FALSE(w.created);
  EXPECT_EQ(w.lines, 2u);
  // The line count of the replaced file, "a\nb\nc\n"; a newly created file has none.
  EXPECT_EQ(w.before, 3u);
  EXPECT_EQ(testing_support::read_file(f.dir.file("three")), "x\ny\n");

  w = reply_as<wire::reply::Wrote>(write(f, "empty", ""));
  EXPECT_EQ(w.lines, 0u);
  EXPECT_EQ(w.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(WriteFile, KeepsLineEndsAndEncoding) {
  TestFolder f;
  // Lines are counted before the line ends change.
  struct Case {
    const char* name;
    // The old file decides the form of the new one. Where CRLF prevails, "a\nb\n" (4 bytes) is
    // saved as "a\r\nb\r\n" (6 bytes), unless the content already holds a CR. Two CRLF against two
    // bare LF is a tie and changes nothing, and a .sh name in either case keeps LF. Old bytes in
    // neither encoding are replaced by plain UTF-8.
    std::string old_bytes, content, want;
    uint64_t lines = 2;
  } cases[] = {
      {"crlf.txt", "x\r\ny\r\n", "a\nb\n", "a\r\nb\r\n"},
      {"crlf_with_cr.txt", "x\r\ny\r\n", "a\r\nb\n", "a\r\nb\n"},
      {"run.SH", "x\r\ny\r\n", "a\nb\n", "a\nb\n"},
      {"tie.txt", "x\r\ny\nz\r\nw\n", "a\nb\n", "a\nb\n"},
      {"empty.txt", "", "a\nb\n", "a\nb\n"},
      {"euc.txt", kEucHangul + "\r\n", "국어\n", kEucGugeo + "\r\n", 1},
      {"bytes.bin", kBytes, "plain 한\n", "plain 한\n", 1},
  };
  for (const Case& c : cases) {
    f.write(c.name, c.old_bytes);
    const auto w = reply_as<wire::reply::Wrote>(write(f, c.name, c.content));
    EXPECT_EQ(testing_support::read_file(f.dir.file(c.name)), c.want) << c.name;
    // Size and hash describe the bytes as saved, after line ends and encoding are converted, not
    // the content that was sent.
    EXPECT_EQ(w.bytes, c.want.size()) << c.name;
    EXPECT_EQ(w.sha256, orvo::util::sha256_hex(c.want)) << c.name;
    EXPECT_EQ(w.lines, c.lines) << c.name;
  }
  // A character EUC-KR lacks leaves the file as it was.
  const auto e = err_of(write(f, "euc.txt", "국어 😀\n"));
  EXPECT_EQ(e.message,
            "이 파일은 EUC-KR 인데 EUC-KR 에 없는 글자가 있어 저장하지 않았습니다. 그 글자를 빼고 "
            "다시 쓰세요");
  // The table above already rewrote this file, so the bytes to be kept are those of that write.
  EXPECT_EQ(testing_support::read_file(f.dir.file("euc.txt")), kEucGugeo + "\r\n");
}

TEST(WriteFile, Appends) {
  TestFolder f;
  struct Case {
    const char* name;
    // A line end is put between old and new text when the old text lacks one: "a\nb" plus "z"
    // gives "a\nb\nz". Text that ends in one, or an empty file, gets nothing extra.
    std::string old_bytes, content, want;
  } cases[] = {
      {"joined", "a\nb", "z", "a\nb\nz"},
      {"ended", "a\n", "z", "a\nz"},
      {"empty", "", "z", "z"},
      // The old text holds CR: the content keeps its own ends.
      {"crlf", "x\r\ny", "z\n", "x\r\ny\nz\n"},
      {"euc", kEucHangul, "국어", kEucHangul + "\n" + kEucGugeo},
  };
  for (const Case& c : cases) {
    f.write(c.name, c.old_bytes);
    const auto w = reply_as<wire::reply::Wrote>(write(f, c.name, c.content, true));
    EXPECT_EQ(testing_support::read_file(f.dir.file(c.name)), c.want) << c.name;
    EXPECT_EQ(w.how, "append") << c.name;
    EXPECT_FALSE(w.created) << c.name;
    EXPECT_EQ(w.before, std::nullopt) << c.name;
  }
  // Appending to a missing file is reported as a plain creation, with an empty how.
  auto w = reply_as<wire::reply::Wrote>(write(f, "missing", "z", true));
  EXPECT_TRUE(w.created);
  EXPECT_EQ(w.how, "");
  EXPECT_EQ(testing_support::read_file(f.dir.file("missing")), "z");
}

TEST(WriteFile, AppendRefusals) {
  TestFolder f;
  // One byte below the limit, and ending in a line end so that no joining byte is added. "zz"
  // would therefore pass the limit by one, while "z" reaches it exactly.
  const std::string full = std::string(kAppendedFileLimit - 2, 'a') + "\n";
  f.write("full", full);
  EXPECT_EQ(err_of(write(f, "full", "zz", true)).message, "파일이 너무 커집니다(4MB 상한)");
  EXPECT_EQ(testing_support::read_file(f.dir.file("full")), full);
  EXPECT_EQ(reply_as<wire::reply::Wrote>(write(f, "full", "z", true)).bytes, kAppendedFileLimit);

  // The same bytes may be overwritten as a whole, as bytes.bin shows in KeepsLineEndsAndEncoding;
  // it is joining text to them that is refused.
  f.write("bytes.bin", kBytes);
  EXPECT_EQ(err_of(write(f, "bytes.bin", "z", true)).message,
            "글자 코드가 UTF-8·EUC-KR 이 아니라 이어 쓰지 않았습니다");
  EXPECT_EQ(testing_support::read_file(f.dir.file("bytes.bin")), kBytes);
}

TEST(WriteFile, KeepsTheModeAndRespectsReadOnlyFiles) {
  TestFolder f;
  const std::string script = f.write("tool", "old");
  // A mode with execute bits, which a file newly made with 0666 under a umask could not have by
  // chance.
  ASSERT_EQ(::chmod(script.c_str(), 0751), 0);
  reply_as<wire::reply::Wrote>(write(f, "tool", "new"));
  struct stat st {};
  ASSERT_EQ(::stat(script.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // A new file gets the usual mode under the umask.
  const mode_t umask_bits = ::umask(0);
  ::umask(umask_bits);
  // The umask can be read just by setting it, so it was set to 0 and put back before this write.
  // With a umask of 022 the new file gets 0644.
  reply_as<wire::reply::Wrote>(write(f, "fresh", "new"));
  ASSERT_EQ(::stat(f.dir.file("fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~umask_bits);

  // Root writes read-only files: an ordinary user tries.
  const std::string locked = f.write("locked", "old");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  EXPECT_EQ(testing_support::as_ordinary_user(
                [&] { return err_of(write(f, "locked", "new")).message; }, f.dir.path()),
            "쓰지 못했습니다: Permission denied");
  EXPECT_EQ(testing_support::read_file(locked), "old");
}

TEST(WriteFile, WritesOfOneFileTakeTurns) {
  TestFolder f;
  // If the one-line write goes first it sees 5 lines and the other sees 1; in the other order the
  // counts are 5 and 3. Two counts of 5 would mean that the writes overlapped.
  f.write("shared", "1\n2\n3\n4\n5\n");
  wire::Reply one, three;
  std::thread a([&] { one = write(f, "shared", "a\n"); });
  std::thread b([&] { three = write(f, "shared", "a\nb\nc\n"); });
  a.join();
  b.join();
  const auto before_one = reply_as<wire::reply::Wrote>(one).before,
             before_three = reply_as<wire::reply::Wrote>(three).before;
  // Whichever went second saw what the first wrote.
  EXPECT_TRUE((before_one == 5u && before_three == 1u) || (before_three == 5u && before_one == 3u))
      << *before_one << " " << *before_three;
}

}  // namespace
}  // namespace orvo::files
