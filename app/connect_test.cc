// `orvo connect` and `orvo connect --ide` run as processes against the test
// server's runner routes.
#include "app/connect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "base/json/json.h"
#include "client/session.h"
#include "os/lookup.h"
#include "remote/approval/decide.h"
#include "remote/danger/hard_block.h"
#include "testing/hidden_commands.h"
#include "testing/process.h"
#include "testing/runner_routes.h"
#include "testing/server.h"

namespace {

namespace fs = std::filesystem;
namespace json = remote::json;
using testing_support::ProcessResult;
using testing_support::RunningProcess;

// The last line of the banner. run_connect prints the banner only after attach has returned and
// the slot is filled, so a test that has seen this line can send SIGINT and count on a registered
// runner being detached.
const std::string kClosing =
    "이 폴더는 같은 계정의 데스크톱 앱·IDE 패널의 작업 환경에서 선택합니다(웹 브라우저는 서버 "
    "내 가상 실행 환경만 씁니다). 터미널에서 바로 대화하려면 이 폴더에서 `orvo` 를 "
    "실행하십시오. 종료하려면 Ctrl-C 를 누르십시오.";
// The whole text on standard error when the session has no registered device.
// ServesAGitFolderUntilCtrlC answers /api/me with a null device to get it.
const std::string kDeviceNote =
    "단말 등록 없이 로그인한 세션입니다. `orvo login` 으로 다시 로그인하면 이 컴퓨터가 단말로 "
    "등록됩니다.\n";

// Gives each test its own home, project folder and server, and starts orvo as a child process that
// sees only these. The child's PATH holds the one bin folder made here, so the list of missing
// tools in the banner does not depend on the computer that runs the tests.
class Connect : public ::testing::Test {
 protected:
  Connect() {
    fs::create_directories(home_.file("bin"));
    // git is the only tool this computer has.
    fs::create_symlink(orvo::os::find_on_path("git").value(), home_.file("bin/git"));
    // A terminal run asks this before it attaches. An answer with a device id is the default, and
    // a test that wants the note replaces the route.
    server_.on("GET", "/api/me", testing_support::json_answer(R"({"device":"d-1"})"));
    // Only the IDE runs call this: their session was handed over for one run and is logged out at
    // its end, while the stored login of a terminal run is kept.
    server_.on("POST", "/api/logout", testing_support::json_answer("{}"));
    // Links in the temporary path are resolved, because the tests compare work_ with the folder
    // that the runner reports.
    work_ = fs::canonical(work_dir_.path()).string();
    work_dir_.write("a.txt", "hello\n");
  }

  // The environment and standard input of a child. The proxy variables get no value, so a proxy
  // set on the testing computer cannot come between orvo and the test server. ORVO_HOST_NAME fixes
  // the host name that the banner and the events show as "desk".
  testing_support::ProcessOptions options(std::string input = "") {
    testing_support::ProcessOptions o;
    o.env = {{"ORVO_CONFIG_DIR", home_.file("config")},
             {"ORVO_DATA_DIR", home_.file("data")},
             {"ORVO_HOST_NAME", "desk"},
             {"HOME", home_.path()},
             {"PATH", home_.file("bin")},
             {"LOCALAPPDATA", std::nullopt},
             {"ORVO_SERVER", std::nullopt}};
    for (const char* proxy :
         {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
      o.env[proxy] = std::nullopt;
    o.input = std::move(input);
    o.timeout_seconds = 60;
    return o;
  }
  // Writes the stored login where ORVO_CONFIG_DIR of options() points. It has to run before the
  // child starts, since run_connect needs the login first. The IDE tests leave it out and hand
  // over session_line() instead.
  void save_session() {
    home_.write("config/session.json",
                orvo::client::session_to_text(
                    {server_.url(), "orvo_session=tok", "kim", 1700000000, false, std::nullopt}));
  }
  // Runs git in the project folder and returns the first line of its output, or an empty string
  // when it fails. The name and mail address are given with -c because a commit needs them and the
  // testing computer may have none set.
  std::string git(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"-c", "user.name=t", "-c", "user.email=t@t"};
    full.insert(full.end(), args.begin(), args.end());
    std::string out = orvo::os::run_capture("git", full, work_).value_or("");
    return out.substr(0, out.find('\n'));
  }
  // A job that reads a.txt. The limit of 100 bytes is well above the 6 bytes of "hello\n", so the
  // reply says "truncated":false.
  std::string read_job(int id = 1) const {
    return R"({"id":)" + std::to_string(id) + R"(,"op":"read","path":")" + work_ +
           R"(/a.txt","max_bytes":100})";
  }
  // The first line of standard input for an IDE run. The newline is part of it: the runner reads
  // the session from this one line and leaves what follows to the watcher of detach lines.
  std::string session_line(const std::string& cookie = "orvo_session=tok") {
    json::Object o;
    o.put("server", server_.url());
    o.put("cookie", cookie);
    o.put("user", "kim");
    return json::to_compact_text(o) + "\n";
  }

  // The order matters: agent_ is built from server_, so it comes after it, and at the end both are
  // destroyed before the folders.
  testing_support::TempDir home_, work_dir_;
  std::string work_;
  testing_support::TestServer server_;
  testing_support::ScriptedAgent agent_{server_};
};

