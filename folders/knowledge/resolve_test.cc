/*
 * Runs conflict resolution against a temporary folder and a model of the server. The fixture
 * produces a real conflict by syncing, changing both sides and syncing again, so the state file
 * and the copy come from the sync itself. Each test then settles it one way and checks the files,
 * the saved state and the requests sent. Some sync once more to see that the result holds.
 */
#include "folders/knowledge/resolve.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "folders/knowledge/paths.h"
#include "folders/knowledge/state_store.h"
#include "folders/knowledge/sync.h"
#include "folders/knowledge/test_transport.h"
#include "testing/process.h"

namespace orvo::filesync {
namespace {

namespace json = remote::json;
using testing_support::FakeKnowledge;
using testing_support::TempDir;

const std::string kA = "개발 지침/a.md";
const std::string kCopy = "개발 지침/a.conflict-v2.md";

class Resolve : public ::testing::Test {
 protected:
  // A both-changed conflict on a.md: the local text "mine", the server's
  // "theirs" at rev 2 in the copy.
  void SetUp() override {
    // The first sync brings "base" down and records it at rev 1. The edit then puts the server at
    // rev 2 while the local text differs too, so the second sync can only record a conflict.
    id = server.add_instruction("", "a.md", "base");
    ASSERT_TRUE(sync_folder(transport, dir.path(), 1, false).has_value());
    dir.write(kA, "mine\n");
    server.edit(id, {{"body", "theirs"}});
    ASSERT_TRUE(sync_folder(transport, dir.path(), 1, false).has_value());
    ASSERT_TRUE(load_state(dir.path()).conflicts.contains(kA));
    // From here on the log holds only what a test itself causes.
    server.clear_log();
  }
  Result<void> resolve(std::string_view path, bool keep_local) {
    return resolve_conflict(transport, dir.path(), 1, path, keep_local);
  }
  std::string read(const std::string& rel) const {
    return testing_support::read_file(dir.file(rel));
  }
  bool exists(const std::string& rel) const { return ::access(dir.file(rel).c_str(), F_OK) == 0; }

