// `orvo upload`: its answers and preview lines, and the command run as a
// process against the test server, from a pipe and on a pseudo-terminal.
#include "app/upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/strings.h"
#include "client/device/device.h"
#include "client/session.h"
#include "testing/process.h"
#include "testing/server.h"
#include "testing/upload_routes.h"

namespace orvo::upload {
namespace {

using testing::HasSubstr;
using testing_support::TempDir;
using testing_support::TestServer;

TEST(UploadCommand, MenuAnswers) {
  // The second choice is itself a number, so the cases can tell a position from a project:
  // answering 2 gives the text "12", the entry at that position.
  const std::vector<std::string> choices = {"myapp", "12", "34"};
  struct Case {
    std::string answer;
    std::string project;  // empty: the error below
    std::string error;
  };
  // Numbers from zero up are positions in the list, with or without a plus sign, and fail outside
  // 1 to 3. Other text is handed on as the project: "-1", a lone "+", and twenty nines, which fit
  // no 64-bit integer.
  const std::vector<Case> cases = {
      {"1", "myapp", ""},
      {" 2 ", "12", ""},
      {"+2", "12", ""},
      {"3", "34", ""},
      {"4", "", "목록에 있는 번호를 선택하십시오(1~3)"},
      {"0", "", "목록에 있는 번호를 선택하십시오(1~3)"},
      {"", "", "프로젝트를 선택하지 않았습니다"},
      {"-1", "-1", ""},
      {"+", "+", ""},
      {"새 이름", "새 이름", ""},
      {"99999999999999999999", "99999999999999999999", ""},
  };
  for (const Case& c : cases) {
    const Result<std::string> got = pick_menu_answer(c.answer, choices);
    if (c.project.empty()) {
      ASSERT_FALSE(got) << c.answer;
      EXPECT_EQ(got.error().render(), c.error) << c.answer;
    } else {
      ASSERT_TRUE(got) << c.answer;
      EXPECT_EQ(*got, c.project) << c.answer;
    }
  }
}

TEST(UploadCommand, ConfirmationAnswers) {
  // On the standard Korean keyboard layout "ㅛ" sits on the Y key, so it is what a user types for y
  // with Hangul input on.
  for (const char* yes : {"y", " Y ", "YES", "yes", "예", "ㅛ"}) {
    EXPECT_TRUE(confirmation_accepted(yes, false)) << yes;
    EXPECT_TRUE(confirmation_accepted(yes, true)) << yes;
  }
  // Tested with number keys allowed, the more lenient setting, so that "2" is refused in its own
  // right.
  for (const char* no : {"", "n", "네", "yess", "2"}) EXPECT_FALSE(confirmation_accepted(no, true));
  EXPECT_TRUE(confirmation_accepted("1", true));
  EXPECT_FALSE(confirmation_accepted("1", false));
}

// "2024" is not offered because it would read as a project number, and "wEB" because names are
// compared without regard to case and "Web" exists.
TEST(UploadCommand, FolderNameOfferedAsANewProject) {
  const std::vector<chat::ProjectRow> rows = {{"12", "Web", "개인", true, false}};
  EXPECT_TRUE(offers_folder_name("myapp", rows));
  EXPECT_FALSE(offers_folder_name("2024", rows));
  EXPECT_FALSE(offers_folder_name("wEB", rows));
  EXPECT_FALSE(offers_folder_name("", rows));
}

TEST(UploadCommand, PreviewListsShowFiveUnlessAskedForAll) {
  // Builds n paths named s1 to sn and returns the printed line. The count in the heading stays the
  // full one, 7, even where only five names follow, and no paths print nothing at all.
  const auto line = [](size_t n, bool list) {
    std::vector<std::string> paths;
    for (size_t i = 1; i <= n; ++i) paths.push_back("s" + std::to_string(i));
    std::ostringstream out;
    print_path_list(out, "비밀 파일이라 업로드하지 않는 것", paths, list);
    return out.str();
  };
  EXPECT_EQ(line(0, false), "");
  EXPECT_EQ(line(3, false), "  비밀 파일이라 업로드하지 않는 것 3개: s1, s2, s3\n");
  EXPECT_EQ(line(7, false),
            "  비밀 파일이라 업로드하지 않는 것 7개: s1, s2, s3, s4, s5 … (--list 로 모두 봄)\n");
  EXPECT_EQ(line(7, true), "  비밀 파일이라 업로드하지 않는 것 7개: s1, s2, s3, s4, s5, s6, s7\n");
}

// The command as a process: a stored login for the test server, a folder
// named "myapp" with a file of each kind, and the server's project list.
class UploadProcess : public testing::Test {
 protected:
  UploadProcess() {
    config_.write("session.json", client::session_to_text({server_.url(), "orvo_session=tok", "kim",
                                                           1700000000, false, std::nullopt}));
    work_.write("myapp/README", "read me\n");
    work_.write("myapp/src/a.c", "int main() { return 0; }\n");
    work_.write("myapp/conf/app.yml", "password: hunter2secret\n");
    work_.write("myapp/.env", "TOKEN=x\n");
    work_.write("myapp/logo.png", "png");
    // The tests compare printed paths and the upload request with this text exactly, so links in
    // the temporary folder's path are resolved first.
    folder_ = std::filesystem::canonical(work_.file("myapp")).string();
    // The group project comes first here, so the menu test also shows that sorting moves the
    // personal one ahead of it.
    server_.on("GET", "/api/projects", testing_support::json_answer(R"([
        {"id":34,"name":"team","kind":"group","group":"dev"},
        {"id":12,"name":"web","kind":"personal"}])"));
    server_.on("POST", "/api/namespaces", testing_support::json_answer(R"({"namespace_id":5})"));
    testing_support::serve_uploads(server_);
  }

