// `orvo -p` as a process against the test server: a scripted turn whose run
// has the in-process runner do a real job, opens an approval, a question and
// a scope choice that nobody can answer, and goes on as a goal of two turns;
// printed plain and as JSON lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include "base/json/json.h"
#include "client/session.h"
#include "testing/chat_routes.h"
#include "testing/process.h"
#include "testing/runner_routes.h"
#include "testing/server.h"
#include "testing/turn_script.h"

namespace {

namespace json = remote::json;
using testing_support::ProcessResult;
using testing_support::ScriptedTurn;
using testing_support::TurnStep;

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> lines_of(const std::string& text) {
  // Splits at newlines and drops them. A closing newline adds no empty entry, so "a\nb\n" gives
  // two lines.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Gives each test its own server, home and work folder, with a saved login already in place. Tests
// script turns first, then run the program as a separate process, and last compare its output with
// the requests the server recorded.
class Prompt : public ::testing::Test {
 protected:
  Prompt() {
    server_.on("GET", "/api/me", testing_support::json_answer(R"({"device":"d-1"})"));
    // The same version that the program prints for --version, so the server announces nothing
    // newer.
    server_.on("GET", "/api/clients/latest",
               testing_support::json_answer(R"({"version":"0.9.8"})"));
    chat_.add_project(testing_support::personal_project(1, "기본", true));
    chat_.set_models(R"({"default":"m-1","models":[{"id":"m-1","label":"작은 모델"}]})");
    // A saved session lets the process start logged in; off a terminal it would otherwise end with
    // the not-logged-in error. The address comes from the running test server.
    home_.write("config/session.json",
                orvo::client::session_to_text(
                    {server_.url(), "orvo_session=tok", "kim", 1700000000, false, std::nullopt}));
    work_dir_.write("a.txt", "hello\n");
  }

  testing_support::ProcessOptions options() {
    return testing_support::private_orvo_options(home_, work_dir_.path());
  }
  ProcessResult prompt(std::vector<std::string> extra = {}) {
    // The prompt comes first and the extra flags follow it, as in orvo -p <text> --format json.
    std::vector<std::string> args{"-p", "테스트를 고쳐 줘"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testing_support::run_orvo(args, options());
  }

  // Turn 70 runs a command on the runner, fails a step, asks three things
  // nobody can answer and ends; goal turn 71 follows and completes the goal.
  void script_goal_of_two_turns() {
    const std::string goal70 = R"({"options":{"goal":{"kind":"kickoff","objective":"고치기"}}})";
    // The steps lead from waiting in the queue, through a runner job and a failed tool call, to
    // the asks and the final answer. The job step holds until the runner has posted a result, so
    // the later steps cannot overtake the real command. The scope ask sets wait_for_asks to false
    // because the program sends no answer to it; waiting would leave the turn stuck there.
    turns_.script_turn(ScriptedTurn{
        .conversation = 7,
        .turn = 70,
        .steps = {
            {.state = "queued",
             .turn_extra = R"({"wait":{"reason":"conversation"},"options":{"goal":{}}})",
             .goal = R"({"status":"active"})"},
            {.state = "running",
             .turn_extra = goal70,
             .events = {R"({"seq":1,"kind":"tool_call","tool":"exec",
                            "args":{"act":{"screen":"실행 echo hi"}}})"},
             .on_show =
                 [this] {
                   // Queued only when this step is shown, so the job belongs to a turn the program
                   // is already following. It is marked approved and needs no card of its own.
                   agent_.queue_job(R"({"id":1,"op":"exec","cmd":"echo hi","timeout_s":5,
                                        "approved":true,"run_id":1070})");
                 },
             .until = [this] { return !agent_.results().empty(); }},
            {.state = "running",
             .turn_extra = goal70,
             .events = {R"({"seq":2,"kind":"tool_result","ok":false,
                            "args":{"act":{"screen":"단계 실패"}}})"},
             .asks = {R"({"id":5,"kind":"approval","question":"실행할까요?",
                          "options":["이번만 허용","이 명령은 계속 허용","거절하고 다른 방법"],
                          "detail":{"cmd":"rm -rf build","cwd":"/w"}})",
                      R"({"id":6,"kind":"choice","question":"어느 쪽?","options":["가","나"]})"}},
            {.state = "running",
             .turn_extra = goal70,
             .asks = {R"({"id":7,"kind":"scope","question":"범위는?","options":["전체"]})"},
             .wait_for_asks = false},
            {.state = "done",
             .turn_extra = R"({"options":{"goal":{}},"answer":{"summary":"첫 단계를 마쳤습니다",
                               "context":{"used":1500,"window":200000}}})"},
        }});
    // This turn is not created by a message from the program: it follows turn 70 in the same
    // conversation, and the program has to find and follow it. Its last step also completes the
    // goal, which lets the run end.
    turns_.script_turn(ScriptedTurn{
        .conversation = 7,
        .turn = 71,
        .created = false,
        .after_previous = true,
        .steps = {
            {.state = "running",
             .turn_extra = R"({"options":{"goal":{"kind":"continue","round":2,"max":5}}})"},
            {.state = "done",
             .turn_extra = R"({"options":{"goal":{"kind":"continue","round":2,"max":5}},
                               "answer":{"summary":"목표를 이뤘습니다"}})",
             .goal = R"({"status":"complete"})"},
        }});
  }

  void expect_asks_settled() {
    const std::vector<json::Value> answers = turns_.answers();
    // Three asks were opened but two answers are expected: scope ask 7 gets none. The size is
    // asserted before indexing, since a shorter list would be read out of range.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].find("ask")->as_unsigned(), 5u);
    // The refusal is sent as the label of the approval's last option, exactly as the server worded
    // it.
    EXPECT_EQ(json::to_compact_text(*answers[0].find("body")),
              R"({"answer":"거절하고 다른 방법"})");
    EXPECT_EQ(answers[0].find("key")->as_string(), "k1");
    EXPECT_EQ(answers[1].find("ask")->as_unsigned(), 6u);
    // A choice has no option that means refusal, so it is dismissed with a reason that tells the
    // model to go on with assumptions.
    EXPECT_EQ(json::to_compact_text(*answers[1].find("body")),
              R"({"dismiss":true,"reason":"비대화형 실행이라 사용자에게 물을 수 없어 이 물음을 )"
              R"(취소했습니다. 답 없이 이어 가고, 합리적으로 가정한 것은 답에 적으세요."})");
    // The runner did the job for real.
    const std::vector<json::Value> results = agent_.results();
    ASSERT_EQ(results.size(), 1u);
    // The result is compared as JSON text, where the newline printed by echo appears as a
    // backslash and an n; hence the doubled backslash.
    EXPECT_TRUE(has(json::to_compact_text(results[0]), "hi\\n"))
        << json::to_compact_text(results[0]);
  }

  testing_support::TempDir home_, work_dir_;
  // Declared before the three helpers below, which take it by reference. Members are built in this
  // order and destroyed in reverse, so the server outlives its users.
  testing_support::TestServer server_;
  testing_support::ChatServer chat_{server_};
  testing_support::ScriptedAgent agent_{server_};
  testing_support::TurnScript turns_{server_, 100};
};

