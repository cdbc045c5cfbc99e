// The upload operations as the server sees them: a plan, an upload with and
// without the plan's hash, and the answers for a folder that cannot be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/json/json.h"
#include "base/strings.h"
#include "client/device/device.h"
#include "runner/connect/attach.h"
#include "runner/connect/test_link.h"
#include "testing/upload_routes.h"

namespace orvo::connect {
namespace {

namespace json = remote::json;

// The work folder holds four files with four fates: src/main.c goes as it is, conf/app.yml goes
// masked, .env stays behind as a secret and logo.png as binary. The counts and path lists in the
// tests rest on exactly these, so a file added here changes them.
class UploadLinkTest : public LinkTest {
 protected:
  UploadLinkTest() {
    work_.write("src/main.c", "int main() { return 0; }\n");
    work_.write("conf/app.yml", "password: hunter2secret\n");
    work_.write(".env", "TOKEN=x\n");
    work_.write("logo.png", "png");
  }
};

TEST_F(UploadLinkTest, PlanSummarisesWithoutSending) {
  start();
  const json::Value reply = ask(R"({"id":1,"op":"upload_plan"})");
  ASSERT_EQ(reply.find("kind")->as_string(), "planned") << json::to_compact_text(reply);
  const json::Value& s = *reply.find("summary");
  // These are src/main.c and conf/app.yml: a masked file still counts among those that go.
  EXPECT_EQ(s.find("files")->as_unsigned(), 2u);
  EXPECT_EQ(s.find("secrets")->as_unsigned(), 1u);
  EXPECT_EQ(s.find("secret_paths")->as_array(), json::Array{".env"});
  EXPECT_EQ(s.find("masked_paths")->as_array(), json::Array{"conf/app.yml"});
  EXPECT_EQ(s.find("binary")->as_unsigned(), 1u);
  EXPECT_EQ(s.find("plan_hash")->as_string().size(), 64u);
  EXPECT_EQ(server_.count("POST", "/api/uploads"), 0u);
  EXPECT_THAT(said(), testing::Contains(testing::HasSubstr("  - ")));
}

TEST_F(UploadLinkTest, UploadSendsTheFolderAndReportsTheOutcome) {
  // The finish answer names run 41 while the upload job names run 3, and it has no resource_id.
  // The outcome must therefore show 41 and a null, which proves that both come from the server's
  // answer and not from the job.
  testing_support::serve_uploads(server_, {.finish = R"({"run_id":41,"message":"시작"})"});
  start();
  const json::Value plan = ask(R"({"id":1,"op":"upload_plan"})");
  const std::string hash = plan.find("summary")->find("plan_hash")->as_string();
  const json::Value reply =
      ask(R"({"id":2,"op":"upload","namespace_id":5,"run_id":3,"plan_hash":")" + hash + R"("})");
  ASSERT_EQ(reply.find("kind")->as_string(), "uploaded") << json::to_compact_text(reply);
  // The 51 bytes are counted after masking: 25 of src/main.c and 26 of conf/app.yml, whose
  // 13-character password gives way to a 15-character mark. Unmasked, the sum would be 49.
  EXPECT_EQ(*reply.find("outcome"), json::parse(R"({"files":2,"bytes":51,
      "skipped":{"secrets":1,"hits":0,"masked":1,"large":0,"binary":1,"links":0,"not_utf8":0,
                 "euckr":0},
      "resource_id":null,"run_id":41,"message":"시작"})")
                                        .value());
  const auto create = server_.requests("POST", "/api/uploads");
  ASSERT_EQ(create.size(), 1u);
  EXPECT_EQ(create[0].json().find("host")->as_string(), "desk");
  EXPECT_EQ(create[0].json().find("folder")->as_string(), link_->state->paths.folder_text);
  const auto files = testing_support::uploaded_files(server_);
  // at() throws for an absent path, so this also shows that the masked file was sent.
  EXPECT_THAT(files.at("conf/app.yml"), testing::Not(testing::HasSubstr("hunter2secret")));
}

// The runner's own secrets are masked in what it uploads as in every reply:
// a copy of its session record goes masked, a file that holds its device key
// stays behind, in the plan and in the upload alike.
TEST_F(UploadLinkTest, TheRunnersOwnSecretsDoNotGo) {
  testing_support::serve_uploads(server_);
  const auto key = device::load_device_key();
  ASSERT_TRUE(key);
  const std::string seed(reinterpret_cast<const char*>(key->seed.data()), key->seed.size());
  // The fixture builds its link by hand without setting held, so it is taken from one that
  // new_link makes over the same client and state. Both held and the cookie are set before
  // start(), because the poll thread uses the link from then on.
  link_->held = new_link(link_->client, link_->state, {}, {})->held;
  link_->client->cookie = "orvo_session=plainwordsonly";
  start();
  // Files written after start() are still seen, since plan_op collects the folder when its job
  // runs.
  work_.write("backup/session.json", R"({"cookie":"orvo_session=plainwordsonly"})");
  work_.write("notes.txt", "device seed " + util::hex_string(seed) + "\n");
  const json::Value plan = ask(R"({"id":1,"op":"upload_plan"})");
  const json::Value& s = *plan.find("summary");
  EXPECT_EQ(s.find("masked_paths")->as_array(),
            (json::Array{"backup/session.json", "conf/app.yml"}));
  // A hit keeps the whole file back, unlike a masked path, whose file goes with the secret
  // replaced.
  EXPECT_EQ(s.find("hit_paths")->as_array(), json::Array{"notes.txt"});
  const std::string hash = s.find("plan_hash")->as_string();
  const json::Value reply =
      ask(R"({"id":2,"op":"upload","namespace_id":5,"run_id":3,"plan_hash":")" + hash + R"("})");
  ASSERT_EQ(reply.find("kind")->as_string(), "uploaded") << json::to_compact_text(reply);
  const auto files = testing_support::uploaded_files(server_);
  EXPECT_EQ(files.at("backup/session.json"), R"({"cookie":"[MASKED:secret]"})");
  EXPECT_EQ(files.count("notes.txt"), 0u);
}

TEST_F(UploadLinkTest, UploadWithAStalePlanIsRefusedBeforeAnythingIsSent) {
  testing_support::serve_uploads(server_);
  start();
  // The hash has the 64 characters of a real one, so only its value can be what is refused.
  const json::Value reply =
      ask(R"({"id":1,"op":"upload","namespace_id":5,"run_id":3,"plan_hash":")" +
          std::string(64, 'a') + R"("})");
  EXPECT_EQ(reply, json::parse(R"({"kind":"err","code":"other",
      "message":"올릴 파일 목록이 확인한 뒤에 바뀌었습니다"})")
                       .value());
  EXPECT_EQ(server_.count("POST", "/api/uploads"), 0u);
}

// The folder goes away only after the fixture resolved its path and the runner registered, so the
// failure falls in the jobs themselves.
TEST_F(UploadLinkTest, AFolderThatCannotBeReadAnswersAnError) {
  start();
  std::filesystem::remove_all(work_.path());
  const json::Value plan = ask(R"({"id":1,"op":"upload_plan"})");
  EXPECT_EQ(plan.find("kind")->as_string(), "err");
  EXPECT_THAT(plan.find("message")->as_string(), testing::HasSubstr("폴더를 읽지 못했습니다"));
  const json::Value upload = ask(R"({"id":2,"op":"upload","namespace_id":5,"run_id":3})");
  EXPECT_EQ(upload.find("kind")->as_string(), "err");
}

}  // namespace
}  // namespace orvo::connect