  testing_support::ProcessOptions options(const std::string& input = "") {
    testing_support::ProcessOptions o;
    o.input = input;
    // The folders keep the run away from the user's own login and data. Clearing the two terminal
    // variables lets "1" confirm, and clearing the proxies lets requests reach the local test
    // server directly.
    o.env = {{"ORVO_CONFIG_DIR", config_.path()}, {"ORVO_DATA_DIR", data_.path()},
             {"ORVO_HOST_NAME", "my-pc"},         {"WT_SESSION", std::nullopt},
             {"TERM_PROGRAM", std::nullopt},      {"HTTP_PROXY", std::nullopt},
             {"http_proxy", std::nullopt},        {"ALL_PROXY", std::nullopt},
             {"all_proxy", std::nullopt},         {"HTTPS_PROXY", std::nullopt},
             {"https_proxy", std::nullopt}};
    return o;
  }
  // The three files are README, src/a.c and conf/app.yml. The .env file is left out as a secret
  // and logo.png is the one binary, so a file added to the folder changes these numbers.
  std::string preview() const {
    return "올릴 폴더: " + folder_ +
           "\n"
           "  파일 3개, 0.0MB\n"
           "  비밀 파일이라 업로드하지 않는 것 1개: .env\n"
           "  비밀값만 가린 사본으로 업로드하는 설정 파일 1개: conf/app.yml\n"
           "  뺀 것: 이진·빌드 결과 1, 링크 0\n";
  }
  std::string destination(const std::string& label) const {
    return "서버 " + server_.url() + " 의 " + label +
           " / 'default' 에 분석용 사본으로 업로드하고 분석을 시작합니다.\n";
  }
  // The carriage return moves back to the start of the line, so on a terminal the finished count
  // replaces what stood there.
  const std::string kReport =
      "\r  업로드 완료 3개\n"
      "분석을 시작했습니다\n"
      "  분석 실행 41 · 진행은 웹 화면에서 볼 수 있습니다.\n";