TEST_F(Prompt, ScriptedGoalPrintedPlain) {
  script_goal_of_two_turns();
  const ProcessResult r = prompt();
  EXPECT_EQ(r.code, 0) << r.err;
  // Exact equality, not a search: standard output holds the two answers and nothing else, so a
  // progress line that strayed there would fail the test.
  EXPECT_EQ(r.out,
            "\n첫 단계를 마쳤습니다\n"
            "\n목표를 이뤘습니다\n");
  // The lines derived from numbers are worth tracing: 1500 of 200000 tokens used leaves 99.25
  // percent, shown as 100%, and round 2 with max 5 gives 2/5.
  for (const char* line : {
           "  앞의 요청이 끝나면 이어서 합니다\n",
           "  - 실행 echo hi\n",
           "    (실패) 단계 실패\n",
           "승인 요청: rm -rf build · 비대화형이라 거절하고 이어 갑니다\n",
           "질문: 어느 쪽? · 비대화형 실행이므로 응답하지 않고 계속합니다\n",
           "  컨텍스트 남음 100% (1.5K / 200K)\n",
           "\n> 목표 이어 가기 2/5\n",
           "  목표 달성\n",
       }) {
    EXPECT_TRUE(has(r.err, line)) << line << "\n---\n" << r.err;
  }
  // The scope question is neither answered nor shown.
  EXPECT_FALSE(has(r.err, "범위는?")) << r.err;
  expect_asks_settled();
  // One message was posted although two turns ran, so the program did not send anything to start
  // the goal's second turn.
  EXPECT_EQ(turns_.turn_posts().size(), 1u);
}

