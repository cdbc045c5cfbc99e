// `orvo` on a real terminal: a tmux window with a shell, the test server
// standing in for the assistant's server and serving the runner's routes.
// Each test waits on what the screen shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "chat/memo.h"
#include "client/session.h"
#include "testing/chat_routes.h"
#include "testing/process.h"
#include "testing/runner_routes.h"
#include "testing/server.h"
#include "testing/tmux.h"
#include "testing/turn_routes.h"
#include "testing/turn_script.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Tmux;

const std::string kGoodbye = "orvo 대화를 끝냈습니다. 로컬 러너 연결 해제를 요청했습니다.";
// The project the screen opens on its own (the default one).
const std::string kProject = "웹앱-프로젝트";

// Whether the condition holds within 20 seconds (looked at every 20 ms).
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class FullScreen : public ::testing::Test {
 protected:
  FullScreen() {
    server_.on("GET", "/api/me", testing_support::json_answer(R"({"device":"d-1"})"));
    home_.write("config/session.json",
                orvo::client::session_to_text(
                    {server_.url(), "orvo_session=tok", "kim", 1700000000, false, std::nullopt}));
    work_.write("a.txt", "hello\n");
    chat_.add_project(testing_support::personal_project(1, kProject, true));
    chat_.set_models(R"({"models":[{"id":"m1","label":"M1"}],"default_model":"m1"})");
    tmux_.emplace(std::map<std::string, std::string>{{"ORVO_CONFIG_DIR", home_.file("config")},
                                                     {"ORVO_DATA_DIR", home_.file("data")},
                                                     {"ORVO_HOST_NAME", "desk"},
                                                     {"HOME", home_.path()},
                                                     {"PATH", "/usr/bin:/bin"},
                                                     {"TERM", "tmux-256color"},
                                                     {"LANG", "C.UTF-8"}},
                  100, 30);
  }

  // Starts orvo in the work folder; after it ends the shell prints
  // "code={exit code}/{tag}", and "tty-same/{tag}" when the terminal's
  // settings are those of before.
  void start_orvo(const std::string& tag = "", const std::string& args = "") {
    const std::string before = home_.file("tty-before");
    tmux_->type("clear; cd '" + work_.path() + "' && stty -g > '" + before + "' && '" +
                std::getenv("ORVO_BIN") + "' " + args + "; echo \"code=$?/" + tag +
                "\"; stty -g | cmp -s - '" + before + "' && echo tty-same/" + tag);
    tmux_->key("Enter");
  }

  // The process id of the running orvo.
  int orvo_pid() { return testing_support::first_child(tmux_->shell_pid()); }

  // The shell reads and runs a typed line again.
  bool shell_answers() {
    tmux_->type("echo answer-$((40+2))");
    tmux_->key("Enter");
    return tmux_->wait_for("answer-42");
  }

  testing_support::TempDir home_, work_;
  testing_support::TestServer server_;
  testing_support::ScriptedAgent agent_{server_};
  testing_support::ChatServer chat_{server_};
  testing_support::TurnServer turns_{server_, 100};
  std::optional<Tmux> tmux_;
};

TEST_F(FullScreen, OpensDrainsEventsAndQuitsOnCtrlCTwice) {
  ASSERT_TRUE(tmux_->ok());
  const std::string title = tmux_->title();
  start_orvo();
  ASSERT_TRUE(tmux_->wait_for(kProject)) << tmux_->screen();
  EXPECT_TRUE(tmux_->alternate_on());
  EXPECT_EQ(tmux_->title(), "orvo · " + kProject);

  // A worker's event reaches the screen while it waits for keys.
  agent_.queue_job(R"({"id":1,"op":"notice","text":"hello-from-runner"})");
  ASSERT_TRUE(tmux_->wait_for("[로컬] hello-from-runner")) << tmux_->screen();

  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->wait_for("끝내려면 Ctrl+C 를 한 번 더 누릅니다")) << tmux_->screen();
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->wait_for("code=0/")) << tmux_->screen();
  const std::string screen = tmux_->screen();
  EXPECT_NE(screen.find(kGoodbye), std::string::npos) << screen;
  EXPECT_NE(screen.find("tty-same/"), std::string::npos) << screen;
  EXPECT_FALSE(tmux_->alternate_on());
  EXPECT_EQ(tmux_->title(), title);
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
  EXPECT_TRUE(shell_answers()) << tmux_->screen();
}

