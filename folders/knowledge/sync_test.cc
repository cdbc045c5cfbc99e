/*
 * Drives whole sync runs against a fake server and a temporary folder, then checks the report, the
 * files on disk, the saved state and the requests the server saw. Most tests first bring one
 * instruction and one skill down, change one or both sides, and run again. State passes between
 * runs only through the folder's state file, as it does in real use, so a test may also rewrite
 * that file to set up a case. The last group calls the local scan alone, without a server.
 */
#include "folders/knowledge/sync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/utf8.h"
#include "folders/knowledge/paths.h"
#include "folders/knowledge/state_store.h"
#include "folders/knowledge/test_transport.h"
#include "testing/process.h"

namespace orvo::filesync {
namespace {

namespace json = remote::json;
using testing_support::FakeKnowledge;
using testing_support::TempDir;

// Below the top folder, an instruction path is folder and file name. In a skill path the last
// folder is the skill's name and those above it are its folder: here skill "deploy" in folder
// "ops".
const std::string kA = "개발 지침/team/a.md";
const std::string kMain = "프로젝트 지식/ops/deploy/SKILL.md";
const std::string kRef = "프로젝트 지식/ops/deploy/ref.md";
const std::string kRun = "프로젝트 지식/ops/deploy/run.sh";

// Folder, fake server and transport live for one test, so repeated runs build on each other.
// `server` is declared before `transport`, which is constructed from it.
class SyncRun : public ::testing::Test {
 protected:
  // A failed run is recorded as a test failure and gives an empty report, so the test goes on.
  // Tests that expect a failure call sync_folder themselves.
  SyncReport run(bool read_only = false) {
    Result<SyncReport> r = sync_folder(transport, dir.path(), 7, read_only);
    if (!r) ADD_FAILURE() << r.error().render();
    return r ? std::move(*r) : SyncReport{};
  }
  std::string read(const std::string& rel) const {
    return testing_support::read_file(dir.file(rel));
  }
  void write(const std::string& rel, const std::string& text) const { dir.write(rel, text); }
  bool exists(const std::string& rel) const {
    struct stat st {};
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    return ::lstat(dir.file(rel).c_str(), &st) == 0;
  }
  State state() const { return load_state(dir.path()); }

  // The server's instruction a.md and skill deploy with one more file,
  // brought down by a first run.
  void start_synced() {
    a_id = server.add_instruction("team", "a.md", "A text\n\n");
    skill_id = server.add_skill("ops", "deploy", "Deploys", "Steps",
                                {{"run.sh", "echo 1\n"}, {"ref.md", "ref\n"}});
    run();
    // Clearing the log drops the first run's requests, so later counts cover only what the test
    // itself causes.
    server.clear_log();
  }

