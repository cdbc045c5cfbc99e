/*
 * Checks how a chat's memo reaches disk and comes back, above all when several chats share one
 * file. The fixture gives each test its own folder; load() goes through load_memo_from, while
 * stored() parses the file directly, so memory and disk can be compared. Most merge tests load two
 * or more memos before any of them is saved. Each then holds its own snapshot in loaded, and a
 * save has to tell what that chat changed from what another chat wrote meanwhile. The last test
 * repeats this with real processes.
 */
#include "chat/memo.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat/memo_wire.h"
#include "testing/process.h"

namespace orvo::chat {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

constexpr std::string_view kServer = "https://orvo.example";

TEST(MemoFile, NamesForAccounts) {
  EXPECT_EQ(memo_file_name("kim.dev@corp_1-2"), "chat-kim.dev@corp_1-2.json");
  // Three Hangul characters give three underscores although they take nine bytes in UTF-8, so
  // replacement goes by character.
  EXPECT_EQ(memo_file_name("김철수"), "chat-___.json");
  EXPECT_EQ(memo_file_name("a b/c\\..x"), "chat-a_b_c_..x.json");
  // An empty account also drops the dash, giving "chat.json" and not "chat-.json".
  EXPECT_EQ(memo_file_name(""), "chat.json");
}

TEST(MemoFile, ConversationKeys) {
  EXPECT_EQ(conv_memo_key(42, "/home/kim/app"), "42@/home/kim/app");
  EXPECT_EQ(conv_memo_key(42, std::nullopt), "42");
  EXPECT_EQ(conv_memo_key(-1, std::nullopt), "-1");
}

class MemoStore : public testing::Test {
 protected:
  TempDir dir;
  // Members are initialised in declaration order, so dir has to stay above path, which is built
  // from it.
  std::string path = dir.file("conf/chat.json");

