#include "folders/upload/transfer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "testing/process.h"
#include "testing/server.h"
#include "testing/upload_routes.h"

namespace orvo::upload {
namespace {

namespace json = remote::json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::TempDir;
using testing_support::TestServer;

// Text of the given size, in lines that hold no secret.
std::string text_of(size_t size, char mark = 'a') {
  std::string line = "  value = compute(";
  line += mark;
  line += ");\n";
  std::string text;
  while (text.size() + line.size() <= size) text += line;
  text.append(size - text.size(), ' ');
  return text;
}

class Transfer : public testing::Test {
 protected:
  client::Client client() {
    return client::new_client(server_.url(), std::string("orvo_session=tok"), 60).value();
  }
  TransferRequest request() {
    TransferRequest r;
    r.namespace_id = 5;
    r.host = "desk";
    r.folder_text = "C:/work";
    r.root = folder_.path();
    r.progress = [this](const TransferProgress& p) { progress_.push_back(p.handed); };
    return r;
  }
  Result<Transferred> run(const TransferRequest& r) {
    const client::Client c = client();
    return transfer(c, r);
  }
  size_t count(const std::string& what) {
    if (what == "create") return server_.count("POST", "/api/uploads");
    if (what == "files") return server_.count("POST", "/api/uploads/7/files");
    return server_.count("POST", "/api/uploads/7/finish");
  }