  TempDir dir;
  FakeKnowledge server{7};
  FakeTransport transport{server};
  int64_t a_id = 0;
  int64_t skill_id = 0;
};

const json::Value* member(const json::Value& v, std::string_view name) {
  return v.find(name);
}

// Gives "(none)" for a path that is not in the list, so a failed comparison shows that the entry
// is absent. Each entry must have both members, as they are dereferenced unchecked.
std::string why_of(const SyncReport& r, std::string_view path) {
  for (const json::Value& v : r.not_uploaded)
    if (member(v, "path")->as_string() == path) return member(v, "why")->as_string();
  return "(none)";
}

TEST_F(SyncRun, FirstRunBringsTheServerDownAndTheNextFetchesNothing) {
  start_synced();
  // The server's body ends in two line feeds and the file in one. The second run must still see no
  // change, so the hash may not depend on them: the recorded sha equals that of "A text" without
  // any.
  EXPECT_EQ(read(kA), "A text\n");
  EXPECT_EQ(read(kMain), "---\nname: \"deploy\"\ndescription: \"Deploys\"\n---\n\nSteps\n");
  EXPECT_EQ(read(kRun), "echo 1\n");
  const State s = state();
  EXPECT_EQ(s.ns, 7);
  EXPECT_EQ(s.server, "https://orvo.example");
  EXPECT_EQ(s.files.at(kA),
            (Base{.id = a_id, .part = "", .rev = 1, .sha = path_hash(kA, "A text")}));
  EXPECT_EQ(s.files.at(kRun).part, "run.sh");

  const SyncReport again = run();
  EXPECT_TRUE(again.downloaded.empty() && again.updated.empty() && again.problems.empty());
  // Both items are at their recorded rev, so the run must not fetch either one.
  EXPECT_EQ(server.count("GET", a_id) + server.count("GET", skill_id), 0u);
  EXPECT_EQ(server.seen().size(), 1u);  // the listing alone
}

// The skill starts at rev 1 and takes three writes in one run, ref.md, run.sh and the new
// more.txt, so it ends at rev 4. A new skill's extra file has to wait, as it belongs to an item
// that does not exist before the run.
TEST_F(SyncRun, UploadsCreatesAndSkillFilesAfterTheirSkill) {
  start_synced();
  write(kA, "A changed\n");
  write(kRef, "ref 2\n");
  write(kRun, "echo 2\n");
  write("프로젝트 지식/ops/deploy/more.txt", "more");
  write("개발 지침/new.md", "new text");
  write("프로젝트 지식/fresh/SKILL.md", "Just a body\n");
  write("프로젝트 지식/fresh/README.md", "readme");  // met before its SKILL.md

  const SyncReport r = run();
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.updated, (std::vector<std::string>{kA, kRef, kRun}));
  EXPECT_EQ(r.created, (std::vector<std::string>{"개발 지침/new.md", "프로젝트 지식/fresh/SKILL.md",
                                                 "프로젝트 지식/ops/deploy/more.txt"}));
  EXPECT_EQ(why_of(r, "프로젝트 지식/fresh/README.md"),
            "스킬을 먼저 올린 뒤 다음 동기화에서 올립니다");

  EXPECT_EQ(member(server.item(a_id), "body")->as_string(), "A changed\n");
  // Two changes of one skill in one run: the second is sent against the rev
  // the first one's answer gave, so neither is refused as stale.
  EXPECT_EQ(server.rev(skill_id), 4);
  // The expected file order is the order of the uploads, not the one the skill was added with:
  // ref.md, run.sh, then more.txt.
  EXPECT_EQ(json::to_compact_text(*member(server.item(skill_id), "files")),
            R"([{"path":"ref.md","text":"ref 2\n"},{"path":"run.sh","text":"echo 2\n"},)"
            R"({"path":"more.txt","text":"more"}])");

  // The new skill is the last item created in that run, after new.md, so its id is taken from the
  // end of the list.
  const int64_t fresh = server.ids().back();
  const json::Value created = server.item(fresh);
  // The local SKILL.md has no header block, so the name comes from its folder and the description
  // is a default built from that name. An empty folder means the skill lies directly under the top
  // folder.
  EXPECT_EQ(member(created, "name")->as_string(), "fresh");
  EXPECT_EQ(member(created, "description")->as_string(), "fresh 작업에 쓰는 지식");
  EXPECT_EQ(member(created, "body")->as_string(), "Just a body");
  EXPECT_EQ(member(created, "folder")->as_string(), "");

