/*
 * Sends operations through run_op on the fixture's state_ and compares the replies, along with the
 * files left in work_ and the messages collected in said_. rules() and set_mode change what is
 * permitted between calls, and err_of takes the error out of a reply that is expected to fail. The
 * limit, error and patch helpers need no state and are called directly. Tests about commits,
 * cancelling and snapshots work on real repositories, processes and files in the work folder, so
 * the order of writes and calls inside them matters.
 */
#include "runner/exec/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "os/lookup.h"
#include "remote/texts/display.h"
#include "runner/exec/spawn.h"
#include "runner/exec/test_state.h"
#include "snapshot/local/context.h"
#include "testing/process.h"

namespace orvo::exec {
namespace {

namespace wire = remote::wire;
using wire::ErrCode;

class DispatchTest : public StateTest {
 protected:
  // The name and address given with -c let a commit work where git has no identity configured.
  // They are options of git itself, so they must stand before the subcommand. A failed ASSERT_TRUE
  // leaves only this helper; the calling test goes on.
  void git(std::vector<std::string> args) {
    std::vector<std::string> full = {"-c", "user.name=t", "-c", "user.email=t@t"};
    full.insert(full.end(), args.begin(), args.end());
    ASSERT_TRUE(os::run_capture("git", full, work_.path())) << args[0];
  }
};

TEST(Limits, ClampOnlyTheCappedMembers) {
  // 20u << 20 is 20971520 bytes, above kReadCap's 8388608, so it comes back as the cap. The 100 of
  // the next one is below it and must stay.
  wire::Op read = wire::op::Read{"a", 20u << 20};
  wire::Op small = wire::op::Read{"a", 100};
  // per_file is 50000 and max_lines 10000. Only max_lines has a cap, so it drops to 2000 while the
  // larger per_file passes unchanged.
  wire::Op search = wire::op::Search{"x", ".", std::nullopt, 50000, 10000};
  wire::Op find = wire::op::FindName{"a", 500};
  wire::Op glob = wire::op::Glob{"*", ".", true, 9000};
  wire::Op list = wire::op::List{".", 9000};
  // One above kDotScanCap, so this checks the clamp right at its edge.
  wire::Op dots = wire::op::DotScan{301};
  wire::Op bg = wire::op::BgRead{1, 2, 1u << 20};
  // The huge number here is an offset, not a size, and must survive whole: cutting it would read
  // from another place in the file.
  wire::Op bytes = wire::op::ReadBytes{"a", 1ull << 40};
  for (wire::Op* op : {&read, &small, &search, &find, &glob, &list, &dots, &bg, &bytes}) {
    apply_limits(*op);
  }
  EXPECT_EQ(std::get<wire::op::Read>(read).max_bytes, 0x800000u);
  EXPECT_EQ(std::get<wire::op::Read>(small).max_bytes, 100u);
  EXPECT_EQ(std::get<wire::op::Search>(search).max_lines, 2000u);
  EXPECT_EQ(std::get<wire::op::Search>(search).per_file, 50000u);
  EXPECT_EQ(std::get<wire::op::FindName>(find).max, 100u);
  EXPECT_EQ(std::get<wire::op::Glob>(glob).max, 2000u);
  EXPECT_TRUE(std::get<wire::op::Glob>(glob).hidden);
  EXPECT_EQ(std::get<wire::op::List>(list).max, 5000u);
  EXPECT_EQ(std::get<wire::op::DotScan>(dots).max, 300u);
  EXPECT_EQ(std::get<wire::op::BgRead>(bg).max_bytes, 0x8000u);
  EXPECT_EQ(std::get<wire::op::ReadBytes>(bytes).offset, 1ull << 40);
}

TEST_F(DispatchTest, FindNameTakesAFileNameOnly) {
  // The length 3 is needed for the last name: built from the pointer alone, the string would end
  // at the zero byte and test a plain "a".
  for (const std::string& name :
       {std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3)}) {
    auto e = err_of(run_op(*state_, wire::op::FindName{name, 5}));
    EXPECT_EQ(e.code, ErrCode::Other);
    EXPECT_EQ(e.message, "파일 이름만 줍니다");
  }
}

TEST_F(DispatchTest, ReadRuleRefusesDeniedAndAskingPaths) {
  // Both effects end in Refused for a read. The endings of the messages differ, and that is how
  // the checks below tell a denied path from one whose rule asks for confirmation.
  rules({{"read", "*.env", wire::Effect::Deny}, {"read", "*/secret/*", wire::Effect::Ask}});
  auto denied = err_of(run_op(*state_, wire::op::Read{"prod.env", 10}));
  EXPECT_EQ(denied.code, ErrCode::Refused);
  EXPECT_TRUE(denied.message.starts_with("권한 규칙(")) << denied.message;
  EXPECT_TRUE(denied.message.ends_with(")에 걸렸습니다")) << denied.message;

  auto asked = err_of(run_op(*state_, wire::op::List{"secret/x", 10}));
  EXPECT_EQ(asked.code, ErrCode::Refused);
  EXPECT_TRUE(asked.message.ends_with(")이 확인을 요구하는 읽기입니다")) << asked.message;

  EXPECT_EQ(check_read_rule(*state_, "src/main.cc"), std::nullopt);
  // A new rule set replaces the old one whole.
  rules({});
  EXPECT_EQ(check_read_rule(*state_, "prod.env"), std::nullopt);
}

// A link inside the folder that leads to a denied place is denied too,
// whether it names the folder on the way or the file itself.
TEST_F(DispatchTest, RulesHoldForThePlaceALinkLeadsTo) {
  work_.write("keys/k.txt", "the key");
  // Link targets resolve against the directory that holds the link, here the work folder, so both
  // relative targets reach keys.
  std::filesystem::create_directory_symlink("keys", work_.file("alias"));
  std::filesystem::create_symlink("keys/k.txt", work_.file("k-link.txt"));
  rules({{"read", "*/keys/*", wire::Effect::Deny}, {"edit", "*/keys/*", wire::Effect::Deny}});
  // One path goes through the linked folder, one is itself a link, and one wraps the linked folder
  // in a ".." detour. None of them spells "keys", so matching the rules against the text as given
  // would let all three through.
  for (const char* path : {"alias/k.txt", "k-link.txt", "./alias/../alias/k.txt"}) {
    auto read = err_of(run_op(*state_, wire::op::Read{path, 10}));
    EXPECT_EQ(read.code, ErrCode::Refused) << path;
    auto write = err_of(run_op(*state_, wire::op::Write{path, "overwritten", false}));
    EXPECT_EQ(write.code, ErrCode::Refused) << path;
  }
  // The Refused codes alone would not show that the file was left alone; its old content does.
  EXPECT_EQ(testing_support::read_file(work_.file("keys/k.txt")), "the key");
  // The last part of the path cannot be resolved because it does not exist, so the link has to be
  // followed through its parent folder for the rule to match.
  EXPECT_EQ(check_read_rule(*state_, "alias/other.txt").has_value(), true);  // not there yet
}

TEST_F(DispatchTest, DotScanSkipsRefusedFoldersSilently) {
  rules({{"read", "**/.claude*", wire::Effect::Deny}, {"read", "*.claude*", wire::Effect::Deny}});
  // The refused folder drops out and the other four keep the order of kDotFolders.
  EXPECT_EQ(readable_dot_folders(*state_),
            (std::vector<std::string>{".orvo", ".opencode", ".agents", ".codex"}));
  EXPECT_TRUE(said_.empty());
}

TEST_F(DispatchTest, CommitsOutsideARepository) {
  auto e = err_of(run_op(*state_, wire::op::Commits{{"abcd"}}));
  EXPECT_EQ(e.code, ErrCode::Other);
  EXPECT_EQ(e.message, "git 저장소가 아닙니다");
}

TEST_F(DispatchTest, CommitsKeepsKnownHashesOfTheFirstTen) {
  git({"init", "-q"});
  work_.write("a.txt", "a\n");
  git({"add", "a.txt"});
  git({"commit", "-q", "-m", "one"});
  std::string head = os::run_capture("git", {"rev-parse", "HEAD"}, work_.path()).value();
  // rev-parse ends its output with a newline, which would make the hash differ from every expected
  // line.
  head.pop_back();
  std::string tree = os::run_capture("git", {"rev-parse", "HEAD^{tree}"}, work_.path()).value();
  tree.pop_back();
  std::string upper = head.substr(0, 8);
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Entries count toward the limit of ten whether they pass or not. The second, third, sixth and
  // tenth name the commit. The last two would pass as well, so their absence from the reply shows
  // that the limit is on entries looked at, not on hits.
  std::vector<std::string> hashes = {
      "xyz" + head.substr(3),  // not hexadecimal
      head,
      head.substr(0, 7),
      head.substr(0, 3),  // too short
      head + "0",         // too long
      upper,              // letters in any case
      tree,               // an object, but not a commit
      "deadbeefdeadbeef",
      "--all",
      head.substr(0, 6),
      head,  // the eleventh: not looked at
      head.substr(0, 5),
  };
  wire::Reply r = run_op(*state_, wire::op::Commits{hashes});
  ASSERT_TRUE(std::holds_alternative<wire::reply::Lines>(r)) << wire::reply_kind(r);
  const auto& lines = std::get<wire::reply::Lines>(r);
  // Hashes come back as they were sent: short ones are not expanded to the full hash and the upper
  // case one keeps its letters.
  EXPECT_EQ(lines.lines,
            (std::vector<std::string>{head, head.substr(0, 7), upper, head.substr(0, 6)}));
  // Two entries were left out by the limit of ten, yet this does not count as truncation.
  EXPECT_FALSE(lines.truncated);
}

TEST_F(DispatchTest, NoticeIsCleanedAndShown) {
  // The text holds a right-to-left override, which can reorder what is displayed, and a terminal
  // escape sequence for red. Neither may reach the screen.
  wire::Reply r = run_op(*state_, wire::op::Notice{"곧 \u202e끝\x1b[31m납니다"});
  EXPECT_TRUE(std::holds_alternative<wire::reply::Done>(r));
  ASSERT_EQ(said_.size(), 1u);
  // The first check ties the notice to the shared cleaning function; the two after it would still
  // fail if that function let the characters through.
  EXPECT_EQ(said_[0], remote::clean_display_text("곧 \u202e끝\x1b[31m납니다"));
  EXPECT_EQ(said_[0].find('\x1b'), std::string::npos);
  EXPECT_EQ(said_[0].find("\u202e"), std::string::npos);
}

TEST_F(DispatchTest, StoppedRunsRefuseBrowserAndFetch) {
  note_stopped_run(*state_, 42);
  wire::op::Browser browser;
  browser.run_id = 42;
  wire::Op ops[] = {browser, wire::op::Fetch{"https://a", "md", 5, {}, {}, 42}};
  for (wire::Op& op : ops) {
    auto e = err_of(run_op(*state_, op));
    EXPECT_EQ(e.code, ErrCode::Refused);
    EXPECT_EQ(e.message, "이 요청은 대화에서 중지됐습니다");
  }
  // Run 43 was not stopped, so its fetch gets past that check. err_of still expects an error, but
  // which one is left open; it only must not be the stop message.
  auto other = err_of(run_op(*state_, wire::op::Fetch{"https://a", "md", 5, {}, {}, 43}));
  EXPECT_NE(other.message, "이 요청은 대화에서 중지됐습니다");
}

TEST_F(DispatchTest, StoppedRunsKeepTheNewest256) {
  for (int64_t run = 1; run <= 256; ++run) run_op(*state_, wire::op::Cancel{run});
  run_op(*state_, wire::op::Cancel{1});  // a repeat does not move it
  EXPECT_TRUE(run_stopped(*state_, 1));
  // Run 257 is one too many, so the oldest goes. Had the repeat moved run 1 to the newest place,
  // run 2 would have been dropped instead and the next two checks would fail.
  run_op(*state_, wire::op::Cancel{257});
  EXPECT_FALSE(run_stopped(*state_, 1));
  EXPECT_TRUE(run_stopped(*state_, 2));
  EXPECT_TRUE(run_stopped(*state_, 257));
  EXPECT_TRUE(said_.empty());  // nothing ran, nothing is said
}

TEST_F(DispatchTest, CancelStopsTheRunsCommands) {
  // The command is spawned directly, not through run_op, so its pid has to be entered in running
  // under run 5 by hand for Cancel to find it.
  auto spawned = os::spawn_shell("sleep 30", work_.path(), remote::Shell::Sh, 1024, work_.path());
  auto* cmd = std::get_if<os::RunningCommand>(&spawned);
  ASSERT_NE(cmd, nullptr);
  (*state_->running.lock())[5] = {static_cast<uint32_t>(cmd->pid)};
  EXPECT_TRUE(std::holds_alternative<wire::reply::Done>(run_op(*state_, wire::op::Cancel{5})));
  EXPECT_EQ(said_, std::vector<std::string>{"  실행 5 의 명령 1개를 멈췄습니다(대화에서 멈춤)"});
  wire::ExecOut out = os::finish_command(*cmd, false);
  // A sleep that ran its full time would exit with 0. Any other value, or none, shows that it was
  // cut short.
  EXPECT_NE(out.exit, std::optional<int32_t>(0));
  EXPECT_FALSE(any_command_running(*state_));
  // Cancel does two things: it stops what runs now and marks the run, so that later operations of
  // the same run can be refused.
  EXPECT_TRUE(run_stopped(*state_, 5));
}

TEST_F(DispatchTest, ClientOnlyOperationsAreRefusedHere) {
  struct Case {
    wire::Op op;
    const char* message;
  } cases[] = {
      {wire::op::BrowserInstall{1}, "브라우저 받기는 연결된 러너에서만 합니다"},
      {wire::op::Upload{1, 2, std::nullopt}, "업로드는 연결된 러너에서만 합니다"},
      {wire::op::UploadPlan{}, "업로드는 연결된 러너에서만 합니다"},
  };
  for (Case& c : cases) {
    auto e = err_of(run_op(*state_, c.op));
    // The code is Other, not Refused, which the tests here expect for rules, modes and stopped
    // runs.
    EXPECT_EQ(e.code, ErrCode::Other);
    EXPECT_EQ(e.message, c.message);
  }
}

TEST_F(DispatchTest, RestoreAndAppliedUndoAreRefusedInReadOnly) {
  set_mode(*state_, remote::Mode::ReadOnly);
  constexpr std::string_view kRefusal =
      "이 컴퓨터의 실행 권한이 '읽기 전용'이라 파일을 되돌리지 않습니다";
  wire::snap::Undo undo;
  undo.apply = true;
  undo.plan.items.push_back({"a.txt", 1, {}, {}});
  // Both would change files: the restore names one, and the undo has apply set and one item in its
  // plan. The array holds a copy of undo, so changing apply further down does not affect it.
  wire::Op refused[] = {wire::op::Snapshot{wire::snap::Restore{{{"a.txt", "t"}}}},
                        wire::op::Snapshot{undo}};
  for (wire::Op& op : refused) {
    auto e = err_of(run_op(*state_, op));
    EXPECT_EQ(e.code, ErrCode::Refused);
    EXPECT_EQ(e.message, kRefusal);
  }
  // A dry run and an empty restore go to the snapshot service.
  undo.apply = false;
  wire::Op passing[] = {wire::op::Snapshot{wire::snap::Restore{}}, wire::op::Snapshot{undo}};
  for (wire::Op& op : passing) {
    wire::Reply r = run_op(*state_, op);
    auto* e = std::get_if<wire::reply::Err>(&r);
    // The service may succeed or fail on these; the test only rules out that the mode stopped
    // them.
    EXPECT_TRUE(e == nullptr || e->message != kRefusal);
  }
}

TEST_F(DispatchTest, ModeOnlyLowersThroughTheHint) {
  // The first call returns true, so the fixture starts in a mode above Ask. Going up to Auto and
  // repeating Ask both return false and leave the mode as it is.
  EXPECT_TRUE(lower_mode(*state_, remote::Mode::Ask));
  EXPECT_FALSE(lower_mode(*state_, remote::Mode::Auto));
  EXPECT_FALSE(lower_mode(*state_, remote::Mode::Ask));
  EXPECT_EQ(current_mode(*state_), remote::Mode::Ask);
}

TEST_F(DispatchTest, FileOperationsAnswerThroughTheReadRule) {
  work_.write("src/a.txt", "needle one\n");
  work_.write("private/b.txt", "needle two\n");
  rules({{"read", "*/private/*", wire::Effect::Deny}});

  auto text = std::get<wire::reply::Text>(run_op(*state_, wire::op::Read{"src/a.txt", 100}));
  EXPECT_EQ(text.text, "needle one\n");
  EXPECT_EQ(err_of(run_op(*state_, wire::op::Read{"private/b.txt", 100})).code, ErrCode::Refused);
  // The path guards answer for every operation that takes a path.
  EXPECT_EQ(err_of(run_op(*state_, wire::op::Read{"../x", 100})).code, ErrCode::Outside);
  EXPECT_EQ(err_of(run_op(*state_, wire::op::Line{"/etc/passwd", 1})).code, ErrCode::Outside);
  work_.write(".git/config", "[core]\n");
  // No rule mentions .git, so this refusal comes from the path guard and not from the rules set
  // above.
  EXPECT_EQ(err_of(run_op(*state_, wire::op::List{".git", 10})).message, ".git 안은 읽지 않습니다");

  // A walk from the top leaves out what the rules refuse to read.
  auto hits = std::get<wire::reply::Lines>(
      run_op(*state_, wire::op::Search{"needle", ".", std::nullopt, 10, 100}));
  // private/b.txt contains "needle" too, so a single hit means that the file was passed over.
  ASSERT_EQ(hits.lines.size(), 1u) << hits.lines[0];
  EXPECT_TRUE(hits.lines[0].ends_with("src/a.txt:1:needle one")) << hits.lines[0];
  auto found = std::get<wire::reply::Lines>(run_op(*state_, wire::op::FindName{"b.txt", 10}));
  // In a walk a refused file is simply missing from the result: the reply is an empty list, not an
  // error as for a direct Read.
  EXPECT_TRUE(found.lines.empty());
  auto listed =
      std::get<wire::reply::Lines>(run_op(*state_, wire::op::Glob{"**/*.txt", ".", false, 10}));
  EXPECT_EQ(listed.lines.size(), 1u);
}

TEST_F(DispatchTest, WritesAndEditsPassTheGateThenReachTheFile) {
  set_mode(*state_, remote::Mode::Ask);
  // This Write and the next differ only in the fourth member, false here and true there, and that
  // alone gets the second one past the gate in Ask mode.
  EXPECT_EQ(err_of(run(wire::op::Write{"src/a.txt", "one\n", false, false, 1})).message,
            "승인이 필요한 쓰기입니다");
  // The parent folder must not appear either: the refusal has to come before any directory is
  // made.
  EXPECT_FALSE(std::filesystem::exists(work_.file("src")));

  auto wrote =
      std::get<wire::reply::Wrote>(run(wire::op::Write{"src/a.txt", "one\n", false, true, 1}));
  EXPECT_EQ(wrote.path, state_->paths.folder_text + "/src/a.txt");
  EXPECT_TRUE(wrote.created);
  // The Edit carries the sha256 from the Write's reply, so it must follow that write and be sent
  // before wrote is overwritten.
  wrote = std::get<wire::reply::Wrote>(
      run(wire::op::Edit{"src/a.txt", "one", "two", false, wrote.sha256, true, 1}));
  EXPECT_EQ(wrote.how, "정확히 맞춤");
  EXPECT_EQ(testing_support::read_file(work_.file("src/a.txt")), "two\n");
  // Failures inside the file operation come back as its reply.
  EXPECT_EQ(err_of(run(wire::op::Edit{"src/b.txt", "x", "y", false, std::nullopt, true, 1})).code,
            ErrCode::NotFound);
}

TEST_F(DispatchTest, DotScanAnswersForTheReadableFolders) {
  work_.write(".orvo/commands/build.md", "---\ndescription: build it\n---\n");
  work_.write(".claude/commands/hidden.md", "x\n");
  // One pattern covers the folder itself and the other what lies in it.
  rules({{"read", "*/.claude", wire::Effect::Deny}, {"read", "*/.claude/*", wire::Effect::Deny}});
  auto scan = std::get<wire::reply::Lines>(run_op(*state_, wire::op::DotScan{50}));
  EXPECT_FALSE(scan.truncated);
  bool orvo = false;
  // The scan may return other lines as well, so the file is looked for among them instead of
  // comparing the whole list.
  for (const std::string& line : scan.lines) {
    EXPECT_EQ(line.find(".claude"), std::string::npos) << line;
    orvo = orvo || line.find(".orvo/commands/build.md") != std::string::npos;
  }
  EXPECT_TRUE(orvo);
}

TEST_F(DispatchTest, SnapshotActionsRunOnTheFolder) {
  // ASSERT macros return void and cannot be used in a lambda that returns a string. A failed Track
  // therefore gives an empty string, which the check on before catches.
  auto track = [&] {
    wire::Reply r = run_op(*state_, wire::op::Snapshot{wire::snap::Track{}});
    EXPECT_TRUE(std::holds_alternative<wire::reply::Tree>(r)) << wire::reply_kind(r);
    auto* t = std::get_if<wire::reply::Tree>(&r);
    return t && t->tree ? *t->tree : std::string();
  };
  work_.write("a.txt", "one\n");
  const std::string before = track();
  // The new content looks like a bearer token, so that the patch between the two trees has
  // something to mask.
  work_.write("a.txt", "token = Bearer abcdefghijklmnopqrstuvwxyz0123456789\n");
  const std::string after = track();
  ASSERT_FALSE(before.empty());
  ASSERT_NE(before, after);

  auto names = std::get<wire::reply::Lines>(
      run_op(*state_, wire::op::Snapshot{wire::snap::Files{before, after}}));
  EXPECT_EQ(names.lines, std::vector<std::string>{"a.txt"});
  auto patch = std::get<wire::reply::Text>(
      run_op(*state_, wire::op::Snapshot{wire::snap::Patch{before, after, "a.txt"}}));
  // The removed line must still be readable: masking replaces the token, not the whole patch.
  EXPECT_NE(patch.text.find("-one"), std::string::npos) << patch.text;
  EXPECT_EQ(patch.text.find("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);

  // An edit rule over a restored path refuses the whole restore.
  rules({{"edit", "*/a.txt", wire::Effect::Deny}});
  auto refused =
      err_of(run_op(*state_, wire::op::Snapshot{wire::snap::Restore{{{"a.txt", before}}}}));
  EXPECT_EQ(refused.code, ErrCode::Refused);
  rules({});
  // The same restore as the refused one, now without the rule, so the rule alone made the
  // difference.
  wire::Reply done = run_op(*state_, wire::op::Snapshot{wire::snap::Restore{{{"a.txt", before}}}});
  EXPECT_TRUE(std::holds_alternative<wire::reply::Done>(done)) << wire::reply_kind(done);
  EXPECT_EQ(testing_support::read_file(work_.file("a.txt")), "one\n");

  // A record that does not exist is the service's error, masked and whole.
  auto missing =
      err_of(run_op(*state_, wire::op::Snapshot{wire::snap::Files{std::string(64, 'a'), after}}));
  EXPECT_EQ(missing.code, ErrCode::Other);
  EXPECT_FALSE(missing.message.empty());
}

TEST_F(DispatchTest, FirstSnapshotContextIsMadeOnce) {
  const snapshot::local::SnapshotContext* seen[2] = {};
  // Both threads may find the context not yet made. Each writes its own slot of seen, and the
  // joins come before the slots are read, so the test needs no lock of its own.
  std::thread a([&] { seen[0] = &snapshot_context(*state_); });
  std::thread b([&] { seen[1] = &snapshot_context(*state_); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->folder, state_->paths.folder);
}

TEST(ErrorReply, WholeChainMasked) {
  Error e("토큰 Bearer abcdefghijklmnopqrstuvwxyz0123456789 거부됨");
  e.context("요청 실패");
  auto r = error_reply(e);
  auto& err = std::get<wire::reply::Err>(r);
  EXPECT_EQ(err.code, ErrCode::Other);
  // context() puts its text in front of the earlier message, joined by a colon, so the outermost
  // step is read first.
  EXPECT_TRUE(err.message.starts_with("요청 실패: 토큰 ")) << err.message;
  EXPECT_NE(err.message.find("[MASKED:"), std::string::npos) << err.message;
  EXPECT_EQ(err.message.find("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
}

TEST(PatchReply, MaskedThenCut) {
  std::string patch = "+token = Bearer abcdefghijklmnopqrstuvwxyz0123456789\n";
  auto small = std::get<wire::reply::Text>(patch_reply(patch));
  EXPECT_FALSE(small.truncated);
  EXPECT_NE(small.text.find("[MASKED:"), std::string::npos) << small.text;
  // The x's form one line without an end, and with them the patch passes 262144 bytes. The result
  // equals the small patch, so the cut falls back to the last whole line and leaves no part of a
  // line.
  std::string big = patch + std::string(300000, 'x');
  auto cut = std::get<wire::reply::Text>(patch_reply(big));
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.text, small.text);
}

TEST_F(DispatchTest, AnyCommandRunningAndStopAll) {
  EXPECT_FALSE(any_command_running(*state_));
  (*state_->running.lock())[1] = {};
  // Run 1 has an entry but no pids in it. An empty entry does not count as a running command, and
  // stopping everything reports 0.
  EXPECT_FALSE(any_command_running(*state_));
  EXPECT_EQ(stop_all_commands(*state_), 0u);
}

}  // namespace
}  // namespace orvo::exec