  TestServer server_;
  TempDir folder_;
  std::vector<uint64_t> progress_;
};

TEST_F(Transfer, ManySmallFilesGoInBatchesOfAMebibyte) {
  testing_support::serve_uploads(server_);
  for (int i = 0; i < 25; ++i) {
    const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i);
    folder_.write(name, text_of(100'000, static_cast<char>('a' + i)));
  }
  auto sent = run(request());
  ASSERT_TRUE(sent) << sent.error().render();
  // Each file counts 3 + 100,000 + 32 bytes: the eleventh reaches 1,048,576.
  std::vector<size_t> sizes;
  for (const json::Array& batch : testing_support::upload_batches(server_))
    sizes.push_back(batch.size());
  EXPECT_THAT(sizes, ElementsAre(11, 11, 3));
  EXPECT_THAT(progress_, ElementsAre(11, 22));  // not after the last send
  EXPECT_EQ(testing_support::uploaded_files(server_).size(), 25u);
  EXPECT_EQ(sent->scan.files, 25u);

  const auto create = server_.requests("POST", "/api/uploads");
  ASSERT_EQ(create.size(), 1u);
  EXPECT_EQ(create[0].json(),
            json::parse(R"({"namespace_id":5,"host":"desk","folder":"C:/work"})").value());
  const auto finish = server_.requests("POST", "/api/uploads/7/finish");
  ASSERT_EQ(finish.size(), 1u);
  EXPECT_EQ(finish[0].json(), json::Value(json::Object()));
  EXPECT_EQ(finish[0].header("Cookie"), "orvo_session=tok");
  EXPECT_EQ(sent->finish.find("run_id")->as_unsigned(), 41u);
}

TEST_F(Transfer, ALargeFileGoesInChunksOnCharacterBoundaries) {
  // A three-byte character straddles the 2,097,152-byte mark.
  const std::string big = text_of(2'097'151, 'x') + "한" + text_of(2'902'846, 'y');
  ASSERT_EQ(big.size(), 5'000'000u);
  folder_.write("a.txt", "small\n");
  folder_.write("b.txt", big);
  for (uint64_t held_limit : {kHeldFileBytes, uint64_t{8} << 20}) {
    SCOPED_TRACE(held_limit);
    server_.clear_log();
    testing_support::serve_uploads(server_);
    TransferRequest r = request();
    r.collect.held_limit = held_limit;
    ASSERT_TRUE(run(r));
    const auto batches = testing_support::upload_batches(server_);
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].size(), 1u);  // the pending file first
    EXPECT_EQ(batches[0][0].find("path")->as_string(), "a.txt");
    const size_t sizes[] = {2'097'151, 2'097'152, 805'697};
    for (size_t i = 1; i < 4; ++i) {
      ASSERT_EQ(batches[i].size(), 1u);
      const json::Value& item = batches[i][0];
      EXPECT_EQ(item.find("path")->as_string(), "b.txt");
      EXPECT_EQ(item.find("append")->as_bool(), i > 1);
      EXPECT_EQ(item.find("text")->as_string().size(), sizes[i - 1]);
    }
    EXPECT_TRUE(testing_support::uploaded_files(server_).at("b.txt") == big);
    EXPECT_EQ(count("finish"), 1u);
  }
}

TEST_F(Transfer, AnOldServerTakesFilesUpToOneMebibyte) {
  testing_support::serve_uploads(server_, {.parts = false});
  folder_.write("a.txt", text_of(1'048'576));
  folder_.write("b.txt", text_of(600'000));
  ASSERT_TRUE(run(request()));
  EXPECT_EQ(testing_support::uploaded_files(server_).at("a.txt").size(), 1'048'576u);

  server_.clear_log();
  folder_.write("c.txt", text_of(5'000'000));
  auto sent = run(request());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().render(),
            "이전 버전 서버에서는 대용량 파일을 업로드할 수 없습니다. 서버를 업데이트한 뒤 다시 "
            "업로드하십시오.");
  EXPECT_EQ(count("files"), 1u);  // a went in a batch of its own before c was refused
  EXPECT_EQ(testing_support::uploaded_files(server_).count("a.txt"), 1u);
  EXPECT_EQ(count("finish"), 0u);
}

TEST_F(Transfer, AFolderWithNothingToSendIsNotFinished) {
  testing_support::serve_uploads(server_);
  auto sent = run(request());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().render(), "올릴 파일이 없습니다");
  EXPECT_EQ(count("create"), 1u);
  EXPECT_EQ(count("files"), 0u);
  EXPECT_EQ(count("finish"), 0u);
}

TEST_F(Transfer, TheUploadIdMustBeAnInteger) {
  folder_.write("a.txt", "a");
  for (const char* answer : {R"({"upload_id":12.0})", R"({"parts":true})", R"({"upload_id":"12"})",
                             R"({"upload_id":9223372036854775808})"}) {
    server_.on("POST", "/api/uploads", testing_support::json_answer(answer));
    auto sent = run(request());
    ASSERT_FALSE(sent) << answer;
    EXPECT_EQ(sent.error().render(), "서버가 사본 id 를 주지 않았습니다") << answer;
  }
  EXPECT_EQ(server_.count("POST", "/api/uploads/12/files"), 0u);
}

TEST_F(Transfer, AStalePlanHashIsRefusedBeforeTheUploadIsCreated) {
  testing_support::serve_uploads(server_);
  folder_.write("a.txt", "a");
  TransferRequest r = request();
  r.plan_hash = std::string(64, '0');
  auto sent = run(r);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().render(), "올릴 파일 목록이 확인한 뒤에 바뀌었습니다");
  EXPECT_EQ(count("create"), 0u);

  // The hash of the folder as it is passes.
  r.plan_hash = collect_files(folder_.path(), CollectOptions{}, discard_entry)->plan_hash;
  ASSERT_TRUE(run(r));
  EXPECT_EQ(count("finish"), 1u);
}

TEST_F(Transfer, AFileChangedAfterThePreviewNeverReachesTheServer) {
  testing_support::serve_uploads(server_);
  folder_.write("a.txt", text_of(1'100'000));  // goes in a batch of its own
  folder_.write("b.txt", "confirmed\n");
  folder_.write("c.txt", "c\n");
  CollectOptions preview;
  preview.want_keys = true;
  const UploadScan scan = collect_files(folder_.path(), preview, discard_entry).value();
  folder_.write("b.txt", "changed afterwards\n");
  TransferRequest r = request();
  r.plan_hash = scan.plan_hash;
  r.confirmed_keys = &scan.entry_keys;
  auto sent = run(r);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().render(), "올릴 파일 목록이 확인한 뒤에 바뀌었습니다");
  const auto files = testing_support::uploaded_files(server_);
  EXPECT_EQ(files.count("a.txt"), 1u);
  EXPECT_EQ(files.count("b.txt"), 0u);
  EXPECT_EQ(count("finish"), 0u);
}