  TempDir dir;
  // Declared before the transport, which is built from it, as members are initialised in the order
  // of their declaration.
  FakeKnowledge server{1};
  FakeTransport transport{server};
  int64_t id = 0;
};

TEST_F(Resolve, NoRecordChangesNothing) {
  // The raw bytes are compared, so even a rewrite with other contents would show.
  const std::string before = read(".orvo/sync.json");
  const Result<void> r = resolve("개발 지침/other.md", true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "충돌 기록이 없습니다");
  EXPECT_EQ(read(".orvo/sync.json"), before);
  EXPECT_TRUE(server.seen().empty());
}

TEST_F(Resolve, KeepingTheLocalSideSendsItAgainstTheConflictRev) {
  ASSERT_TRUE(resolve(kA, true).has_value());
  const std::vector<FakeKnowledge::Seen> seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  // base_rev is 2, the rev in the conflict record, not the 1 of the last agreed base.
  EXPECT_EQ(json::to_compact_text(seen[0].body), R"({"base_rev":2,"body":"mine\n"})");
  EXPECT_EQ(read(kA), "mine\n");
  EXPECT_FALSE(exists(kCopy));
  const State s = load_state(dir.path());
  EXPECT_TRUE(s.conflicts.empty());
  // The accepted PUT raised rev 2 to 3. The expected hash is that of the text without the final
  // newline the file has.
  EXPECT_EQ(s.files.at(kA), (Base{.id = id, .part = "", .rev = 3, .sha = path_hash(kA, "mine")}));
  // Nothing is left to do.
  const Result<SyncReport> next = sync_folder(transport, dir.path(), 1, false);
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(next->updated.empty() && next->downloaded.empty() && next->conflicts.empty());
}

TEST_F(Resolve, KeepingTheLocalSideAfterAnotherServerChangeFails) {
  // The server is now at rev 3 while the record still says 2, so the PUT is refused.
  server.edit(id, {{"body", "theirs again"}});
  const Result<void> r = resolve(kA, true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "그사이 서버에서 또 바뀌었습니다. 다시 동기화한 뒤 고르십시오");
  // After the refusal both the copy and the record remain, so the user can sync and choose again.
  EXPECT_TRUE(exists(kCopy));
  EXPECT_TRUE(load_state(dir.path()).conflicts.contains(kA));
}

TEST_F(Resolve, TakingTheServerSideReplacesTheFileWithTheCopy) {
  ASSERT_TRUE(resolve(kA, false).has_value());
  EXPECT_EQ(read(kA), "theirs\n");
  EXPECT_FALSE(exists(kCopy));
  // The copy already holds the server's text, so no request is needed.
  EXPECT_TRUE(server.seen().empty());
  const State s = load_state(dir.path());
  EXPECT_TRUE(s.conflicts.empty());
  EXPECT_EQ(s.files.at(kA), (Base{.id = id, .part = "", .rev = 2, .sha = part_hash("", "theirs")}));
}

TEST_F(Resolve, ALocalFileThatIsNotTextCannotBeKept) {
  // In UTF-8 the byte E9 opens a sequence of three bytes, so a text that ends right after it is
  // invalid.
  dir.write(kA, "caf\xE9");
  const Result<void> r = resolve(kA, true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), kA + " 을 읽지 못했습니다");
  // The text is checked before anything is sent.
  EXPECT_TRUE(server.seen().empty());
}

TEST_F(Resolve, KeepingALocalFileTheServerDropped) {
  // Settle the conflict first, then have the server drop a changed file.
  ASSERT_TRUE(resolve(kA, false).has_value());
  // The edit matters: an unchanged file would simply be removed when the server drops it, without
  // a conflict.
  dir.write(kA, "edited again\n");
  server.remove(id);
  ASSERT_TRUE(sync_folder(transport, dir.path(), 1, false).has_value());
  ASSERT_EQ(load_state(dir.path()).conflicts.at(kA).why, "server_deleted");

  ASSERT_TRUE(resolve(kA, true).has_value());
  EXPECT_EQ(read(kA), "edited again\n");
  const State s = load_state(dir.path());
  // Both entries must go. A base left behind would make the next sync report the file as dropped
  // by the server again.
  EXPECT_FALSE(s.conflicts.contains(kA) || s.files.contains(kA));
  // The next run sends it as a new file.
  const Result<SyncReport> next = sync_folder(transport, dir.path(), 1, false);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->created, std::vector<std::string>{kA});
}

TEST_F(Resolve, TakingTheServerSideOfADroppedFileTheUserAlsoDeleted) {
  ASSERT_TRUE(resolve(kA, false).has_value());
  dir.write(kA, "edited again\n");
  server.remove(id);
  ASSERT_TRUE(sync_folder(transport, dir.path(), 1, false).has_value());
  // With the file already gone, resolving must still succeed and not fail on the move.
  ASSERT_EQ(::unlink(dir.file(kA).c_str()), 0);
  ASSERT_TRUE(resolve(kA, false).has_value());
  EXPECT_FALSE(load_state(dir.path()).files.contains(kA));

  // With the file still there it is moved aside, not lost.
  dir.write(kA, "edited again\n");
  // The state is written by hand here, since the server's item is gone and another sync would
  // treat the file as new.
  State s = load_state(dir.path());
  s.files[kA] = Base{.id = id, .part = "", .rev = 1, .sha = "x"};
  s.conflicts[kA] = Conflict{.id = id, .part = "", .rev = 0, .copy = "", .why = "server_deleted"};
  ASSERT_TRUE(save_state(dir.path(), s).has_value());
  ASSERT_TRUE(resolve(kA, false).has_value());
  EXPECT_FALSE(exists(kA));
  EXPECT_TRUE(exists(".orvo/.removed"));
}

}  // namespace
}  // namespace orvo::filesync