  // The skill is now in the saved state with an id, so its README.md can be sent. A third run then
  // finds nothing left to do.
  const SyncReport next = run();
  EXPECT_EQ(next.created, std::vector<std::string>{"프로젝트 지식/fresh/README.md"});
  EXPECT_EQ(json::to_compact_text(*member(server.item(fresh), "files")),
            R"([{"path":"README.md","text":"readme"}])");
  const SyncReport quiet = run();
  EXPECT_TRUE(quiet.created.empty() && quiet.updated.empty() && quiet.downloaded.empty());
}

// The server edit raises the rev from 1 to 2 while the local text also differs from the recorded
// hash, so neither side may win. The local file stays in place, and the server's text is written
// beside it under a name carrying that rev.
TEST_F(SyncRun, BothSidesChangedGiveAConflictCopy) {
  start_synced();
  write(kA, "mine\n");
  server.edit(a_id, {{"body", "theirs"}});
  const SyncReport r = run();
  const std::string copy = "개발 지침/team/a.conflict-v2.md";
  EXPECT_EQ(read(kA), "mine\n");
  EXPECT_EQ(read(copy), "theirs\n");
  ASSERT_EQ(r.conflicts.size(), 1u);
  EXPECT_EQ(
      json::to_compact_text(r.conflicts[0]),
      R"({"copy":"개발 지침/team/a.conflict-v2.md","path":"개발 지침/team/a.md","rev":2,"why":"both_changed"})");
  // The conflict waits: the copy is never uploaded, the file never replaced.
  const SyncReport again = run();
  EXPECT_TRUE(again.updated.empty() && again.created.empty());
  // No action is due, yet the conflict is reported, because the report lists what the state still
  // holds.
  EXPECT_EQ(again.conflicts.size(), 1u);
  EXPECT_EQ(server.count("PUT", a_id) + server.count("POST"), 0u);

  // A newer server rev raises it afresh: the old copy goes, the new one comes.
  server.edit(a_id, {{"body", "theirs again"}});
  // The rev is now 3 while the conflict was recorded at 2, which is what replaces the copy.
  run();
  EXPECT_FALSE(exists(copy));
  EXPECT_EQ(read("개발 지침/team/a.conflict-v3.md"), "theirs again\n");
}

// The listing still shows rev 1, so the run plans a plain upload and learns of the newer rev only
// from the 409 answer.
TEST_F(SyncRun, UploadRefusedAsStaleBecomesAConflict) {
  start_synced();
  write(kA, "mine\n");
  server.script(FakeKnowledge::Call{"PUT", a_id}, 409,
                R"({"error":"stale","detail":{"current_rev":12}})");
  const SyncReport r = run();
  EXPECT_TRUE(r.updated.empty());
  EXPECT_EQ(read(kA), "mine\n");
  // The 12 in the name comes from `current_rev` in the refusal. The fake's item was never edited,
  // so the copy holds its original text.
  EXPECT_EQ(read("개발 지침/team/a.conflict-v12.md"), "A text\n");
  EXPECT_EQ(state().conflicts.at(kA), (Conflict{.id = a_id,
                                                .part = "",
                                                .rev = 12,
                                                .copy = "개발 지침/team/a.conflict-v12.md",
                                                .why = "both_changed"}));
}

// Deleting takes three steps: a run notices the missing file and asks, resolve_deletions records
// the answer in the folder, and the next run deletes. Without an answer each run asks again and
// the item stays.
TEST_F(SyncRun, LocalDeletionsWaitForConfirmation) {
  start_synced();
  ASSERT_EQ(::unlink(dir.file(kA).c_str()), 0);
  const SyncReport asked = run();
  EXPECT_EQ(asked.awaiting_delete, std::vector<std::string>{kA});
  EXPECT_FALSE(server.item(a_id).is_null());
  EXPECT_EQ(run().awaiting_delete, std::vector<std::string>{kA});

  ASSERT_TRUE(resolve_deletions(dir.path(), {kA}, true).has_value());
  const SyncReport deleted = run();
  EXPECT_EQ(deleted.deleted_on_server, std::vector<std::string>{kA});
  // The deletion must clear all traces: the item, its file record and the confirmation. A leftover
  // confirmation could act on a later file of the same path.
  EXPECT_TRUE(server.item(a_id).is_null());
  EXPECT_FALSE(state().files.contains(kA));
  EXPECT_TRUE(state().deletes.empty());
}

// A confirmed deletion whose server copy changed after the user confirmed it
// brings the new copy back instead of deleting it.
TEST_F(SyncRun, ConfirmedDeletionOfAChangedServerCopyDownloadsAgain) {
  start_synced();
  ASSERT_EQ(::unlink(dir.file(kA).c_str()), 0);
  run();
  ASSERT_TRUE(resolve_deletions(dir.path(), {kA}, true).has_value());
  // The edit moves the item from rev 1 to rev 2, so the confirmation was given for a text that is
  // no longer the server's.
  server.edit(a_id, {{"body", "rewritten by a colleague"}});
  const SyncReport r = run();
  EXPECT_TRUE(r.deleted_on_server.empty());
  EXPECT_EQ(r.downloaded, std::vector<std::string>{kA});
  EXPECT_EQ(read(kA), "rewritten by a colleague\n");
  EXPECT_EQ(server.count("DELETE", a_id), 0u);
  EXPECT_TRUE(state().deletes.empty());
}

TEST_F(SyncRun, DeletingASkillMainFileDeletesTheSkill) {
  start_synced();
  ASSERT_EQ(::unlink(dir.file(kMain).c_str()), 0);
  run();
  ASSERT_TRUE(resolve_deletions(dir.path(), {kMain}, true).has_value());
  // A 404 answer to the DELETE counts as success, since the item is gone either way; the run must
  // still report the deletion and drop the records.
  server.script(FakeKnowledge::Call{"DELETE", skill_id}, 404, "");  // already gone
  const SyncReport r = run();
  EXPECT_EQ(r.deleted_on_server, std::vector<std::string>{kMain});
  // run.sh was not deleted by the user, but it belongs to the skill and has no item left to sync
  // with.
  EXPECT_FALSE(exists(kRun));
  const State s = state();
  EXPECT_FALSE(s.files.contains(kMain) || s.files.contains(kRun));
  // The skill's other file was moved aside, not lost.
  const std::string removed = dir.file(".orvo/.removed");
  EXPECT_EQ(::access(removed.c_str(), F_OK), 0);
}

// Covers three local changes: an edit and a new file are reported as not uploaded, and a missing
// file is downloaded again instead of being put up for deletion.
TEST_F(SyncRun, ReadOnlySendsNothing) {
  start_synced();
  write(kA, "mine\n");
  ASSERT_EQ(::unlink(dir.file(kRun).c_str()), 0);
  write("개발 지침/new.md", "x");
  const SyncReport r = run(true);
  EXPECT_EQ(why_of(r, kA), "읽기 전용 프로젝트라 서버에 올리지 않습니다");
  EXPECT_EQ(why_of(r, "개발 지침/new.md"), "읽기 전용 프로젝트라 서버에 올리지 않습니다");
  EXPECT_EQ(r.downloaded, std::vector<std::string>{kRun});
  EXPECT_EQ(read(kRun), "echo 1\n");
  // Checked over the whole log, so a write request that happened to fail would be caught as well.
  for (const FakeKnowledge::Seen& s : server.seen()) EXPECT_EQ(s.method, "GET") << s.path;
}

// A changed folder on the server moves the local file instead of downloading it anew, and a skill
// gone from the server takes its unchanged local files with it.
TEST_F(SyncRun, ServerMovesRenamesAndDrops) {
  start_synced();
  server.edit(a_id, {{"folder", "moved"}});
  server.remove(skill_id);
  const SyncReport r = run();
  EXPECT_EQ(r.moved, std::vector<std::string>{kA + " → 개발 지침/moved/a.md"});
  EXPECT_EQ(read("개발 지침/moved/a.md"), "A text\n");
  EXPECT_FALSE(exists(kA));
  EXPECT_EQ(r.removed_locally, (std::vector<std::string>{kMain, kRef, kRun}));
  EXPECT_FALSE(exists(kRun));

  // A local rename of an instruction renames the item on the server.
  ASSERT_EQ(::rename(dir.file("개발 지침/moved/a.md").c_str(), dir.file("개발 지침/b.md").c_str()),
            0);
  // The old path is missing and a new path holds the same text, which must be read as one move:
  // neither a deletion to confirm nor a new item. b.md lies directly under the top folder, so the
  // item's folder becomes empty.
  const SyncReport renamed = run();
  EXPECT_EQ(renamed.moved, std::vector<std::string>{"개발 지침/moved/a.md → 개발 지침/b.md"});
  EXPECT_EQ(member(server.item(a_id), "name")->as_string(), "b.md");
  EXPECT_EQ(member(server.item(a_id), "folder")->as_string(), "");
  EXPECT_TRUE(renamed.awaiting_delete.empty() && renamed.created.empty());
}

// Unlike an unchanged file, which is removed along with its item, a locally edited one is kept and
// the conflict is recorded as "server_deleted".
TEST_F(SyncRun, ServerDroppingAChangedFileRecordsAConflict) {
  start_synced();
  write(kA, "mine\n");
  server.remove(a_id);
  run();
  EXPECT_EQ(read(kA), "mine\n");
  EXPECT_EQ(state().conflicts.at(kA).why, "server_deleted");
}

TEST_F(SyncRun, AFailedActionLeavesTheOthersToRun) {
  start_synced();
  write(kA, "mine\n");
  write(kRun, "echo 3\n");
  // The scripted answer serves one request, so the next run's upload goes through. The problem
  // line is the "error" text of the server's answer.
  server.script(FakeKnowledge::Call{"PUT", a_id}, 500, R"({"error":"저장소가 잠시 멈췄습니다"})");
  const SyncReport r = run();
  EXPECT_EQ(r.problems, std::vector<std::string>{"저장소가 잠시 멈췄습니다"});
  EXPECT_EQ(r.updated, std::vector<std::string>{kRun});
  // The failed file is sent again by the next run.
  EXPECT_EQ(run().updated, std::vector<std::string>{kA});
}

// Item names from the server holding a line feed, a tab or an escape never
// become file names; the other items still come down.
TEST_F(SyncRun, ServerNamesWithControlCharactersAreNotWritten) {
  server.add_instruction("team", "a\nb.md", "x\n");
  server.add_instruction("te\tam", "c.md", "x\n");
  server.add_skill("ops", "de\x1b]0;T\x07ploy", "d", "s", {});
  server.add_skill("ops", "fine", "d", "s", {{"r\u202e.md", "x\n"}});
  server.add_instruction("team", "ok.md", "ok\n");
  const SyncReport r = run();
  // One problem for each refused name: a line feed in a file name, a tab in a folder, an escape in
  // a skill name and a hidden direction mark in a skill's file. The skill "fine" still gets its
  // SKILL.md although its other file is refused.
  EXPECT_EQ(r.problems.size(), 4u) << testing::PrintToString(r.problems);
  EXPECT_EQ(read("개발 지침/team/ok.md"), "ok\n");
  EXPECT_EQ(read("프로젝트 지식/ops/fine/SKILL.md"),
            "---\nname: \"fine\"\ndescription: \"d\"\n---\n\ns\n");
  std::vector<std::string> names;
  // Folders are visited as entries of their own, so looking at the last path component of each
  // entry covers the whole path.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  for (const std::string& n : names) {
    EXPECT_FALSE(utf8::has_control_or_hidden(n)) << testing::PrintToString(n);
  }
}