TEST_F(Prompt, ScriptedGoalAsJsonLines) {
  script_goal_of_two_turns();
  const ProcessResult r = prompt({"--format", "json"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  // The time taken varies: every "result" line is checked, then written as 0.
  for (std::string& l : lines) {
    // Each line has to be a complete JSON value by itself; a progress line mixed into standard
    // output would not parse.
    json::Value v = json::parse(l).value();
    if (json::Value* ms = v.as_object().find("elapsed_ms")) {
      EXPECT_TRUE(ms->is_integer()) << l;
      *ms = json::Value(0);
    }
    // Written back in compact form even when nothing was replaced, so all lines are compared in
    // the same form.
    l = json::to_compact_text(v);
  }
  // The whole list is compared, which fixes the order as well as the content: the result of turn
  // 70 precedes the goal_turn line of turn 71, and the goal's final status comes last. The queue
  // wait and the scope question have no line here.
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          R"({"conversation":7,"text":"실행 echo hi","tool":"exec","turn":70,"type":"step"})",
          R"({"conversation":7,"refused":false,"text":"단계 실패","turn":70,"type":"step_failed"})",
          R"({"cmd":"rm -rf build","conversation":7,"turn":70,"type":"permission_rejected"})",
          R"({"conversation":7,"question":"어느 쪽?","turn":70,"type":"question_cancelled"})",
          R"({"answer":{"context":{"used":1500,"window":200000},"summary":"첫 단계를 마쳤습니다"},)"
          R"("conversation":7,"elapsed_ms":0,"state":"done","turn":70,"type":"result"})",
          R"({"conversation":7,"text":"목표 이어 가기 2/5","turn":71,"type":"goal_turn"})",
          R"({"answer":{"summary":"목표를 이뤘습니다"},"conversation":7,"elapsed_ms":0,)"
          R"("state":"done","turn":71,"type":"result"})",
          R"({"conversation":7,"goal":{"status":"complete"},"type":"goal"})",
      }));
  // Progress stays on standard error.
  EXPECT_TRUE(has(r.err, "  - 실행 echo hi\n")) << r.err;
  expect_asks_settled();
}

TEST_F(Prompt, FailedTurnExitsWithOneAndAStoppedGoalIsPaused) {
  turns_.script_turn(ScriptedTurn{
      .conversation = 7,
      .turn = 70,
      .steps = {{.state = "failed",
                 .turn_extra = R"({"options":{"goal":{}},"answer":{"summary":"실패했습니다"}})",
                 .goal = R"({"status":"paused","reason":"확인 필요"})"}}});
  const ProcessResult r = prompt();
  EXPECT_EQ(r.code, 1) << r.err;
  // A failed turn still delivers its answer on standard output; the failure shows in the exit
  // code.
  EXPECT_TRUE(has(r.out, "실패했습니다\n")) << r.out;
  EXPECT_TRUE(has(r.err, "  목표 멈춤: 확인 필요\n")) << r.err;
}

// A message the server refuses ends the run with code 1, printed plain or as
// a JSON error line; either way the local runner is detached first.
TEST_F(Prompt, AFailedSendStillDetachesTheRunner) {
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "plain");
    // Queued inside the loop because each run posts one message and uses up one refusal.
    turns_.queue_turn_answer(testing_support::error_answer(400, "보낼 수 없는 요청입니다"));
    const ProcessResult r =
        prompt(json ? std::vector<std::string>{"--format", "json"} : std::vector<std::string>{});
    EXPECT_EQ(r.code, 1) << r.err;
    // The error follows the format: a JSON line on standard output, or plain text on standard
    // error.
    EXPECT_TRUE(has(json ? r.out : r.err, "보낼 수 없는 요청입니다")) << r.out << r.err;
    // Each run registers a runner of its own: r1, then r2.
    const std::string runner = "/api/runners/r" + std::to_string(agent_.registrations());
    // Exactly one removal for each runner, although no turn ever started. The count of
    // registrations carries over between the passes, which is why the second looks for r2.
    EXPECT_EQ(server_.count("DELETE", runner), 1u) << runner;
  }
}