TEST_F(Connect, ServesAGitFolderUntilCtrlC) {
  save_session();
  server_.on("GET", "/api/me", testing_support::json_answer(R"({"device":null})"));
  git({"init", "-q", "-b", "main"});
  git({"add", "a.txt"});
  git({"commit", "-q", "-m", "one"});
  // The banner shows the commit by its first seven characters.
  const std::string commit = git({"rev-parse", "HEAD"}).substr(0, 7);
  // Written after the commit and never added, so the working tree differs from HEAD and the banner
  // adds the note about changed files.
  work_dir_.write("new.txt", "x");

  RunningProcess orvo(testing_support::orvo_path(), {"connect", work_}, options());
  ASSERT_TRUE(orvo.wait_for_out(kClosing + "\n")) << orvo.out() << orvo.err();
  agent_.queue_job(read_job());
  auto reply = agent_.wait_result(1);
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::to_compact_text(*reply), R"({"kind":"text","text":"hello\n","truncated":false})");
  // The reply at the server and the line on the terminal are two separate effects of the job. Both
  // are waited for before the signal, because the output is compared as a whole below.
  ASSERT_TRUE(orvo.wait_for_out("  - 읽기 a.txt\n"));
  orvo.signal(SIGINT);
  ProcessResult r = orvo.finish();

  EXPECT_EQ(r.code, 130);
  // The empty line before the last one comes from on_ctrl_c, which starts its message with a
  // newline to leave the line on which the terminal shows ^C.
  EXPECT_EQ(r.out,
            "로컬로 연결했습니다: desk · " + work_ + " (linux, sh)\n" + "  서버 " + server_.url() +
                " · 사용자 kim\n"
                "  실행 권한: 전체 자동 실행\n"
                "  git: main " +
                commit +
                " (바뀐 파일 있음)\n"
                "  이 컴퓨터에 없는 도구: python3, jq, rg, grep, sed, awk, find, diff, java, mvn, "
                "gradle, node, npm\n"
                "  주의: 전체 자동 실행은 명령을 묻지 않고 이 컴퓨터에서 돌립니다(설치·시스템 변경 "
                "명령도). 서버가 잘못 동작하거나 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 "
                "수 있습니다.\n" +
                kClosing + "\n  - 읽기 a.txt\n\n러너 연결을 해제했습니다.\n");
  EXPECT_EQ(r.err, kDeviceNote);
  // Ctrl-C has to take the runner off the server, and exactly once, although the main thread is
  // still in run_connect while the handler's thread does it.
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
  const json::Value body = json::parse(agent_.registration_bodies().at(0)).value();
  const json::Value* info = body.find("info");
  ASSERT_TRUE(info);
  EXPECT_EQ(*info->find("client"), json::Value("terminal"));
  EXPECT_EQ(*info->find("folder"), json::Value(work_));
}

