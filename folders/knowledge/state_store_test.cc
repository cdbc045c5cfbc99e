/*
 * Checks the state file and the file steps around it in temporary folders, without a server: rows
 * come from test_row and states are built by hand. The tests cover loading and saving, the limits
 * of local texts, moving files aside, bringing an item down, and the user's view of deletions and
 * conflicts. Most save or apply first and then compare both the records and the bytes on disk.
 */
#include "folders/knowledge/state_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "folders/knowledge/paths.h"
#include "folders/knowledge/test_transport.h"
#include "testing/process.h"

namespace orvo::filesync {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

const std::string kA = "개발 지침/a.md";

TEST(SyncStateFile, MissingOrDamagedFilesLoadEmpty) {
  TempDir dir;
  EXPECT_EQ(load_state(dir.path()), State{});
  // Three kinds of damage: text that is not JSON, a state without its server, and a record in
  // array form whose rev is one above the largest int32_t, 2147483647.
  for (const char* text :
       {"not json", R"({"ns": 1})",
        R"({"server": "s", "ns": 1, "files": {"개발 지침/a.md": [1, "", 2147483648, ""]}})"}) {
    dir.write(".orvo/sync.json", text);
    EXPECT_EQ(load_state(dir.path()), State{}) << text;
  }
}

TEST(SyncStateFile, SavesAndLoadsThroughTheFolder) {
  TempDir dir;
  State s;
  s.server = "https://k";
  s.ns = 4;
  s.files[kA] = Base{.id = 1, .part = "", .rev = 2, .sha = "h"};
  s.deletes.insert(kA);
  ASSERT_TRUE(save_state(dir.path(), s).has_value());
  // Equal after loading means that the path check dropped nothing; the comparison below shows that
  // the file holds just the written text.
  EXPECT_EQ(load_state(dir.path()), s);
  EXPECT_EQ(read_file(dir.file(".orvo/sync.json")), remote::wire::write_sync_state(s));
}

// A link planted as the state folder, or under the state file's temporary
// name, redirects nothing.
TEST(SyncStateFile, PlantedLinksRedirectNothing) {
  TempDir dir;
  TempDir outside;
  // Here the state folder itself is the link, so saving must fail and leave nothing in the folder
  // it points to.
  ASSERT_EQ(::symlink(outside.path().c_str(), dir.file(".orvo").c_str()), 0);
  EXPECT_FALSE(save_state(dir.path(), State{}).has_value());
  EXPECT_EQ(::access(outside.file("sync.json").c_str(), F_OK), -1);

  ASSERT_EQ(::unlink(dir.file(".orvo").c_str()), 0);
  const std::string victim = outside.write("victim", "keep");
  ::mkdir(dir.file(".orvo").c_str(), 0700);
  // Now the state folder is real and only the temporary name is a link. Saving must succeed
  // without writing through it, so the victim keeps its text.
  ASSERT_EQ(::symlink(victim.c_str(), dir.file(".orvo/sync.json.tmp").c_str()), 0);
  ASSERT_TRUE(save_state(dir.path(), State{}).has_value());
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_EQ(load_state(dir.path()), State{});
}

TEST(SyncStateFile, ReadsLocalTextWithinItsLimits) {
  TempDir dir;
  // 262,144 bytes is the limit itself and still passes; the next file has one byte more.
  dir.write(kA, std::string(262'144, 'a'));
  dir.write("개발 지침/big.md", std::string(262'145, 'a'));
  // The lone byte E9 begins a sequence that never ends. It follows three letters, so the message
  // below names offset 3, counted from 0.
  dir.write("개발 지침/latin.md", "caf\xE9");
  EXPECT_EQ(read_local_text(dir.path(), kA)->size(), 262'144u);
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"개발 지침/big.md", "개발 지침/big.md 이 너무 큽니다"},
      {"개발 지침/latin.md",
       "개발 지침/latin.md 은 글 파일이 아닙니다: UTF-8 이 아닌 바이트가 3 번째 바이트에 있습니다"},
      {"개발 지침/none.md", "개발 지침/none.md 을 읽지 못했습니다: No such file or directory"},
  };
  for (const auto& c : cases) {
    const Result<std::string> r = read_local_text(dir.path(), c.path);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error().render(), c.error);
  }
}

TEST(SyncStateFile, MovesFilesAsideUnderTheRemovedFolder) {
  TempDir dir;
  dir.write(kA, "a");
  ASSERT_TRUE(move_to_removed(dir.path(), kA).has_value());
  EXPECT_EQ(::access(dir.file(kA).c_str(), F_OK), -1);
  const std::string removed = dir.file(".orvo/.removed");
  // One folder named by the seconds, holding the file under its own path.
  bool found = false;
  // The clock may move on between the move and this search, so it starts one second ahead and goes
  // back up to a minute until the file turns up.
  for (int64_t s = time(nullptr) + 1; s >= time(nullptr) - 60 && !found; --s)
    found = ::access((removed + "/" + std::to_string(s) + "/" + kA).c_str(), F_OK) == 0;
  EXPECT_TRUE(found);
}

TEST(SyncStateFile, AppliesARemoteItemOnlyWhereTheCallerRecordedAPath) {
  TempDir dir;
  // The two line breaks at the end do not count in the hash of an instruction, so this file equals
  // the server's "text" although the bytes differ.
  dir.write("개발 지침/same.md", "text\n\n");
  dir.write("개발 지침/mine.md", "mine");
  State s;
  s.files["개발 지침/same.md"] = Base{.id = 1, .part = "", .rev = 1, .sha = "old"};
  std::vector<std::string> problems;
  const ItemRow same = test_row("instruction", "same.md", "", "text", 5);
  apply_remote_item(dir.path(), s, same, 1, problems);
  // Same hash: the file is left as it is, the record brought up to date.
  EXPECT_EQ(read_file(dir.file("개발 지침/same.md")), "text\n\n");
  EXPECT_EQ(s.files.at("개발 지침/same.md"),
            (Base{.id = 1, .part = "", .rev = 5, .sha = part_hash("", "text")}));

  // No base is recorded for mine.md, so the local text stays, yet the item is now recorded with
  // rev 2 and the server's hash.
  const ItemRow other = test_row("instruction", "mine.md", "", "server", 2);
  apply_remote_item(dir.path(), s, other, 2, problems);
  EXPECT_EQ(read_file(dir.file("개발 지침/mine.md")), "mine");
  EXPECT_EQ(s.files.at("개발 지침/mine.md").rev, 2);

  // Clearing the hash is what lets the next call write. With the server's hash still recorded,
  // "mine" would count as an unsent change and be kept.
  s.files["개발 지침/mine.md"].sha = "";
  apply_remote_item(dir.path(), s, other, 2, problems);
  EXPECT_EQ(read_file(dir.file("개발 지침/mine.md")), "server\n");
  EXPECT_TRUE(problems.empty());

  // A write that fails is one problem line; the rest goes on.
  ::mkdir(dir.file("개발 지침/dir.md").c_str(), 0700);
  // A folder stands where the file should be, so it can be neither read nor written. The base is
  // needed for the write to be tried at all.
  s.files["개발 지침/dir.md"] = Base{};
  const ItemRow blocked = test_row("instruction", "dir.md", "", "x", 1);
  apply_remote_item(dir.path(), s, blocked, 3, problems);
  EXPECT_EQ(problems, std::vector<std::string>{"개발 지침/dir.md 을 쓰지 못했습니다"});
}

// A file of the item the user changed since its base is the run's to send:
// bringing the item down after a change of another of its files must not
// write over it.
TEST(SyncStateFile, ApplyingAnItemKeepsUnsentLocalChanges) {
  TempDir dir;
  const std::string a = "프로젝트 지식/s/a.txt";
  const std::string b = "프로젝트 지식/s/b.txt";
  dir.write(a, "a sent");
  dir.write(b, "b changed here");
  State s;
  // Both files differ from their bases on disk. Only a is passed as `sent`, so a takes the
  // server's text while b is skipped.
  s.files[a] = Base{.id = 4, .part = "a.txt", .rev = 1, .sha = part_hash("a.txt", "a old")};
  const Base b_base{.id = 4, .part = "b.txt", .rev = 1, .sha = part_hash("b.txt", "b old")};
  s.files[b] = b_base;
  const ItemRow row = test_row("skill", "s", "", "", 2,
                               {{"a.txt", "a sent, as the server keeps it"}, {"b.txt", "b old"}});
  std::vector<std::string> problems;
  apply_remote_item(dir.path(), s, row, 4, problems, a);
  EXPECT_EQ(read_file(dir.file(a)), "a sent, as the server keeps it");
  EXPECT_EQ(read_file(dir.file(b)), "b changed here");
  // The base of b stays at rev 1 with the hash of "b old", although the item is now at rev 2, so
  // "b changed here" still shows as a change to send.
  EXPECT_EQ(s.files.at(b), b_base);
  EXPECT_EQ(s.files.at(a).rev, 2);
}

TEST(SyncStateFile, ResolvingDeletions) {
  TempDir dir;
  State s;
  s.files[kA] = Base{.id = 1, .part = "", .rev = 3, .sha = "h"};
  s.deletes.insert(kA);
  ASSERT_TRUE(save_state(dir.path(), s).has_value());
  // The unknown path has no base and is passed over without an error. For kA the answer is to
  // restore: the deletion is withdrawn and the base is marked to be fetched again.
  ASSERT_TRUE(resolve_deletions(dir.path(), {kA, "개발 지침/unknown.md"}, false).has_value());
  const State kept = load_state(dir.path());
  EXPECT_TRUE(kept.deletes.empty());
  EXPECT_EQ(kept.files.at(kA), (Base{.id = 1, .part = "", .rev = -1, .sha = ""}));

  // The opposite answer on top of the first one: kA is back among the deletions, and the unknown
  // path is still not added.
  ASSERT_TRUE(resolve_deletions(dir.path(), {kA, "개발 지침/unknown.md"}, true).has_value());
  EXPECT_EQ(load_state(dir.path()).deletes, (std::set<std::string, std::less<>>{kA}));
}

TEST(SyncStateFile, ConflictDetails) {
  TempDir dir;
  dir.write(kA, "mine");
  // The name has to pass as a conflict copy, or load_state would drop the record and
  // conflict_details would find none.
  dir.write("개발 지침/a.conflict-v4.md", "theirs");
  State s;
  s.conflicts[kA] = Conflict{
      .id = 1, .part = "", .rev = 4, .copy = "개발 지침/a.conflict-v4.md", .why = "both_changed"};
  // Neither a copy nor a local file exists for this path, so both sides come back as empty strings
  // and the call still succeeds.
  s.conflicts["개발 지침/gone.md"] =
      Conflict{.id = 2, .part = "", .rev = 0, .copy = "", .why = "server_deleted"};
  ASSERT_TRUE(save_state(dir.path(), s).has_value());

  const Result<remote::json::Object> both = conflict_details(dir.path(), kA);
  ASSERT_TRUE(both.has_value());
  // Comparing the whole text also fixes the order of the members, which is the order in which
  // conflict_details puts them.
  EXPECT_EQ(
      remote::json::to_compact_text(*both),
      R"({"mine":"mine","path":"개발 지침/a.md","rev":4,"server":"theirs","why":"both_changed"})");
  const Result<remote::json::Object> gone = conflict_details(dir.path(), "개발 지침/gone.md");
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(*gone->find("server"), remote::json::Value(""));
  EXPECT_EQ(*gone->find("mine"), remote::json::Value(""));
  const Result<remote::json::Object> none = conflict_details(dir.path(), "개발 지침/x.md");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().render(), "충돌 기록이 없습니다");
}

}  // namespace
}  // namespace orvo::filesync