// An answer that cannot be written (a full disk) ends the run with code 1
// and says so, printed plain or as JSON lines; a reader that went away ends
// it quietly.
TEST_F(Prompt, AnAnswerThatCannotBeWrittenIsAnError) {
  const std::string full =
      std::string("orvo: 표준 출력에 쓰지 못했습니다: ") + std::strerror(ENOSPC) + "\n";
  // The four passes share one server and one conversation, so each gets a turn number of its own,
  // 70 to 73.
  int64_t turn = 70;
  for (const bool json : {false, true}) {
    for (const bool unread : {false, true}) {
      SCOPED_TRACE(std::string(json ? "json" : "plain") + (unread ? ", unread" : ", full"));
      turns_.script_turn(ScriptedTurn{
          .conversation = 7,
          .turn = turn++,
          .steps = {{.state = "done", .turn_extra = R"({"answer":{"summary":"끝났습니다"}})"}}});
      // Fresh options on each pass keep the two output settings from being combined.
      testing_support::ProcessOptions o = options();
      if (unread) {
        o.output_unread = true;
      } else {
        o.output_file = "/dev/full";
      }
      std::vector<std::string> args{"-p", "테스트를 고쳐 줘"};
      if (json) args.insert(args.end(), {"--format", "json"});
      const ProcessResult r = testing_support::run_orvo(args, o);
      // With the reader gone the finished turn's own code, 0, stands; a full disk turns the same
      // successful turn into 1.
      EXPECT_EQ(r.code, unread ? 0 : 1) << r.err;
      if (unread) {
        // Progress may still be on standard error, so only the absence of the write error is
        // checked, not an empty stream.
        EXPECT_FALSE(has(r.err, "표준 출력")) << r.err;
      } else {
        // Tested at the end of the text, because progress lines can come before the report.
        EXPECT_TRUE(r.err.ends_with(full)) << r.err;
      }
    }
  }
}

// The cards at a console (a pseudo-terminal): keys typed before a card are
// discarded, the default of a question, and another instruction given to an
// approval, which is sent once the turn has ended.
TEST_F(Prompt, CardsAtAConsole) {
  // The first turn opens an approval and then a question in separate steps, so their cards appear
  // one after the other. The question names its second option as the default.
  turns_.script_turn(ScriptedTurn{
      .conversation = 7,
      .turn = 70,
      .steps = {
          {.state = "running",
           .asks =
               {R"({"id":5,"kind":"approval","options":["이번만 허용","이 명령은 계속 허용","거절"],
                        "detail":{"cmd":"ls -l","cwd":"/w"}})"}},
          {.state = "running",
           .asks = {R"({"id":6,"question":"어느 쪽?","options":["가","나"],"default":"나"})"}},
          {.state = "done", .turn_extra = R"({"answer":{"summary":"첫 답"}})"},
      }});
  // Answers the second message, which is the instruction typed at the approval card.
  turns_.script_turn(ScriptedTurn{
      .conversation = 7,
      .turn = 72,
      .steps = {{.state = "done", .turn_extra = R"({"answer":{"summary":"둘째 답"}})"}}});
  testing_support::ProcessOptions o = options();
  o.terminal = true;
  o.env["WT_SESSION"] = "1";  // Windows Terminal: "1" and "2" are no answers
  o.input = "고쳐 줘\ny\n";   // the "y" is typed before any card
  testing_support::RunningProcess orvo(testing_support::orvo_path(), {"chat", "--plain"}, o);
  // An answer is taken only 800 ms after its prompt: the test waits that long.
  const auto answer = [&](std::string_view prompt, std::string text) {
    // Waiting for the prompt ties each answer to its card; text written sooner would be discarded
    // like the early "y". A failed assertion returns from this lambda, not from the test.
    ASSERT_TRUE(orvo.wait_for_out(prompt)) << orvo.out();
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    orvo.write(text);
  };
  // Shows that the early "y" was not taken as consent, and that this card now demands an explicit
  // answer.
  ASSERT_TRUE(
      orvo.wait_for_out("  질문이 표시되기 전에 입력한 내용은 무시했습니다. 이 질문에서는 빈 "
                        "Enter 를 입력할 수 없습니다. y 또는 n 으로 응답하십시오."))
      << orvo.out();
  // An empty line would normally choose the capital Y. After discarded input it is refused, and
  // the card asks again for y or n.
  answer("  허용하시겠습니까? [Y/a(계속 허용)/n/다른 지시] ", "\n");
  // Text that is neither y nor n answers the approval with a no and is kept as the next
  // instruction.
  answer("  y(예)·n(아니오) 가운데 하나로 응답하십시오.", "테스트부터 먼저\n");
  // This card takes an empty line, which selects the question's default.
  answer("응답: ", "\n");
  // The second answer has to arrive before /quit is written; it shows that the kept instruction
  // was sent and its turn finished.
  ASSERT_TRUE(orvo.wait_for_out("둘째 답")) << orvo.out();
  orvo.write("/quit\n");
  const ProcessResult r = orvo.finish();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out,
                  "  아니오로 응답했습니다. 진행 중인 작업이 끝나면 이 글을 다음 지시로 "
                  "보냅니다: 테스트부터 먼저"))
      << r.out;
  // The default is marked in the list, so the user can see what an empty line will choose.
  EXPECT_TRUE(has(r.out, "  [2] 나 (기본)")) << r.out;
  const std::vector<json::Value> answers = turns_.answers();
  ASSERT_EQ(answers.size(), 2u);
  // The typed instruction does not go into the approval's answer: the server gets only the label
  // of the last option, and the text travels in a later post.
  EXPECT_EQ(json::to_compact_text(*answers[0].find("body")), R"({"answer":"거절"})");
  EXPECT_EQ(json::to_compact_text(*answers[1].find("body")), R"({"answer":"나"})");
  const std::vector<testing_support::SeenRequest> posts = turns_.turn_posts();
  // The first post is the typed message, the second the kept instruction. The second names
  // conversation 7, so it continues the same conversation instead of opening another.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].json().find("text")->as_string(), "테스트부터 먼저");
  EXPECT_EQ(posts[1].json().find("conversation_id")->as_unsigned(), 7u);
}

