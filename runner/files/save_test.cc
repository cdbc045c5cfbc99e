#include "runner/files/save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "runner/files/test_folder.h"
#include "runner/files/write.h"

namespace orvo::files {
namespace {

namespace wire = remote::wire;

TEST(DecodeExisting, OnlyTextThatSavesBackUnchanged) {
  EXPECT_EQ(decode_existing("\xEF\xBB\xBFkeep the mark"), "\xEF\xBB\xBFkeep the mark");
  EXPECT_EQ(decode_existing("\xc7\xd1\xb1\xdb\n"), "한글\n");
  EXPECT_EQ(decode_existing("caf\xe9"), std::nullopt);  // no Hangul: not EUC-KR
  EXPECT_EQ(decode_existing(std::string("\xc7\xd1\x00", 3)), std::nullopt);
}

// Files of this process may not grow past `bytes`; past it a write fails
// (signal ignored) or the process is killed by SIGXFSZ. No core is left.
void limit_file_size(rlim_t bytes, bool kill_on_excess) {
  const rlimit no_core{0, 0}, size{bytes, bytes};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (!kill_on_excess) ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &size);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The save goes to a temporary file first: a disk that fills, or a writer
// killed half-way, never leaves the target truncated.
class InterruptedSaveDeathTest : public ::testing::Test {
 protected:
  InterruptedSaveDeathTest() { f.write("kept.txt", std::string(kOld)); }
  // Overwrites kept.txt with more than a child limited to 4096 bytes writes.
  wire::Reply save_big() const { return write_file(f.paths, {"kept.txt", big, false}); }
  void expect_untouched() const {
    EXPECT_EQ(testing_support::read_file(f.dir.file("kept.txt")), kOld);
  }

  static constexpr std::string_view kOld = "old\nbytes\n";
  TestFolder f;
  const std::string big = std::string(65536, 'n');
};

TEST_F(InterruptedSaveDeathTest, AFailedWriteLeavesTheOldFile) {
  EXPECT_EXIT(
      {
        limit_file_size(4096, false);
        const wire::Reply r = save_big();
        std::_Exit(err_of(r).message == "쓰지 못했습니다: File too large" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  expect_untouched();
  EXPECT_EQ(names_in(f.dir.path()), (std::vector<std::string>{"kept.txt", "store"}));
}

TEST_F(InterruptedSaveDeathTest, AWriterKilledMidWriteLeavesTheOldFile) {
  EXPECT_EXIT(
      {
        limit_file_size(4096, true);
        (void)save_big();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  expect_untouched();
  // The killed writer's temporary file is left; the next save of the file
  // clears it away.
  EXPECT_EQ(names_in(f.dir.path()).size(), 3u);
  reply_as<wire::reply::Wrote>(save_big());
  EXPECT_EQ(testing_support::read_file(f.dir.file("kept.txt")), big);
  EXPECT_EQ(names_in(f.dir.path()), (std::vector<std::string>{"kept.txt", "store"}));
}

}  // namespace
}  // namespace orvo::files