// Ctrl-D on an empty input and an interrupt signal from outside end the
// screen normally; with --vm no runner is attached and the goodbye says
// nothing of one; a request to end the process or a hang-up detaches the
// runner and gives the terminal back.
TEST_F(FullScreen, QuitsOnCtrlDAndOnAnInterruptSignal) {
  ASSERT_TRUE(tmux_->ok());
  struct Case {
    std::string tag, args;
    std::function<void()> quit;
    std::string goodbye;
    size_t registrations;
    std::string code = "0";
  };
  const std::vector<Case> cases = {
      {"ctrl-d", "", [&] { tmux_->key("C-d"); }, kGoodbye, 1},
      {"sigint", "", [&] { ::kill(orvo_pid(), SIGINT); }, kGoodbye, 2},
      {"vm", "--vm", [&] { tmux_->key("C-d"); }, "orvo 대화를 끝냈습니다.\n", 2},
      // Asked to end: no goodbye, but the runner detached and the terminal back.
      {"sigterm", "", [&] { ::kill(orvo_pid(), SIGTERM); }, "code=143/sigterm", 3, "143"},
      // The terminal hangs up.
      {"sighup", "", [&] { ::kill(orvo_pid(), SIGHUP); }, "code=129/sighup", 4, "129"},
  };
  for (const Case& c : cases) {
    start_orvo(c.tag, c.args);
    ASSERT_TRUE(tmux_->wait_for(kProject)) << c.tag << "\n" << tmux_->screen();
    c.quit();
    ASSERT_TRUE(tmux_->wait_for("code=" + c.code + "/" + c.tag)) << c.tag << "\n"
                                                                 << tmux_->screen();
    EXPECT_TRUE(tmux_->wait_for("tty-same/" + c.tag)) << c.tag << "\n" << tmux_->screen();
    EXPECT_TRUE(tmux_->wait_for(c.goodbye)) << c.tag << "\n" << tmux_->screen();
    EXPECT_FALSE(tmux_->alternate_on()) << c.tag;
    EXPECT_EQ(agent_.registrations(), c.registrations) << c.tag;
    for (size_t r = 1; r <= c.registrations; ++r)
      EXPECT_EQ(server_.count("DELETE", "/api/runners/r" + std::to_string(r)), 1u) << c.tag;
  }
  EXPECT_TRUE(shell_answers()) << tmux_->screen();
}

// The runner's poll loop gives up (the login is gone): the screen says so
// and keeps running.
TEST_F(FullScreen, ARunnerThatStopsIsReportedAndTheScreenGoesOn) {
  ASSERT_TRUE(tmux_->ok());
  start_orvo();
  ASSERT_TRUE(tmux_->wait_for(kProject)) << tmux_->screen();
  agent_.script_poll(testing_support::error_answer(401, "로그인이 필요합니다"));
  ASSERT_TRUE(tmux_->wait_for("로컬 러너가 멈췄습니다: ")) << tmux_->screen();
  tmux_->key("C-d");
  EXPECT_TRUE(tmux_->wait_for("code=0/")) << tmux_->screen();
}

// A typed message becomes a turn of the opened project's namespace with the
// server's default model, is followed to its end, and its answer is shown;
// the conversation is remembered for this folder.
TEST_F(FullScreen, ATypedMessageIsSentFollowedAndAnswered) {
  turns_.set_worker([](testing_support::TurnServer::Work& w) {
    w.event(R"({"kind":"tool_call","tool":"read","args":{"act":{"screen":"읽기 a.txt"}}})");
    return remote::json::parse(R"({"summary":"인사에 답했습니다-ok"})").value();
  });
  ASSERT_TRUE(tmux_->ok());
  start_orvo();
  ASSERT_TRUE(tmux_->wait_for(kProject)) << tmux_->screen();
  ASSERT_TRUE(tmux_->wait_for("M1")) << tmux_->screen();  // the default model is in use

  tmux_->type("안녕하세요");
  tmux_->key("Enter");
  ASSERT_TRUE(tmux_->wait_for("인사에 답했습니다-ok")) << tmux_->screen();
  ASSERT_EQ(turns_.bodies().size(), 1u);
  EXPECT_EQ(turns_.bodies()[0].find("text")->as_string(), "안녕하세요");
  EXPECT_EQ(turns_.bodies()[0].find("model")->as_string(), "m1");

  tmux_->key("C-c");
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->wait_for("code=0/")) << tmux_->screen();
  std::string memo_file;
  for (const auto& entry : fs::directory_iterator(home_.file("config"))) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("chat") && name.ends_with(".json")) memo_file = entry.path().string();
  }
  ASSERT_FALSE(memo_file.empty()) << "the chat's memo was saved";
  const orvo::chat::Memo memo = orvo::chat::load_memo_from(memo_file, server_.url());
  EXPECT_EQ(memo.model, "m1");
  EXPECT_EQ(memo.folders.size(), 1u) << "the project is remembered for the folder";
  EXPECT_EQ(memo.conv.size(), 1u) << "and the conversation for this place";
}