// The consent card of a model at an outside provider, at a console: "1" is
// no answer in Windows Terminal, a yes is remembered for the folder.
TEST_F(Prompt, ExternalModelConsentAtAConsole) {
  // The model needs confirmation, names a provider and is the default, so the first message
  // already brings up the consent card.
  chat_.set_models(R"({"default":"gpt","models":[{"id":"gpt","label":"GPT",
                       "needs_confirm":true,"provider":{"name":"OpenAI"}}]})");
  // Two turns serve three runs, because the run that refuses sends nothing and uses none.
  for (int64_t t : {70, 71}) {
    turns_.script_turn(
        ScriptedTurn{.conversation = 7,
                     .turn = t,
                     .steps = {{.state = "done", .turn_extra = R"({"answer":{"summary":"답"}})"}}});
  }
  testing_support::ProcessOptions o = options();
  o.terminal = true;
  o.env["WT_SESSION"] = "1";
  const auto chat = [&](std::string answer) {
    o.input = "보내 줘\n";
    // Each call starts a new process with the same home and work folder, so a remembered consent
    // has to outlive the process that took it.
    testing_support::RunningProcess orvo(testing_support::orvo_path(), {"chat", "--plain"}, o);
    // An empty argument means that no card is expected, and nothing is written before the next
    // prompt.
    if (!answer.empty()) {
      EXPECT_TRUE(orvo.wait_for_out("  전송하시겠습니까? [y/N] ")) << orvo.out();
      orvo.write(answer);
    }
    EXPECT_TRUE(orvo.wait_for_out("\n> ")) << orvo.out();  // the next prompt of the loop
    orvo.write("/quit\n");
    return orvo.finish();
  };
  ProcessResult r = chat("1\n");
  EXPECT_TRUE(has(r.out, "\n외부 모델 전송 확인\n  모델: GPT\n  전송 대상: OpenAI\n")) << r.out;
  EXPECT_TRUE(
      has(r.out + r.err, "외부 모델로 전송하지 않았습니다. 사내 모델은 /model 에서 선택합니다."))
      << r.out << r.err;
  // A refusal must stop the message before it is sent, not merely report it.
  EXPECT_TRUE(turns_.turn_posts().empty());

  r = chat("y\n");
  EXPECT_EQ(r.code, 0) << r.err;
  r = chat("");  // remembered: no card
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(has(r.out, "외부 모델 전송 확인")) << r.out;
  const std::vector<testing_support::SeenRequest> posts = turns_.turn_posts();
  // One post comes from the run that said yes and one from the run without a card. Both must carry
  // export_confirmed, so a remembered consent is sent to the server just like a fresh one.
  ASSERT_EQ(posts.size(), 2u);
  for (const auto& p : posts) EXPECT_EQ(p.json().find("export_confirmed")->as_bool(), true);
}

}  // namespace