TEST_F(SyncRun, AFolderOfAnotherNamespaceIsRefused) {
  start_synced();
  const std::string before = read(".orvo/sync.json");
  // Each round breaks one half of the binding: ns 8 at the right address, then ns 7 at another
  // address.
  for (int64_t ns : {8, 7}) {
    FakeTransport other(server, ns == 7 ? "https://other.example" : "https://orvo.example");
    const Result<SyncReport> r = sync_folder(other, dir.path(), ns, false);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(),
              "이 폴더는 다른 서버나 프로젝트와 동기화한 폴더입니다. 빈 폴더를 고르십시오");
  }
  EXPECT_EQ(read(".orvo/sync.json"), before);
  // The log was cleared by start_synced, so an empty log shows that the refusal comes before the
  // first request.
  EXPECT_TRUE(server.seen().empty());

  // A matching ns without a server takes the client's; ns 0 binds nothing.
  State s = state();
  s.server.clear();
  ASSERT_TRUE(save_state(dir.path(), s).has_value());
  run();
  EXPECT_EQ(state().server, "https://orvo.example");
  s = state();
  // With ns 0 the saved server is not compared at all, so even a different address is replaced by
  // the client's.
  s.ns = 0;
  s.server = "https://other.example";
  ASSERT_TRUE(save_state(dir.path(), s).has_value());
  run();
  EXPECT_EQ(state().ns, 7);
  EXPECT_EQ(state().server, "https://orvo.example");
}