// Esc stops a turn that still runs.
TEST_F(FullScreen, EscStopsARunningTurn) {
  ASSERT_TRUE(tmux_->ok());
  start_orvo();
  ASSERT_TRUE(tmux_->wait_for(kProject)) << tmux_->screen();
  turns_.hold();
  tmux_->type("오래 걸리는 일");
  tmux_->key("Enter");
  ASSERT_TRUE(tmux_->wait_for("오래 걸리는 일")) << tmux_->screen();
  ASSERT_TRUE(eventually([&] { return turns_.bodies().size() == 1; }));
  tmux_->key("Escape");
  EXPECT_TRUE(eventually([&] { return turns_.cancels() == 1; })) << tmux_->screen();
  EXPECT_TRUE(tmux_->wait_for("중지했습니다.")) << tmux_->screen();
  tmux_->key("C-c");
  tmux_->key("C-c");
  EXPECT_TRUE(tmux_->wait_for("code=0/")) << tmux_->screen();
}

// Shift-Tab steps the local runner's execution mode round: the server is
// told each new mode, the screen says which one is in force, and the switch
// to the full automatic mode comes with its warning.
TEST_F(FullScreen, ShiftTabCyclesTheRunnersMode) {
  server_.on("POST", "/api/runners/r1/mode", testing_support::json_answer(R"({"applied":true})"));
  ASSERT_TRUE(tmux_->ok());
  start_orvo("", "--mode ask");
  ASSERT_TRUE(tmux_->wait_for(kProject)) << tmux_->screen();

  const struct {
    const char* wire;
    const char* shown;
  } steps[] = {{"allowlist", "실행 권한: 허용 목록 자동 실행"},
               {"auto", "실행 권한: 전체 자동 실행"},
               {"read_only", "실행 권한: 읽기 전용"},
               {"ask", "실행 권한: 실행 전 승인"}};
  size_t sent = 0;
  for (const auto& step : steps) {
    tmux_->key("BTab");
    ASSERT_TRUE(tmux_->wait_for(step.shown)) << step.wire << "\n" << tmux_->screen();
    const auto posts = server_.requests("POST", "/api/runners/r1/mode");
    ASSERT_EQ(posts.size(), ++sent) << step.wire;
    EXPECT_EQ(posts.back().json().find("mode")->as_string(), step.wire);
    if (std::string_view(step.wire) == "auto") {
      EXPECT_TRUE(tmux_->wait_for("명령을 묻지 않고 돌립니다")) << tmux_->screen();
    }
  }
  tmux_->key("C-c");
  tmux_->key("C-c");
  EXPECT_TRUE(tmux_->wait_for("code=0/")) << tmux_->screen();
}

// Whether the thread is asleep in a write.
bool blocked_in_write(int pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  std::ifstream syscall(task + "/syscall"), stat(task + "/stat");
  std::string number, line;
  syscall >> number;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return number == std::to_string(SYS_write) && close != std::string::npos &&
         line.compare(close, 4, ") S ") == 0;
}

// A screen thread that no longer answers: the terminal stops reading (the
// tmux server is stopped) while runner lines keep coming, each unlike the
// last so every frame rewrites the transcript, until the screen
// thread sleeps in a write. An interrupt then cannot end the loop; after
// 2 seconds the watchdog detaches the runner, gives the terminal back once
// it reads again, and ends the process with 129.
TEST_F(FullScreen, WatchdogEndsAStalledLoopWith129AfterDetaching) {
  ASSERT_TRUE(tmux_->ok());
  start_orvo();
  ASSERT_TRUE(tmux_->wait_for(kProject)) << tmux_->screen();
  const int orvo = orvo_pid(), server = tmux_->server_pid();
  ASSERT_GT(orvo, 0);
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  bool stalled = false;
  for (uint64_t id = 1; id <= 5000 && !stalled; ++id) {
    agent_.queue_job(R"({"id":)" + std::to_string(id) + R"(,"op":"notice","text":"line )" +
                     std::to_string(id) + " " + std::string(80, static_cast<char>('a' + id % 26)) +
                     R"("})");
    if (!agent_.wait_result(id)) break;
    stalled = blocked_in_write(orvo);
  }
  if (!stalled) ::kill(server, SIGCONT);
  ASSERT_TRUE(stalled);

  ::kill(orvo, SIGINT);
  const bool detached = eventually([&] { return server_.count("DELETE", "/api/runners/r1") == 1; });
  ::kill(server, SIGCONT);
  EXPECT_TRUE(detached);
  ASSERT_TRUE(tmux_->wait_for("code=129/")) << tmux_->screen();
  EXPECT_TRUE(tmux_->wait_for("tty-same/")) << tmux_->screen();
  EXPECT_FALSE(tmux_->alternate_on());
  EXPECT_TRUE(shell_answers()) << tmux_->screen();
}