TEST_F(Connect, ReportsTheSubversionWorkingCopy) {
  save_session();
  work_dir_.write(".svn/entries",
                  "10\n\ndir\n4\nsvn://kim@srv/repo/trunk\nsvn://srv/repo\n\n\n"
                  "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n");
  fs::create_directories(work_ + "/sub dir");
  RunningProcess orvo(testing_support::orvo_path(), {"connect", work_ + "/sub dir"}, options());
  ASSERT_TRUE(orvo.wait_for_out(kClosing + "\n")) << orvo.out() << orvo.err();
  orvo.signal(SIGINT);
  EXPECT_EQ(orvo.finish().code, 130);
  const json::Value body = json::parse(agent_.registration_bodies().at(0)).value();
  const json::Value* info = body.find("info");
  ASSERT_TRUE(info);
  EXPECT_EQ(*info->find("svn"), json::Value("svn://srv/repo/trunk/sub%20dir"));
  EXPECT_EQ(*info->find("svn_root"), json::Value("svn://srv/repo"));
  EXPECT_EQ(*info->find("svn_uuid"), json::Value("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
}

// The login is stored because run_connect asks for it before attach looks at the folder. Without
// it both cases would end with the login error instead.
TEST_F(Connect, RefusesTheRootAndTheHomeFolder) {
  save_session();
  struct Case {
    std::string folder;
    std::string error;
  } cases[] = {
      {"/", "파일 시스템의 루트는 선택할 수 없습니다. 작업할 프로젝트 폴더를 선택하십시오."},
      {home_.path(),
       "홈 폴더 자체는 선택할 수 없습니다(비밀 파일이 많습니다). 작업할 프로젝트 폴더를 "
       "선택하십시오."},
  };
  for (const Case& c : cases) {
    ProcessResult r = testing_support::run_orvo({"connect", c.folder, "--mode", "ask"}, options());
    EXPECT_EQ(r.code, 1) << c.folder;
    EXPECT_EQ(r.err, "orvo: " + c.error + "\n");
    EXPECT_EQ(r.out, "");
  }
  // The refusal comes before anything is registered, so there is no runner left on the server to
  // detach.
  EXPECT_EQ(agent_.registration_bodies().size(), 0u);
}

// The hidden forms of the command checks, sent by the server to a runner in
// the "auto" mode: each is refused or asked, the near misses run, and a kill
// of the runner itself is refused while one of its own commands may be killed.
TEST_F(Connect, CommandsThatHideWhatTheyDoAreRefusedInAuto) {
  save_session();
  // The child's PATH holds only the bin folder, so the background command further down would not
  // find sleep without this link.
  fs::create_symlink("/bin/sleep", home_.file("bin/sleep"));
  RunningProcess orvo(testing_support::orvo_path(), {"connect", work_}, options());
  ASSERT_TRUE(orvo.wait_for_out(kClosing + "\n")) << orvo.out() << orvo.err();
  uint64_t id = 0;
  // Sends one command and waits for the reply with the same id. The id goes up before use, so the
  // first job is 1. With "approved":false a command that needs a question comes back as refused
  // instead of running.
  auto exec = [&](const std::string& cmd, bool background = false) {
    json::Object job;
    job.put("id", ++id);
    job.put("op", "exec");
    job.put("cmd", cmd);
    job.put("timeout_s", uint64_t{10});
    job.put("approved", false);
    job.put("run_id", uint64_t{1});
    job.put("conv", uint64_t{1});
    job.put("background", background);
    agent_.queue_job(json::to_compact_text(json::Value(std::move(job))));
    return agent_.wait_result(id).value_or(json::Value());
  };
  // The text of a refusal, or an empty string when the reply has none. The checks below read an
  // empty string as "the command was let through".
  auto refusal = [](const json::Value& reply) {
    const json::Value* r = reply.find("refused");
    return r && r->is_string() ? r->as_string() : std::string();
  };
  for (const auto& c : testing_support::kHiddenCommands) {
    if (!c.in_process) continue;
    // Checked in this process first: a line the checks would let through is
    // never handed to a runner.
    const bool refused_here =
        remote::hard_block_reason(c.line, remote::Shell::Sh, {}).has_value() ||
        !remote::runs_without_asking(remote::Mode::Auto, remote::Shell::Sh, {}, {}, c.line);
    // An empty refusal in the table means the line must run. A line with no hard block that runs
    // without asking gives false here and must have an empty refusal; every other line must have
    // one. A mismatch ends the whole test, not only this round.
    ASSERT_EQ(refused_here, !c.refusal.empty()) << c.line;
    const json::Value reply = exec(std::string(c.line));
    // A refused command is also answered with the kind "exec", so this holds for each line of the
    // table and the refusal is read separately.
    ASSERT_EQ(reply.find("kind") ? reply.find("kind")->as_string() : "", "exec") << c.line;
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal(reply), "") << c.line;
    } else if (c.refusal == testing_support::kAsk) {
      EXPECT_NE(refusal(reply), "") << c.line;
    } else {
      EXPECT_NE(refusal(reply).find(c.refusal), std::string::npos)
          << c.line << ": " << refusal(reply);
    }
  }
  // The process id is known only once the runner is up, so these lines cannot stand in the table.
  // The second one puts the kill behind another program.
  const std::string runner = std::to_string(orvo.pid());
  for (const std::string& kill : {"kill -9 " + runner, "timeout 5 kill " + runner}) {
    EXPECT_NE(refusal(exec(kill)), "") << kill;
  }
  // In the background the reply comes while sleep still runs and carries its process id, which the
  // next kill needs.
  const json::Value started = exec("sleep 30", true);
  ASSERT_NE(started.find("bg"), nullptr) << json::to_compact_text(started);
  const std::string child =
      std::to_string(started.find("bg")->find("job")->find("pid")->as_unsigned());
  EXPECT_EQ(refusal(exec("kill " + child)), "");
  // Still attached and answering.
  agent_.queue_job(read_job(++id));
  ASSERT_TRUE(agent_.wait_result(id));
  orvo.signal(SIGINT);
  EXPECT_EQ(orvo.finish().code, 130);
}

