/*
 * Runs the export folder operations against real folders under the fixture's run folder. Most
 * tests prepare a folder, place files there as a command would, and compare the replies to list
 * and fetch requests with fixed texts. Others set up an awkward file system first: a FIFO, a plain
 * file where the run folder belongs, or several threads making the same folders at once.
 */
#include "runner/exec/outdir.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "runner/exec/test_state.h"

namespace orvo::exec {
namespace {

namespace wire = remote::wire;
using wire::ErrCode;

class OutdirTest : public StateTest {
 protected:
  // Gives the folder's path, or an empty string after a recorded failure, so a test goes on with
  // its other checks.
  std::string prepared(int64_t run) {
    wire::Reply r = run_op(*state_, wire::op::PrepareOut{run});
    EXPECT_TRUE(std::holds_alternative<wire::reply::Out>(r)) << wire::reply_kind(r);
    auto* out = std::get_if<wire::reply::Out>(&r);
    return out ? out->dir : "";
  }
  void put(const std::string& dir, const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the next request looks.
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  wire::Reply fetch(int64_t run_id, std::string name, uint64_t max = 1000) {
    return run(wire::op::FetchOut{run_id, std::move(name), max});
  }
};

TEST_F(OutdirTest, PrepareListFetchClear) {
  // Listing before any prepare: the folder is missing and the answer is an empty list.
  auto empty = std::get<wire::reply::Files>(run(wire::op::ListOut{-3}));
  EXPECT_TRUE(empty.files.empty());

  const std::string dir = prepared(-3);
  EXPECT_EQ(dir, state_->run_folder + "/r-3");
  EXPECT_EQ(prepared(-3), dir);  // a second time finds it there
  put(dir, "report.txt", "결과\n");
  put(dir, "bad.bin", "\xff\xfe");
  ::mkdir((dir + "/sub").c_str(), 0700);
  ::symlink("report.txt", (dir + "/link").c_str());

  auto files = std::get<wire::reply::Files>(run(wire::op::ListOut{-3}));
  // readdir promises no order, so the list is sorted before it is compared.
  std::sort(files.files.begin(), files.files.end());
  // The two Korean letters take 3 bytes each and the newline 1, which makes 7. The subfolder and
  // the link are in the folder too but are not listed.
  EXPECT_EQ(files.files,
            (std::vector<std::pair<std::string, uint64_t>>{{"bad.bin", 2}, {"report.txt", 7}}));

  auto text = std::get<wire::reply::Text>(fetch(-3, "report.txt", 7));  // exactly the limit
  EXPECT_EQ(text.text, "결과\n");
  EXPECT_FALSE(text.truncated);

  struct Case {
    std::string name;
    uint64_t max;
    ErrCode code;
    std::string_view message;
  } cases[] = {
      {"..", 100, ErrCode::Outside, "내보내기 폴더 안의 이름만 받습니다"},
      {"..x", 100, ErrCode::Outside, "내보내기 폴더 안의 이름만 받습니다"},
      {"a/b", 100, ErrCode::Outside, "내보내기 폴더 안의 이름만 받습니다"},
      {"a\\b", 100, ErrCode::Outside, "내보내기 폴더 안의 이름만 받습니다"},
      {std::string("a\0b", 3), 100, ErrCode::Outside, "내보내기 폴더 안의 이름만 받습니다"},
      {"none.txt", 100, ErrCode::NotFound, "없는 파일입니다"},
      {"sub", 100, ErrCode::Other, "일반 파일이 아니거나 너무 큽니다"},
      {"link", 100, ErrCode::Other, "일반 파일이 아니거나 너무 큽니다"},
      {"report.txt", 6, ErrCode::Other, "일반 파일이 아니거나 너무 큽니다"},
      {"bad.bin", 100, ErrCode::Other, "글자 코드가 UTF-8 이 아닙니다"},
  };
  // Each row passes the checks before the one it names. "link" points to a readable report.txt and
  // is still refused, report.txt at limit 6 is one byte short, and bad.bin fits its limit but
  // fails on encoding.
  for (const Case& c : cases) {
    auto e = err_of(fetch(-3, c.name, c.max));
    EXPECT_EQ(e.code, c.code) << c.name;
    EXPECT_EQ(e.message, c.message) << c.name;
  }

  EXPECT_TRUE(std::holds_alternative<wire::reply::Done>(run(wire::op::ClearOut{-3})));
  EXPECT_TRUE(std::get<wire::reply::Files>(run(wire::op::ListOut{-3})).files.empty());
  // Clearing a run that never had a folder is done all the same.
  EXPECT_TRUE(std::holds_alternative<wire::reply::Done>(run(wire::op::ClearOut{99})));
}

// A command may copy a secret file into the export folder: it comes back
// masked like any other text.
TEST_F(OutdirTest, FetchedTextIsMasked) {
  const std::string dir = prepared(4);
  put(dir, "copied.env", "TOKEN=Bearer abcdefghijklmnopqrstuvwxyz0123456789\n");
  auto text = std::get<wire::reply::Text>(fetch(4, "copied.env"));
  // Only the token has to disappear; the check after this one shows that the text before it is
  // kept.
  EXPECT_EQ(text.text.find("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << text.text;
  EXPECT_TRUE(text.text.starts_with("TOKEN=")) << text.text;
}

TEST_F(OutdirTest, AFifoIsRefusedWithoutBlocking) {
  const std::string dir = prepared(5);
  // Nobody opens the other end, so a plain blocking open for reading would wait forever: a mistake
  // here shows as a hanging test, not a failed check.
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  auto e = err_of(fetch(5, "pipe"));
  EXPECT_EQ(e.message, "일반 파일이 아니거나 너무 큽니다");
}

// The first commands of a new run arrive together and all prepare its folder.
TEST_F(OutdirTest, ParallelFirstCommandsAllGetTheFolder) {
  // Without the run folder the threads race for two levels, the parent as well as each run's own
  // folder.
  std::filesystem::remove_all(state_->run_folder);
  constexpr int kRuns = 20, kThreads = 4;
  std::atomic<int> ready{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      // Spins until all four threads have arrived, so that their first mkdir calls fall as close
      // together as possible.
      while (ready.load() < kThreads) {
      }
      for (int64_t run = 1; run <= kRuns; ++run)
        if (!prepare_out_folder(*state_, run)) failed.fetch_add(1);
    });
  }
  for (std::thread& t : threads) t.join();
  // Losing the race to another thread must not count as a failure, so all 80 calls (4 threads, 20
  // runs) have to succeed.
  EXPECT_EQ(failed.load(), 0);
  for (int64_t run = 1; run <= kRuns; ++run)
    EXPECT_TRUE(std::filesystem::is_directory(out_folder_path(state_->run_folder, run)));
}

TEST_F(OutdirTest, SomethingElseInThePlaceOfTheRunFolder) {
  std::filesystem::remove_all(state_->run_folder);
  // A plain file now holds the run folder's name: mkdir reports EEXIST, lstat finds no folder, and
  // prepare stops before it reaches "r1".
  std::ofstream(state_->run_folder) << "x";
  auto e = err_of(run(wire::op::PrepareOut{1}));
  EXPECT_EQ(e.code, ErrCode::Other);
  EXPECT_EQ(e.message,
            "내보내기 폴더를 만들지 못했습니다: 내보내기 폴더 자리에 다른 것이 있습니다");
  EXPECT_FALSE(prepare_out_folder(*state_, 1));
}

}  // namespace
}  // namespace orvo::exec