// The frame as the terminal shows it: the start screen of the project the
// screen opened, the help page over it, and the conversation picker of -r.
TEST_F(FullScreen, StartScreenHelpPageAndPicker) {
  ASSERT_TRUE(tmux_->ok());
  start_orvo();
  ASSERT_TRUE(tmux_->wait_for("┌ " + kProject + " ")) << tmux_->screen();
  std::string screen = tmux_->screen();
  const std::string host = server_.url().substr(std::string_view("http://").size());
  for (const std::string& text : std::vector<std::string>{
           " TALVESK Orvo", "kim @ " + host, " 작업 환경   로컬 · ", " 실행 권한   ",
           " 모델        ", " 요청 예시", "Alt+번호: 입력 칸에 넣기",
           "   1  이 저장소의 구조를 설명해줘", " " + kProject + " · 로컬"})
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;

  tmux_->type("?");
  ASSERT_TRUE(tmux_->wait_for("명령과 단축키")) << tmux_->screen();
  screen = tmux_->screen();
  for (const std::string_view text :
       {"아무 키나 누르면 닫습니다", " 명령", "   /new                새 대화",
        "   /continue           중지한 작업 계속", "Esc 닫기"})
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  EXPECT_EQ(screen.find("요청 예시"), std::string::npos) << "the page covers the start screen";
  tmux_->key("Escape");
  ASSERT_TRUE(tmux_->wait_until_gone("명령과 단축키")) << tmux_->screen();
  EXPECT_TRUE(tmux_->wait_for("요청 예시")) << tmux_->screen();
  tmux_->key("C-d");
  ASSERT_TRUE(tmux_->wait_for("code=0/")) << tmux_->screen();

  start_orvo("resume", "-r");
  ASSERT_TRUE(tmux_->wait_for("화살표 이동 · Enter 선택 · Esc 닫기")) << tmux_->screen();
  screen = tmux_->screen();
  for (const std::string_view text : {"┌ 대화 선택 ", "│› 검색어를 입력하십시오"})
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  tmux_->key("Escape");
  ASSERT_TRUE(tmux_->wait_until_gone("화살표 이동 · Enter 선택 · Esc 닫기")) << tmux_->screen();
  tmux_->key("C-d");
  ASSERT_TRUE(tmux_->wait_for("code=0/resume")) << tmux_->screen();
}

// A turn that waits on an approval: the card box with the command, the
// progress line that says so, and Esc that rejects the command.
TEST_F(FullScreen, ATurnWithAnApprovalCard) {
  ASSERT_TRUE(tmux_->ok());
  chat_.set_models(
      R"({"default":"m-1","models":[{"id":"m-1","label":"작은 모델","provider":"local"}]})");
  testing_support::TurnScript turns(server_, 100);
  turns.script_turn(
      {.conversation = 3,
       .turn = 30,
       .steps = {
           {.state = "running",
            .events =
                {R"({"seq":1,"kind":"tool_call","tool":"sh","args":{"act":{"screen":"npm test"}}})"},
            .asks = {R"({"id":5,"kind":"approval","state":"open",
                              "detail":{"kind":"command","cmd":"npm install left-pad","host":"desk","mode":"ask"}})"}},
           {.state = "done", .turn_extra = R"({"answer":{"summary":"끝"}})"}}});
  start_orvo();
  ASSERT_TRUE(tmux_->wait_for("┌ " + kProject + " ")) << tmux_->screen();
  tmux_->type("빌드를 고쳐줘");
  tmux_->key("Enter");
  ASSERT_TRUE(tmux_->wait_for("이 컴퓨터에서 명령 실행을 허용하시겠습니까?")) << tmux_->screen();
  ASSERT_TRUE(tmux_->wait_for("응답 대기")) << tmux_->screen();
  const std::string screen = tmux_->screen();
  for (const std::string_view text :
       {" › 빌드를 고쳐줘", "npm install left-pad", "1/1 ┐", "Esc 거절 · Ctrl+C 중지", "1  예"})
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;

  tmux_->key("Escape");
  EXPECT_TRUE(turns.wait_answer(5)) << tmux_->screen();
  ASSERT_TRUE(tmux_->wait_until_gone("허용하시겠습니까?")) << tmux_->screen();
  tmux_->key("C-d");
  ASSERT_TRUE(tmux_->wait_for("code=0/")) << tmux_->screen();
}

}  // namespace