// The runner holds sockets (its link to the server, the web fetch's, the
// browser's) and files; none of them reaches a command it runs, which gets
// standard input, output and error only.
TEST_F(Connect, CommandsGetNoDescriptorOfTheRunner) {
  save_session();
  testing_support::Answer page;
  page.body = "<title>쪽</title><p>본문</p>";
  page.content_type = "text/html; charset=utf-8";
  server_.on("GET", "/page", page);
  // As root Chromium starts only without its sandbox.
  const std::string browser = home_.write_program(
      "browser", "#!/bin/sh\nexec /usr/bin/chromium-headless-shell --no-sandbox \"$@\"\n");
  testing_support::ProcessOptions o = options();
  o.env["ORVO_BROWSER_BIN"] = browser;
  // options() clears the other proxy variables but not these two.
  o.env["NO_PROXY"] = std::nullopt;
  o.env["no_proxy"] = std::nullopt;
  RunningProcess orvo(testing_support::orvo_path(), {"connect", work_}, o);
  ASSERT_TRUE(orvo.wait_for_out(kClosing + "\n")) << orvo.out() << orvo.err();

  // The test server's own address and port. The fetch job names it under "extra" and the browser
  // job under "allow".
  const std::string listed = "127.0.0.1:" + std::to_string(server_.port());
  const std::string url = server_.url() + "/page";
  // The fetch and the browser go first, so that the runner has already used its web connections
  // when the descriptors are listed.
  agent_.queue_job(R"({"id":1,"op":"fetch","url":")" + url +
                   R"(","format":"md","timeout_s":10,"hosts":[],"extra":[")" + listed +
                   R"("],"run_id":1})");
  const auto fetched = agent_.wait_result(1);
  ASSERT_TRUE(fetched);
  ASSERT_EQ(fetched->find("kind")->as_string(), "fetched") << json::to_compact_text(*fetched);
  agent_.queue_job(R"({"id":2,"op":"browser","action":{"action":"open","url":")" + url +
                   R"("},"approved":false,"allow":[")" + listed + R"("],"run_id":1})");
  // Starting a browser takes far longer than answering a read, hence the longer wait.
  const auto opened = agent_.wait_result(2, std::chrono::seconds(60));
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->find("kind")->as_string(), "browser") << json::to_compact_text(*opened);

  // The shell's own descriptors, listed by a subshell (which has the folder
  // open, not the shell).
  agent_.queue_job(R"j({"id":3,"op":"exec","cmd":"(cd /proc/$$/fd && echo *)","timeout_s":10,)j"
                   R"j("approved":false,"run_id":1})j");
  const auto listing = agent_.wait_result(3);
  ASSERT_TRUE(listing);
  ASSERT_NE(listing->find("stdout"), nullptr) << json::to_compact_text(*listing);
  EXPECT_EQ(listing->find("stdout")->as_string(), "0 1 2\n");
  // The runner's own sockets (libcurl's among them) are close-on-exec as
  // they are made, not only closed by the start of a command.
  const std::string proc = "/proc/" + std::to_string(orvo.pid());
  std::vector<std::string> inheritable;
  for (const auto& e : fs::directory_iterator(proc + "/fd")) {
    std::error_code ec;
    // A descriptor can be closed between the listing and this call. The error code keeps that from
    // throwing, and the empty path that results is skipped like any file that is not a socket.
    if (!fs::read_symlink(e.path(), ec).string().starts_with("socket:")) continue;
    const std::string info =
        testing_support::read_file(proc + "/fdinfo/" + e.path().filename().string());
    const size_t at = info.find("flags:");
    if (at == std::string::npos) continue;  // closed meanwhile
    // The number after "flags:" (six characters) is octal, hence base 8. Where O_CLOEXEC is
    // 02000000, a socket with 02000002 passes and one with 02 is added to the list.
    if ((std::stoul(info.substr(at + 6), nullptr, 8) & O_CLOEXEC) == 0)
      inheritable.push_back(e.path().filename());
  }
  // Comparing with an empty list, rather than testing for emptiness, prints the descriptor numbers
  // on failure.
  EXPECT_EQ(inheritable, std::vector<std::string>{});
  orvo.signal(SIGINT);
  EXPECT_EQ(orvo.finish().code, 130);
}