// With the preview's keys the folder is not collected once more before the
// upload, and what goes is what the preview confirmed, byte for byte: files
// that go as they are read, converted ones and masked ones alike.
TEST_F(Transfer, WithThePreviewsKeysEveryFileGoesAsConfirmed) {
  testing_support::serve_uploads(server_);
  using namespace std::string_literals;
  folder_.write("a.c", "int main() { return 0; }\n");
  folder_.write("conf/app.yml", "db:\n  password: hunter2secret\n");
  folder_.write("conf/session.json", "{\"cookie\":\"orvo_session=plainwords-cookie\"}\n");
  folder_.write("kr.txt", "\xC7\xD1\xB1\xDB\n");
  folder_.write("u16.txt", "\xFF\xFEh\x01"s);
  folder_.write("big.txt", text_of(5'000'000));
  CollectOptions preview;
  preview.want_keys = true;
  preview.own_secrets = {"orvo_session=plainwords-cookie"};
  std::map<std::string, std::string> confirmed;
  const UploadScan scan =
      collect_files(folder_.path(), preview, [&](UploadEntry e) -> Result<void> {
        confirmed[e.path] = ORVO_TRY(e.whole_text());
        return {};
      }).value();
  ASSERT_THAT(scan.masked_paths, ElementsAre("conf/app.yml", "conf/session.json"));
  ASSERT_EQ(scan.euckr, 2u);
  TransferRequest r = request();
  r.plan_hash = scan.plan_hash;
  r.confirmed_keys = &scan.entry_keys;
  r.collect = preview;
  auto sent = run(r);
  ASSERT_TRUE(sent) << sent.error().render();
  EXPECT_EQ(testing_support::uploaded_files(server_), confirmed);
  EXPECT_EQ(sent->scan.plan_hash, scan.plan_hash);
  EXPECT_EQ(count("finish"), 1u);
}

TEST_F(Transfer, WithoutAPlanHashNothingIsCompared) {
  testing_support::serve_uploads(server_);
  folder_.write("a.txt", "a");
  ASSERT_TRUE(run(request()));
  EXPECT_EQ(count("finish"), 1u);
}

TEST_F(Transfer, ServerRefusalsAndUnreachableServers) {
  folder_.write("a.txt", "a");
  server_.on("POST", "/api/uploads", testing_support::error_answer(401, "login"));
  auto gone = run(request());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().render(),
            "로그인이 필요합니다. `orvo login <서버 주소>` 로 다시 로그인하십시오.");

  testing_support::serve_uploads(server_);
  server_.on("POST", "/api/uploads/7/files", testing_support::error_answer(413, "너무 큽니다"));
  auto refused = run(request());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().render(), "너무 큽니다");
  EXPECT_EQ(count("finish"), 0u);

  server_.stop();
  auto down = run(request());
  ASSERT_FALSE(down);
  EXPECT_THAT(down.error().render(), HasSubstr("에 연결하지 못했습니다"));
}

TEST(SplitChunks, PiecesEndOnCharacterBoundaries) {
  struct Case {
    std::string text;
    size_t limit;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", 4, {""}},
      {"abcd", 4, {"abcd"}},
      {"abcde", 4, {"abcd", "e"}},
      {"abc한d", 4, {"abc", "한d"}},
      {"ab한한", 4, {"ab", "한", "한"}},
  };
  for (const Case& c : cases) {
    const auto got = split_chunks(c.text, c.limit);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.pieces) << c.text;
    std::vector<std::string> streamed;
    Chunker chunker(c.limit);
    const auto emit = [&](std::string piece) -> Result<void> {
      streamed.push_back(std::move(piece));
      return {};
    };
    for (char ch : c.text) ASSERT_TRUE(chunker.push(std::string_view(&ch, 1), emit));
    ASSERT_TRUE(chunker.finish(emit));
    if (!c.text.empty()) {
      EXPECT_EQ(streamed, c.pieces) << c.text;
    }
  }
}

}  // namespace
}  // namespace orvo::upload