  TestServer server_;
  // Separate folders, so that the stored login and the program's data do not turn up in the
  // uploaded tree and alter its counts.
  TempDir config_, data_, work_;
  std::string folder_;
};

TEST_F(UploadProcess, YesUploadsToTheGivenProject) {
  const auto r =
      testing_support::run_orvo({"upload", folder_, "--project", "12", "--yes"}, options());
  ASSERT_EQ(r.code, 0) << r.err;
  // The whole output is compared: with --yes, the report follows the destination with no question
  // in between.
  EXPECT_EQ(r.out, preview() + destination("프로젝트 web(개인, 번호 12)") + kReport);
  const auto ns = server_.requests("POST", "/api/namespaces");
  ASSERT_EQ(ns.size(), 1u);
  // The compact text has its members in name order, although namespace_request_body puts
  // project_id first.
  EXPECT_EQ(remote::json::to_compact_text(ns[0].json()),
            R"({"namespace":"default","project_id":12})");
  const auto create = server_.requests("POST", "/api/uploads");
  ASSERT_EQ(create.size(), 1u);
  // Namespace 5 is the id from the answer to the namespace request, so that request has to come
  // before this one.
  EXPECT_EQ(remote::json::to_compact_text(create[0].json()),
            R"({"folder":")" + folder_ + R"(","host":"my-pc","namespace_id":5})");
  const auto files = testing_support::uploaded_files(server_);
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("src/a.c"), "int main() { return 0; }\n");
  EXPECT_THAT(files.at("conf/app.yml"), testing::Not(HasSubstr("hunter2secret")));
  EXPECT_EQ(server_.count("POST", "/api/uploads/7/finish"), 1u);
}

// File names are the folder's, and anyone may have chosen them: the preview
// shows them cleaned, so that none writes the clipboard, sets the window
// title or forges a line of the list.
TEST_F(UploadProcess, ThePreviewShowsFileNamesCleaned) {
  // This name also counts as a secret file, so it tests the one-line list, while the next two test
  // the --list lines. A hex escape takes in every hex digit after it; the "s" here and the "."
  // below end theirs.
  work_.write("myapp/evil\x1b]52;c;aGk=\x07secret.txt", "x\n");
  // The line break and four blanks imitate an entry of the file list, which is indented by four
  // blanks.
  work_.write("myapp/line\n    forged.c", "int x;\n");
  work_.write("myapp/title\x1b]0;pwned\x07.c", "int y;\n");
  // Without a project the command stops after the preview with code 1, which is all this test
  // needs.
  const auto r = testing_support::run_orvo({"upload", folder_, "--list"}, options());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
  EXPECT_THAT(r.out, HasSubstr("  비밀 파일이라 업로드하지 않는 것 2개: .env, "
                               "evil\\u{001B}]52;c;aGk=\\u{0007}secret.txt\n"));
  EXPECT_THAT(r.out, HasSubstr("\n    line\\u{000A}    forged.c\n"));
  EXPECT_THAT(r.out, HasSubstr("\n    title\\u{001B}]0;pwned\\u{0007}.c\n"));
  EXPECT_THAT(r.out, testing::Not(HasSubstr("\n    forged.c")));
}

// A copy of the program's own files inside the folder (its session record,
// its device key written out) goes without the secrets in them.
TEST_F(UploadProcess, TheProgramsOwnSecretsDoNotGo) {
  const auto key = device::load_or_create_key(config_.file("device.key"));
  ASSERT_TRUE(key);
  // The seed is raw bytes, so its length is passed on: a zero byte among them must not end the
  // string.
  const std::string seed(reinterpret_cast<const char*>(key->seed.data()), key->seed.size());
  work_.write("myapp/backup/session.json",
              testing_support::read_file(config_.file("session.json")));
  work_.write("myapp/notes/seed.txt", "seed " + util::hex_string(seed) + "\n");
  const auto r =
      testing_support::run_orvo({"upload", folder_, "--project", "12", "--yes"}, options());
  ASSERT_EQ(r.code, 0) << r.err;
  // The two copies are treated differently: the text file holding the seed is dropped whole, while
  // the session record goes as a settings file with its secret masked.
  EXPECT_THAT(r.out, HasSubstr("  내용에 비밀값 모양이 있어 빼는 것 1개: notes/seed.txt\n"));
  EXPECT_THAT(r.out, HasSubstr("  비밀값만 가린 사본으로 업로드하는 설정 파일 2개: "
                               "backup/session.json, conf/app.yml\n"));
  const auto files = testing_support::uploaded_files(server_);
  EXPECT_EQ(files.count("notes/seed.txt"), 0u);
  ASSERT_EQ(files.count("backup/session.json"), 1u);
  EXPECT_THAT(files.at("backup/session.json"), testing::Not(HasSubstr("orvo_session=")));
  EXPECT_THAT(files.at("backup/session.json"), HasSubstr("[MASKED:secret]"));
}

TEST_F(UploadProcess, FromAPipeWithoutAProjectStopsAfterThePreview) {
  const auto r = testing_support::run_orvo({"upload", folder_, "--list"}, options());
  EXPECT_EQ(r.code, 1);
  std::string listed = preview();
  // The file list belongs before the line of left-out counts. README precedes conf/app.yml because
  // capitals sort first byte by byte.
  listed.insert(listed.find("  뺀 것"),
                "  올라갈 파일:\n    README\n    conf/app.yml\n    src/a.c\n");
  EXPECT_EQ(r.out, listed);
  EXPECT_EQ(r.err, "orvo: --project 로 업로드할 프로젝트를 지정하십시오\n");
  // Stopping for want of a project must leave nothing behind on the server.
  EXPECT_EQ(server_.count("POST", "/api/namespaces"), 0u);
}

TEST_F(UploadProcess, WindowsTerminalsDoNotTakeOneForYes) {
  testing_support::ProcessOptions o = options("1\n");
  // With WT_SESSION set, "1" is no longer a yes, and the hint about number keys is missing from
  // the expected output.
  o.env["WT_SESSION"] = "x";
  const auto r = testing_support::run_orvo({"upload", folder_, "--project", "web"}, o);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            preview() + destination("내 개인 프로젝트 web(번호 12)") + "계속하시겠습니까? [y/N]: ");
  EXPECT_EQ(r.err, "orvo: 업로드하지 않았습니다\n");
  EXPECT_EQ(server_.count("POST", "/api/namespaces"), 0u);
  EXPECT_EQ(server_.count("POST", "/api/uploads"), 0u);
}

