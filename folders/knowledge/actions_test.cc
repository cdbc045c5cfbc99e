/*
 * Runs single actions through `apply_action` against a fake server and a temporary folder, then
 * inspects the records and the report the action left behind. The focus is on refusals: a
 * forbidden target path, a stale answer and a missing record must each leave the earlier state
 * standing.
 */
#include "folders/knowledge/actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "folders/knowledge/test_transport.h"
#include "testing/process.h"

namespace orvo::filesync {
namespace {

namespace fs = remote::filesync;
using testing_support::FakeKnowledge;
using testing_support::TempDir;

class Actions : public ::testing::Test {
 protected:
  Result<void> apply(const SyncAction& action) { return apply_action(action, ctx); }

  TempDir dir;
  FakeKnowledge server{2};
  FakeTransport transport{server};
  State state;
  SyncReport report;
  // Declared last because it is built from the members above it. The handlers work on the
  // fixture's own `state` and `report` through it, which is why tests can check those directly.
  SyncContext ctx{.server = transport,
                  .ns = 2,
                  .remote = {},
                  .texts = {},
                  .folder = dir.path(),
                  .revs = {},
                  .state = state,
                  .report = report,
                  .skill_folders = {}};
};

// Paths from the server are checked before anything moves.
TEST_F(Actions, MovesOnlyToPathsTheSyncMayWrite) {
  dir.write("개발 지침/a.md", "a");
  state.files["개발 지침/a.md"] = Base{.id = 1, .part = "", .rev = 1, .sha = "s"};
  // A hidden folder, a climb out of the work folder and a key file's name: each must be refused.
  for (const char* to : {"개발 지침/.hidden/a.md", "개발 지침/../../a.md", "개발 지침/id_rsa"}) {
    const Result<void> r = apply(fs::MoveLocal{.from = "개발 지침/a.md", .to = to});
    ASSERT_FALSE(r.has_value()) << to;
    EXPECT_EQ(r.error().render(), std::string(to) + " 은 쓸 수 없는 경로입니다");
  }
  // The refusals must come before the move: file, record and report are all unchanged.
  EXPECT_EQ(testing_support::read_file(dir.file("개발 지침/a.md")), "a");
  EXPECT_TRUE(state.files.contains("개발 지침/a.md"));
  EXPECT_TRUE(report.moved.empty());
}

TEST_F(Actions, DeletingOneSkillFileRefusedAsStale) {
  const int64_t id = server.add_skill("", "s", "d", "b", {{"a.txt", "a"}, {"b.txt", "b"}});
  state.files["프로젝트 지식/s/a.txt"] = Base{.id = id, .part = "a.txt", .rev = 1, .sha = "x"};
  // Scripts a single 409 answer, so the first attempt is refused as stale and the same action
  // succeeds when repeated below.
  server.script(FakeKnowledge::Call{"PUT", id}, 409, R"({"detail":{"current_rev":5}})");
  ASSERT_TRUE(apply(fs::DeleteOnServer{
                        .path = "프로젝트 지식/s/a.txt", .part = "a.txt", .id = id, .rev = 1})
                  .has_value());
  ASSERT_EQ(report.not_uploaded.size(), 1u);
  EXPECT_EQ(remote::json::to_compact_text(report.not_uploaded[0]),
            R"({"path":"프로젝트 지식/s/a.txt","why":"그사이 서버에서 바뀌어 지우지 않았습니다"})");
  // The record has to survive the refusal, or the deletion could not be tried again from it.
  EXPECT_TRUE(state.files.contains("프로젝트 지식/s/a.txt"));

  // Accepted, the body carried every other file of the skill.
  ASSERT_TRUE(apply(fs::DeleteOnServer{
                        .path = "프로젝트 지식/s/a.txt", .part = "a.txt", .id = id, .rev = 1})
                  .has_value());
  EXPECT_EQ(report.deleted_on_server, std::vector<std::string>{"프로젝트 지식/s/a.txt"});
  EXPECT_EQ(remote::json::to_compact_text(*server.item(id).find("files")),
            R"([{"path":"b.txt","text":"b"}])");
  EXPECT_FALSE(state.files.contains("프로젝트 지식/s/a.txt"));
}

// With no record there is no item id, so not even a conflict may appear.
TEST_F(Actions, ServerDeletedWithoutABaseChangesNothing) {
  ASSERT_TRUE(apply(fs::ServerDeleted{.path = "개발 지침/a.md"}).has_value());
  EXPECT_TRUE(state.conflicts.empty());
  EXPECT_TRUE(state.files.empty());
}

}  // namespace
}  // namespace orvo::filesync