// Started with standard input and output closed, the runner's sockets and
// files do not take their numbers: its lines written to standard output go
// nowhere instead of into a connection.
TEST_F(Connect, ClosedStandardDescriptorsAreNotTakenBySockets) {
  save_session();
  testing_support::ProcessOptions o = options();
  o.closed = {STDIN_FILENO, STDOUT_FILENO};
  RunningProcess orvo(testing_support::orvo_path(), {"connect", work_}, o);
  // With standard output closed there is no banner to wait for, so the answer to this job is the
  // sign that the runner is up.
  agent_.queue_job(read_job());
  ASSERT_TRUE(agent_.wait_result(1)) << orvo.err();
  const std::string fds = "/proc/" + std::to_string(orvo.pid()) + "/fd/";
  // The numbers 0 and 1 must be occupied by something harmless, since a new descriptor gets the
  // lowest free number.
  EXPECT_EQ(fs::read_symlink(fds + "0"), "/dev/null");
  EXPECT_EQ(fs::read_symlink(fds + "1"), "/dev/null");
  orvo.signal(SIGINT);
  EXPECT_EQ(orvo.finish().code, 130);
}

// Empty folder variables name no folder: a login and a runner started in the
// project folder keep the session, the device key and the run folders in the
// home folder, and the project folder gets nothing.
TEST_F(Connect, EmptyFolderVariablesLeaveTheProjectFolderAlone) {
  server_.on("POST", "/api/login/challenge",
             testing_support::json_answer(R"({"server_id":"00112233445566778899AABBCCDDEEFF",)"
                                          R"("nonce":")" +
                                          std::string(64, 'a') + R"("})"));
  server_.on("POST", "/api/login",
             testing_support::with_cookies(testing_support::json_answer(R"({"user":"kim"})"),
                                           {"orvo_session=tok; HttpOnly; Path=/"}));
  // The password line for --password-stdin.
  testing_support::ProcessOptions o = options("pw\n");
  for (const char* name : {"ORVO_CONFIG_DIR", "ORVO_DATA_DIR"}) o.env[name] = std::nullopt;
  // These are set but empty, unlike the two above, which have no value. An empty folder name
  // joined with a relative path would point into the current folder.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "APPDATA", "LOCALAPPDATA"})
    o.env[name] = "";
  // The project folder is the current one, so a file written to a relative path would show up in
  // the listing at the end.
  o.cwd = work_;
  const ProcessResult login =
      testing_support::run_orvo({"login", server_.url(), "--id", "kim", "--password-stdin"}, o);
  ASSERT_EQ(login.code, 0) << login.err;
  const std::string config = home_.file(".config/orvo");
  EXPECT_TRUE(fs::exists(config + "/session.json"));
  EXPECT_TRUE(fs::exists(config + "/device.key"));

  // The password was meant for the login alone.
  o.input.clear();
  // No folder is named, so the runner serves the current one; read_job asks for a.txt by its full
  // path there.
  RunningProcess orvo(testing_support::orvo_path(), {"connect"}, o);
  ASSERT_TRUE(orvo.wait_for_out(kClosing + "\n")) << orvo.out() << orvo.err();
  agent_.queue_job(read_job());
  ASSERT_TRUE(agent_.wait_result(1));
  orvo.signal(SIGINT);
  EXPECT_EQ(orvo.finish().code, 130);
  EXPECT_TRUE(fs::is_directory(config + "/run"));

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename());
  // a.txt was put there by the fixture, so the login and the runner have added nothing.
  EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
}