TEST_F(SyncRun, ListingFailuresEndTheRunWithoutSaving) {
  // The listing is the run's first request, and here it is scripted as a GET with id 0. A failure
  // there returns before any file or state is written, so not even the .orvo folder appears.
  server.script(FakeKnowledge::Call{"GET", 0}, 401, "");
  Result<SyncReport> r = sync_folder(transport, dir.path(), 7, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "로그인이 끝났습니다. 다시 로그인하십시오");
  server.script(FakeKnowledge::Call{"GET", 0}, 502, "bad gateway");
  r = sync_folder(transport, dir.path(), 7, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "서버가 오류로 답했습니다(응답 코드 502)");
  EXPECT_FALSE(exists(".orvo"));
}

// A local file the scan cannot take is no deletion: the file stays, nothing
// is asked, sent or downloaded over it, and the report says why.
TEST_F(SyncRun, FilesTheScanSkipsAreLeftAlone) {
  start_synced();
  // 262,145 is 256 * 1024 + 1, one byte over the limit.
  write(kA, std::string(262'145, 'x'));
  // The explicit length keeps the NUL and the bytes after it; built from the literal alone, the
  // string would end at "bin".
  write(kRun, std::string("bin\0ary", 7));
  // The server copy changes as well, which would normally call for a download or a conflict copy.
  // The skipped file must still keep its content.
  server.edit(a_id, {{"body", "changed on the server"}});
  const SyncReport r = run();
  EXPECT_EQ(why_of(r, kA), "256KB 를 넘어 동기화하지 않습니다");
  EXPECT_EQ(why_of(r, kRun), "글 파일(UTF-8)이 아니라 동기화하지 않습니다");
  EXPECT_TRUE(r.awaiting_delete.empty());
  EXPECT_TRUE(r.downloaded.empty());
  EXPECT_EQ(read(kA), std::string(262'145, 'x'));
  EXPECT_EQ(read(kRun), std::string("bin\0ary", 7));
  // The records stay too, so a later run can still compare a file that has become readable with
  // its last synced state.
  EXPECT_TRUE(state().files.contains(kA) && state().files.contains(kRun));
}

// Records of a crafted state file whose paths the sync may not touch are
// dropped at load, one problem line each: a conflict whose "copy" names a
// user's file does not get that file deleted when the conflict is raised
// again, and nothing outside the folder is reached.
TEST_F(SyncRun, CraftedStateRecordsAreDropped) {
  TempDir outside;
  const std::string victim = outside.write("victim.md", "keep me");
  // Only the folder's own name is needed: from the knowledge folder, "../../" leads out of the
  // work folder to its parent, where the second temporary folder is expected to lie as well.
  const std::string outside_name = outside.path().substr(outside.path().rfind('/') + 1);
  write("개발 지침/user.md", "user text");
  const int64_t x = server.add_instruction("", "x.md", "server x");
  // The item is now at rev 2 and the crafted conflict says 1, so a kept record would be raised
  // again and its "copy", the user's file, removed.
  server.edit(x, {{"body", "server x 2"}});
  // The ns matches and the empty server is accepted, so the run is not refused and gets as far as
  // handling the records.
  write(".orvo/sync.json",
        "{\"server\": \"\", \"ns\": 7, \"files\": {\"개발 지침/../../" + outside_name +
            "/victim.md\": [3, \"\", 1, \"\"], \"/etc/hostname\": [3, \"\", 1, \"\"]}, "
            "\"conflicts\": {\"개발 지침/x.md\": [" +
            std::to_string(x) +
            ", \"\", 1, \"개발 지침/user.md\", \"both_changed\"]}, \"deletes\": [\"../x\"]}");
  const SyncReport r = run();
  // Two file records, one conflict and one deletion are dropped. Without its conflict x.md is
  // simply a new server file and is downloaded.
  EXPECT_EQ(r.problems.size(), 4u);
  EXPECT_EQ(testing_support::read_file(victim), "keep me");
  EXPECT_EQ(read("개발 지침/user.md"), "user text");
  EXPECT_EQ(read("개발 지침/x.md"), "server x 2\n");
  const std::string saved = read(".orvo/sync.json");
  EXPECT_EQ(saved.find(".."), std::string::npos) << saved;
  EXPECT_EQ(saved.find("/etc/"), std::string::npos) << saved;
}

// A file of exactly 256 KiB is taken and one byte more is skipped. Dot-led names, the conflict
// copy and files outside the two knowledge folders appear in neither result, as they are not
// candidates at all.
TEST(SyncScan, TakesWhatFitsAndSkipsTheRest) {
  TempDir dir;
  dir.write("개발 지침/exact.md", std::string(262'144, 'a'));
  dir.write("개발 지침/over.md", std::string(262'145, 'a'));
  dir.write("개발 지침/.hidden.md", "h");
  dir.write("개발 지침/.team/a.md", "h");
  dir.write("개발 지침/nul.md", std::string("a\0b", 3));
  // The byte E9 is a Latin-1 letter but an incomplete sequence in UTF-8, so the file is not
  // accepted as text.
  dir.write("개발 지침/latin.md", "caf\xE9");
  dir.write("개발 지침/a.conflict-v3.md", "copy");
  dir.write("docs/other.md", "not knowledge");
  ::mkdir(dir.file("프로젝트 지식").c_str(), 0700);
  // The link leads back to the instruction folder: if it were followed, exact.md would turn up a
  // second time under the skill folder.
  ASSERT_EQ(::symlink(dir.file("개발 지침").c_str(), dir.file("프로젝트 지식/linked").c_str()), 0);

  const LocalScan scan = scan_local_files(dir.path());
  std::vector<std::string> taken;
  for (const auto& entry : scan.texts) taken.push_back(entry.first);
  EXPECT_EQ(taken, std::vector<std::string>{"개발 지침/exact.md"});
  const PathMap skipped = {{"개발 지침/latin.md", "글 파일(UTF-8)이 아니라 동기화하지 않습니다"},
                           {"개발 지침/nul.md", "글 파일(UTF-8)이 아니라 동기화하지 않습니다"},
                           {"개발 지침/over.md", "256KB 를 넘어 동기화하지 않습니다"}};
  EXPECT_EQ(scan.skipped, skipped);
}

TEST(SyncScan, TakesAtMostTwoThousandFiles) {
  TempDir dir;
  // Numbers 0 to 2000 make 2,001 files. Padding to four digits makes name order equal number
  // order, so the one left over is 2000.md.
  for (int i = 0; i < 2001; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.md", i);
    dir.write("개발 지침/" + std::string(name), "x");
  }
  const LocalScan scan = scan_local_files(dir.path());
  EXPECT_EQ(scan.texts.size(), 2000u);
  EXPECT_EQ(scan.texts.rbegin()->first, "개발 지침/1999.md");
  EXPECT_EQ(scan.skipped,
            (PathMap{{"개발 지침/2000.md", "파일이 2,000개를 넘어 이번 동기화에서 건너뜁니다"}}));
}

// A knowledge folder that is a link is not scanned at all.
TEST(SyncScan, LinkedKnowledgeFolderIsNotScanned) {
  TempDir dir;
  TempDir elsewhere;
  elsewhere.write("a.md", "x");
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), dir.file("개발 지침").c_str()), 0);
  // a.md would be taken if the link were followed, so an empty result shows that the folder was
  // not opened.
  EXPECT_TRUE(scan_local_files(dir.path()).texts.empty());
}

}  // namespace
}  // namespace orvo::filesync