  Memo load() { return load_memo_from(path, kServer); }
  MemoRecord stored() { return wire::memo_from_text(read_file(path)).value(); }
};

TEST_F(MemoStore, NothingStoredGivesAFreshMemoAndASaveWritesItPrivately) {
  Memo m = load();
  EXPECT_EQ(m.server, kServer);
  // The cast compares only the MemoRecord part with the snapshot. Equal parts mean that a fresh
  // memo has no changes to merge yet.
  EXPECT_EQ(static_cast<const MemoRecord&>(m), *m.loaded);
  m.project = "7";
  save_memo_to(path, m);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask keeps the permission bits alone; 0600 lets just the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(std::filesystem::exists(dir.file("conf/chat.lock")));
  EXPECT_EQ(stored().project, "7");
  EXPECT_EQ(load().project, "7");
}

TEST_F(MemoStore, AFileOfAnotherServerOrWithoutServerCountsAsNone) {
  // The third text names the right server but has a number for project. That refuses the whole
  // record, so it too loads as nothing stored.
  for (const char* text : {R"({"server":"https://other","project":"3"})", R"({"project":"3"})",
                           R"({"server":"https://orvo.example","project":3})"}) {
    dir.write("conf/chat.json", text);
    Memo m = load();
    EXPECT_FALSE(m.project) << text;
    m.model = "small-x";
    save_memo_to(path, m);
    EXPECT_EQ(stored().server, kServer) << text;
    // The save must not merge the discarded file's project back in, so the new file holds the
    // model alone beside the server.
    EXPECT_FALSE(stored().project) << text;
    EXPECT_EQ(stored().model, "small-x") << text;
  }
}

TEST_F(MemoStore, UnknownMembersLoadAndAreGoneAfterTheNextSave) {
  dir.write("conf/chat.json", R"({"server":"https://orvo.example","later":{"x":[1]},"model":"m"})");
  Memo m = load();
  EXPECT_EQ(m.model, "m");
  save_memo_to(path, m);
  EXPECT_EQ(read_file(path).find("later"), std::string::npos);
}

TEST_F(MemoStore, TwoChatsKeepEachOthersChanges) {
  // Both snapshots are taken before either save, so b knows nothing of the folder and model that a
  // is about to write.
  Memo a = load(), b = load();
  a.folders["/a"] = "1";
  a.model = "m-a";
  save_memo_to(path, a);
  b.folders["/b"] = "2";
  b.project = "2";
  // b never touched model, so its unset value is no change and "m-a" from the file stands.
  save_memo_to(path, b);
  const MemoRecord s = stored();
  EXPECT_EQ(s.folders, (std::map<std::string, std::string>{{"/a", "1"}, {"/b", "2"}}));
  EXPECT_EQ(s.model, "m-a");
  EXPECT_EQ(s.project, "2");
  // The memo in memory became the merged file, so the next save of a keeps b's work.
  EXPECT_EQ(b.model, "m-a");
  // a has never seen "/b". Its absence from both a and a's snapshot must not be read as a removal.
  a.conv["9"] = 1;
  save_memo_to(path, a);
  EXPECT_EQ(stored().folders.size(), 2u);
}

TEST_F(MemoStore, ARemovedEntryStaysRemovedUnlessTheOtherChatChangedIt) {
  Memo seed = load();
  seed.conv = {{"1", 10}, {"2", 20}};
  save_memo_to(path, seed);

  // All three snapshots hold "1" as 10, which is what the later saves are measured against.
  Memo a = load(), b = load(), c = load();
  a.conv.erase("1");  // as /new does
  save_memo_to(path, a);
  // b still carries "1" in memory, but unchanged from its snapshot, so saving b must not bring the
  // entry back.
  b.model = "unrelated";
  save_memo_to(path, b);
  EXPECT_FALSE(stored().conv.contains("1"));

  // Here 11 differs from the snapshot's 10, so this is a change by c and outlives the removal by
  // a.
  c.conv["1"] = 11;  // loaded before the removal and changed the entry itself
  save_memo_to(path, c);
  EXPECT_EQ(stored().conv.at("1"), 11);
  EXPECT_EQ(stored().conv.at("2"), 20);
}

TEST_F(MemoStore, LaterSaveWinsOnTheSameMember) {
  Memo a = load(), b = load();
  a.model = "one";
  b.model = "two";
  save_memo_to(path, a);
  save_memo_to(path, b);
  EXPECT_EQ(stored().model, "two");
  // Clearing is a change too.
  Memo c = load();
  // The snapshot has "two" and memory has none; that difference has to reach the file as null, not
  // be taken for an untouched member.
  c.model.reset();
  save_memo_to(path, c);
  EXPECT_FALSE(stored().model);
}

TEST_F(MemoStore, ALeftoverTemporaryFileDoesNotStopSaving) {
  // Leftovers in two name shapes, one fixed and one with a number and hex digits. Two saves
  // follow, so a later replacement of the file is covered as well as the first.
  dir.write("conf/chat.json.tmp", "half");
  dir.write("conf/chat.2147480000-0123456789abcdef.tmp", "half");
  Memo m = load();
  m.project = "5";
  save_memo_to(path, m);
  EXPECT_EQ(stored().project, "5");
  m.project = "6";
  save_memo_to(path, m);
  EXPECT_EQ(stored().project, "6");
}

TEST_F(MemoStore, AFolderThatCannotBeMadeLeavesTheMergedMemoInMemory) {
  // "file" is a regular file, so no folder of that name can be made and the save cannot write
  // under it.
  dir.write("file", "x");
  Memo m = load_memo_from(dir.file("file/chat.json"), kServer);
  m.project = "5";
  save_memo_to(dir.file("file/chat.json"), m);
  EXPECT_EQ(m.project, "5");
  // The snapshot advances along with the memo, even though nothing reached the disk.
  EXPECT_EQ(m.loaded->project, "5");
}

// Several processes load the same memo, then all save at once, each its own
// folder: the lock and the merge keep every one.
TEST_F(MemoStore, ProcessesSavingAtOnceAllKeepTheirEntries) {
  Memo seed = load();
  save_memo_to(path, seed);
  constexpr int kChildren = 6;
  // Children report on loaded once they hold their memo; closing go then releases them all
  // together.
  int loaded[2], go[2];
  ASSERT_EQ(::pipe(loaded), 0);
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must close its copy of go's write end, since a read sees end of file only when no
    // process holds that end open.
    if (pid == 0) {
      ::close(loaded[0]);
      ::close(go[1]);
      Memo m = load();
      (void)!::write(loaded[1], "x", 1);
      char c;
      (void)!::read(go[0], &c, 1);  // returns when the parent closes its end
      m.folders["/work/" + std::to_string(i)] = std::to_string(i);
      m.folders_at["/work/" + std::to_string(i)] = static_cast<uint64_t>(i);
      // The _exit that follows keeps the child from returning into the test runner and running
      // teardown and reports a second time.
      save_memo_to(path, m);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(loaded[1]);
  ::close(go[0]);
  // One byte per child: after six reads each has loaded the seed, so no child can start from
  // another's saved result.
  for (int i = 0; i < kChildren; ++i) {
    char c;
    ASSERT_EQ(::read(loaded[0], &c, 1), 1);
  }
  ::close(go[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(loaded[0]);
  const MemoRecord s = stored();
  // A lost update would show here as fewer than six folders, with the file's text printed to tell
  // which are missing.
  EXPECT_EQ(s.folders.size(), static_cast<size_t>(kChildren)) << read_file(path);
  EXPECT_EQ(s.folders_at.size(), static_cast<size_t>(kChildren));
}

}  // namespace
}  // namespace orvo::chat