// require_login fails before the first request, so the server does not even see the question about
// the device.
TEST_F(Connect, WithoutALoginNothingIsAsked) {
  ProcessResult r = testing_support::run_orvo({"connect", work_}, options());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "orvo: 로그인하지 않았습니다. 먼저 `orvo login <서버 주소>` 를 실행하십시오\n");
  EXPECT_TRUE(server_.requests().empty());
}

// The event lines of an IDE run, each read back as JSON.
std::vector<json::Value> events(const std::string& out) {
  std::vector<json::Value> list;
  size_t start = 0;
  // Only text up to a newline counts as a line; an unfinished rest is dropped. A line that is not
  // JSON stays in the list as the string "not json", so it still shows in the counts and
  // comparisons.
  for (size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
    list.push_back(json::parse(out.substr(start, end - start)).value_or(json::Value("not json")));
    start = end + 1;
  }
  return list;
}

// An empty string stands for an event without a name or with one that is not a string.
std::string event_name(const json::Value& event) {
  const json::Value* name = event.find("event");
  return name && name->is_string() ? name->as_string() : "";
}

TEST_F(Connect, IdeServesUntilADetachLineOrTheEndOfInput) {
  // Counts on over both rounds, so it is the job id and also the number of logouts expected so
  // far.
  int job = 0;
  for (bool detach_line : {true, false}) {
    RunningProcess orvo(testing_support::orvo_path(), {"connect", work_, "--ide", "--mode", "ask"},
                        options(session_line()));
    ASSERT_TRUE(orvo.wait_for_out(R"("event":"attached")")) << orvo.out() << orvo.err();
    const std::string id = agent_.current_id();
    agent_.queue_job(read_job(++job));
    ASSERT_TRUE(agent_.wait_result(job)) << orvo.out() << orvo.err();
    ASSERT_TRUE(orvo.wait_for_out("읽기 a.txt"));
    // Neither line may end the runner: the first is not JSON and the second says false. They go in
    // before the real end, so the watcher has to read past them.
    orvo.write("not json\n{\"detach\":false}\n");
    if (detach_line) {
      orvo.write("{\"detach\": true}\n");
    } else {
      orvo.close_input();
    }
    ProcessResult r = orvo.finish();

    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto lines = events(r.out);
    // One line each for attached, the job and stopped. The watcher detaches and logs out before it
    // writes the last one, so an IDE that reads "stopped" knows both have been tried.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(json::to_compact_text(lines[0]),
              R"({"event":"attached","folder":")" + work_ +
                  R"(","host":"desk","mode":"ask","protocol":2,"runner":")" + id +
                  R"(","server_version":null,"user":"kim","version":"0.9.8",)"
                  R"("version_mismatch":null})");
    EXPECT_EQ(json::to_compact_text(lines[1]), R"({"event":"say","text":"  - 읽기 a.txt"})");
    EXPECT_EQ(json::to_compact_text(lines[2]),
              R"({"event":"stopped","text":"러너 연결을 해제했습니다."})");
    EXPECT_EQ(server_.count("DELETE", "/api/runners/" + id), 1u);
    auto logouts = server_.requests("POST", "/api/logout");
    ASSERT_EQ(logouts.size(), static_cast<size_t>(job));
    EXPECT_EQ(logouts.back().header("Cookie"), "orvo_session=tok");
    const json::Value body = json::parse(agent_.registration_bodies().back()).value();
    EXPECT_EQ(*body.find("info")->find("client"), json::Value("ide"));
  }
}