TEST_F(UploadProcess, TheMenuOnATerminalPicksAProjectAndOneConfirms) {
  testing_support::ProcessOptions o = options();
  o.terminal = true;
  testing_support::RunningProcess child(testing_support::orvo_path(), {"upload", folder_}, o);
  // Each answer is written only once its prompt has appeared, so the menu and the confirmation
  // each get their own line.
  ASSERT_TRUE(child.wait_for_out("프로젝트: "));
  // 3 is a position, not a project id: the new project takes 1, so the sorted rows count from 2
  // and team, id 34, stands third.
  child.write("3\n");
  ASSERT_TRUE(child.wait_for_out("[y/N]: "));
  child.write("1\n");
  const auto r = child.finish();
  ASSERT_EQ(r.code, 0) << r.err;
  // The expected text holds only what the program prints, not the typed 3 and 1. The number-key
  // hint appears because neither terminal variable is set.
  EXPECT_EQ(r.out, preview() +
                       "업로드할 프로젝트를 선택하십시오(번호). 이름을 입력하면 그 이름의 "
                       "프로젝트에 업로드합니다:\n"
                       "  1) 새 프로젝트: myapp\n"
                       "  [내 프로젝트]\n"
                       "  2) web\n"
                       "  [그룹 dev]\n"
                       "  3) team (dev)\n"
                       "프로젝트: " +
                       destination("프로젝트 team(그룹 dev, 번호 34)") +
                       "한글 입력 상태에서는 예는 1, 아니오는 2를 입력하십시오.\n"
                       "계속하시겠습니까? [y/N]: " +
                       kReport);
  const auto ns = server_.requests("POST", "/api/namespaces");
  ASSERT_EQ(ns.size(), 1u);
  EXPECT_EQ(remote::json::to_compact_text(ns[0].json()),
            R"({"namespace":"default","project_id":34})");
}

}  // namespace
}  // namespace orvo::upload