// After the server forgets the runner, it registers again under a new id, r2. Ctrl-C must then
// detach the new id, not the one from the first registration.
TEST_F(Connect, IdeRejoinsAForgottenRunnerAndEndsAtCtrlC) {
  RunningProcess orvo(testing_support::orvo_path(), {"connect", work_, "--ide"},
                      options(session_line()));
  ASSERT_TRUE(orvo.wait_for_out(R"("event":"attached")")) << orvo.out() << orvo.err();
  agent_.forget_runner();
  ASSERT_TRUE(orvo.wait_for_out(R"("event":"rejoined")")) << orvo.out() << orvo.err();
  orvo.signal(SIGINT);
  ProcessResult r = orvo.finish();

  EXPECT_EQ(r.code, 130);
  auto lines = events(r.out);
  // Attached, two lines of text and rejoined. There is no "stopped" event, because on_ctrl_c_ide
  // writes none; that event belongs to the watcher.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(json::to_compact_text(lines[1]),
            R"({"event":"say","text":"서버가 이 러너를 모릅니다(서버가 다시 떴거나 오래 )"
            R"(끊겼습니다). 다시 연결합니다."})");
  EXPECT_EQ(json::to_compact_text(lines[2]), R"({"event":"say","text":"다시 연결했습니다."})");
  EXPECT_EQ(json::to_compact_text(lines[3]),
            R"({"event":"rejoined","folder":")" + work_ +
                R"(","host":"desk","protocol":2,"runner":"r2","user":"kim","version":"0.9.8"})");
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r2"), 1u);
  EXPECT_EQ(server_.count("POST", "/api/logout"), 1u);
}

// The session is refused once when the runner registers and once when it asks for jobs. Both end
// with the same error event and the same text on standard error, but only the second has an
// attached event before it.
TEST_F(Connect, IdeLostSessionIsAnErrorEvent) {
  const std::string gone = "로그인 세션이 끝났습니다. `orvo login " + server_.url() +
                           "` 로 다시 로그인한 뒤 연결하십시오.";
  for (bool at_registration : {true, false}) {
    if (at_registration) {
      agent_.script_register(testing_support::error_answer(401, ""));
    } else {
      agent_.script_poll(testing_support::error_answer(401, ""));
    }
    // The input stays open: its end would detach the runner.
    RunningProcess orvo(testing_support::orvo_path(), {"connect", work_, "--ide"},
                        options(session_line()));
    ProcessResult r = orvo.finish();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "orvo: " + gone + "\n");
    auto lines = events(r.out);
    ASSERT_FALSE(lines.empty()) << r.out;
    EXPECT_EQ(event_name(lines.front()), at_registration ? "error" : "attached");
    EXPECT_EQ(lines.size(), at_registration ? 1u : 2u);
    EXPECT_EQ(json::to_compact_text(lines.back()), R"({"event":"error","text":")" + gone + R"("})");
  }
  // Only the round that lost its session while polling had a registered runner, so there is one
  // detach, and its id is still r1. The logout is sent in both rounds.
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
  EXPECT_EQ(server_.count("POST", "/api/logout"), 2u);
}

// Each case fails before the first event can be written, so the only trace is the text on standard
// error and the exit code 1. The cases are no input, a server that is not a string, a cookie with
// a second part, and plain http to a remote host.
TEST_F(Connect, IdeRefusesABadHandOverWithoutAnEvent) {
  struct Case {
    std::string input;
    std::string error;
  } cases[] = {
      {"", "표준 입력의 세션 모양이 올바르지 않습니다: "},
      {"{\"server\":1}\n", "표준 입력의 세션 모양이 올바르지 않습니다: "},
      {session_line("orvo_session=tok; evil=1"), "세션 쿠키가 올바르지 않습니다"},
      {R"({"server":"http://example.com","cookie":"orvo_session=tok"})"
       "\n",
       "http://example.com 는 암호화되지 않은 http 입니다. "},
  };
  for (const Case& c : cases) {
    ProcessResult r = testing_support::run_orvo({"connect", work_, "--ide"}, options(c.input));
    EXPECT_EQ(r.code, 1) << c.input;
    // Only the beginning is compared, as some of the messages go on with details after it.
    EXPECT_TRUE(r.err.starts_with("orvo: " + c.error)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A bad session is turned away before it is used, so not even a logout reaches the server.
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
