/*
 * Drives sends through worker threads against a test HTTP server and checks the transcript,
 * notices, input and requests that result. submit_message runs on the test's thread; what a worker
 * learns comes back as events in the channel, and nothing takes effect on the screen until
 * apply_next passes one to handle_event. That lets a test assert what the screen shows between two
 * steps, such as after Enter but before the server's answer is applied. The stream worker's test
 * calls the thread body directly instead.
 */
#include "tui/work/send.h"

#include <gtest/gtest.h>

#include "tui/events/handle_event.h"
#include "tui/input/input.h"
#include "tui/runner_test_support.h"
#include "tui/work/test_screen.h"

namespace tui {
namespace {

using namespace testing_support;
using remote::json::Value;
using test::parse;

// The 100 in the path is the namespace_id the fixture sets; the two have to change together.
constexpr std::string_view kTurns = "/api/namespaces/100/turns";

class Send : public test::ServerScreenTest {
 protected:
  // Begins where a plain send meets no refusal: a namespace, a chosen model and a cached row for
  // it without needs_confirm. Each test then spoils the one condition it is about.
  Send() {
    state.namespace_id = 100;
    state.model = "m";
    state.models = {parse(R"({"id":"m","label":"M"})")};
    // Ids 55 and 9 have to match the conversation route below, where the followed turn is looked
    // up.
    server.on("POST", "/api/namespaces/100/turns",
              json_answer(R"({"conversation_id":55,"turn_id":9})"));
    // The turn already reads as done and carries its answer, so a follow can reach TurnFinished
    // without any run to stream.
    server.on("GET", "/api/namespaces/100/conversations/55",
              json_answer(R"({"conversation":{"title":"인사"},
                              "turns":[{"id":9,"state":"done","created_by":"kim",
                                        "answer":{"summary":"안녕하세요"}}]})"));
  }
  // Enter on the typed text.
  void type_and_send(const std::string& text) {
    // submit_message gets the text as an argument and not from the input, so the input is filled
    // too; otherwise a test could not tell a kept input from a cleared one.
    input::set_text(state.input, text);
    submit_message(state, text);
  }
  // Events of other types that come before E are taken from the channel and dropped unapplied. A
  // test that waits straight for TurnFinished therefore never applies TurnStarted.
  template <class E>
  void apply_next() {
    auto e = next_of<E>();
    // A fatal assertion returns from this helper only; the calling test goes on with its next
    // line.
    ASSERT_TRUE(e) << "no event came";
    handle_event(state, std::move(*e));
  }
  Value turn_post(size_t i = 0) { return server.requests("POST", kTurns).at(i).json(); }
};

TEST_F(Send, AMessageIsShownAtOnceAndFollowedToItsEnd) {
  // Reading the clock on both sides of the send bounds started_at without assuming how long the
  // call takes.
  const Instant before = Clock::now();
  type_and_send("안녕");
  const Instant after = Clock::now();
  ASSERT_EQ(state.transcript.size(), 1u) << "shown before the server answered anything";
  const std::optional<Instant> started = std::get<TurnEntry>(state.transcript[0]).started_at;
  ASSERT_TRUE(started) << "the progress line counts from the send";
  EXPECT_TRUE(before <= *started && *started <= after);
  EXPECT_EQ(std::get<TurnEntry>(state.transcript[0]).state, "sending");
  EXPECT_EQ(std::get<TurnEntry>(state.transcript[0]).created_by, "kim");
  EXPECT_TRUE(input::empty(state.input));
  EXPECT_EQ(state.input.history, std::vector<std::string>{"안녕"});
  EXPECT_TRUE(state.busy());

  // The conversation id comes from the answer to the POST and enters the state with this event,
  // not at the send.
  apply_next<ev::TurnStarted>();
  EXPECT_EQ(state.conversation_id, 55u);
  apply_next<ev::TurnFinished>();
  const TurnEntry& t = std::get<TurnEntry>(state.transcript[0]);
  EXPECT_EQ(t.state, "done");
  EXPECT_EQ(t.id, 9u);
  EXPECT_EQ(*t.answer, parse(R"({"summary":"안녕하세요"})"));
  EXPECT_FALSE(state.busy());

  // Read after TurnFinished, when the POST is certain to be in the server's log.
  const Value body = turn_post();
  EXPECT_EQ(body.find("text")->as_string(), "안녕");
  EXPECT_EQ(body.find("model")->as_string(), "m");
  EXPECT_EQ(body.find("conversation_id"), nullptr) << "the first message starts a conversation";
}

// A missing model and an empty model name are refused alike. The cached list still has its row, so
// it is the choice that is refused and not the list.
TEST_F(Send, RefusalsKeepTheInput) {
  struct Case {
    std::optional<std::string> model;
    std::string notice;
  };
  const std::string no_model =
      "사용할 수 있는 모델이 없습니다. 관리자에게 모델 권한을 요청하십시오.";
  for (const Case& c : {Case{std::nullopt, no_model}, Case{"", no_model}}) {
    state.model = c.model;
    type_and_send("안녕");
    EXPECT_EQ(state.notice, c.notice);
    EXPECT_EQ(state.notice_level, kNoticeError);
    EXPECT_EQ(input::text(state.input), "안녕");
    EXPECT_TRUE(state.transcript.empty());
  }
  EXPECT_EQ(server.count("POST", kTurns), 0u);
}

TEST_F(Send, TheModelRowIsReadOnAWorkerAndTheSendGoesOnWhenItComes) {
  state.models.clear();  // not in the cached list: looked up again
  chat.set_models(R"({"models":[{"id":"m","label":"M"}]})");
  type_and_send("안녕");
  EXPECT_EQ(input::text(state.input), "안녕") << "the input keeps the text until the row comes";
  EXPECT_TRUE(state.transcript.empty());
  // model_check_text holds the text of the send that waits for its row. It is set until
  // ModelEntryFetched is handled, which is how the second Enter below can be told from a new send.
  EXPECT_EQ(state.model_check_text, "안녕");
  submit_message(state, "안녕");  // Enter again while the row is read: no second send

  apply_next<ev::ModelEntryFetched>();
  EXPECT_EQ(state.model_check_text, std::nullopt);
  ASSERT_EQ(state.transcript.size(), 1u);
  EXPECT_TRUE(input::empty(state.input));
  apply_next<ev::TurnFinished>();
  // One POST for two Enters: the repeated one added nothing.
  EXPECT_EQ(server.count("POST", kTurns), 1u);
  EXPECT_EQ(server.requests("GET", "/api/models").at(0).target, "/api/models?ns=100");
}

TEST_F(Send, AFailedModelLookupSaysSoAndKeepsTheText) {
  state.models.clear();
  // Replaces the model list's route, so the lookup itself fails and its message ends up behind the
  // notice's prefix.
  server.on("GET", "/api/models", error_answer(500, "모델 목록 오류"));
  type_and_send("안녕");
  apply_next<ev::ModelEntryFetched>();
  EXPECT_EQ(state.notice, "보내지 못했습니다: 모델 목록 오류");
  EXPECT_EQ(input::text(state.input), "안녕");
  EXPECT_TRUE(state.transcript.empty());
}

// An agreement is keyed by model and place, joined with "@". With a runner the place is its
// folder, giving "m@/home/kim/app"; in the virtual environment it is the namespace, giving
// "m@ns:100". An agreement for one therefore does not cover the other.
TEST_F(Send, AnExternalModelAsksOncePerPlace) {
  state.runner = test_runner("/home/kim/app");
  // The row is cached, yet needs_confirm makes the send fetch it afresh. Only the fetched row has
  // the key's provider, from which the destination text is made.
  state.models = {parse(R"({"id":"m","needs_confirm":true})")};
  chat.set_models(
      R"({"models":[{"id":"m","label":"GPT · 상용 모델","needs_confirm":true,"key":{"provider":"openai"}}]})");
  type_and_send("안녕");
  apply_next<ev::ModelEntryFetched>();
  const ConsentOverlay* ask = std::get_if<ConsentOverlay>(&state.overlay);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->record.key, "m@/home/kim/app");
  EXPECT_EQ(ask->record.destination, "OpenAI (내 키)");
  EXPECT_EQ(ask->held_text, "안녕");
  EXPECT_EQ(input::text(state.input), "안녕");
  EXPECT_EQ(server.count("POST", kTurns), 0u);

  // Agreed: the same text goes, marked as confirmed.
  state.memo.external["m@/home/kim/app"] = 1;
  // The agreement is written to the memo and the overlay closed by hand, so the overlay's own key
  // handling is not exercised here.
  state.overlay = std::monostate{};
  submit_message(state, "안녕");
  // A recorded agreement spares the question, not the fresh look at the row.
  apply_next<ev::ModelEntryFetched>();
  apply_next<ev::TurnFinished>();
  EXPECT_TRUE(turn_post().find("export_confirmed")->as_bool());

  // The virtual environment is another place: asked again.
  state.vm = true;
  type_and_send("또");
  apply_next<ev::ModelEntryFetched>();
  ASSERT_NE(std::get_if<ConsentOverlay>(&state.overlay), nullptr);
  EXPECT_EQ(std::get<ConsentOverlay>(state.overlay).record.key, "m@ns:100");
}

TEST_F(Send, WhileATurnRunsOneMessageQueuesAndTheNextWaits) {
  // A stop flag in the state is enough to make the screen busy; no worker follows a turn in this
  // test.
  state.turn_stop = std::make_shared<std::atomic<bool>>(false);
  type_and_send("먼저");
  EXPECT_EQ(state.notice, "지금 작업이 끝난 뒤에 보낼 수 있습니다(Esc 로 중지)")
      << "a new conversation has nothing to queue in yet";
  EXPECT_EQ(input::text(state.input), "먼저");

  state.conversation_id = 55;
  type_and_send("둘째");
  EXPECT_TRUE(input::empty(state.input));
  // Two fields guard the queue in turn: queue_send_pending from Enter until TurnCreated, then
  // queued_text while the created turn waits. The third message meets each of them and gets the
  // same notice.
  EXPECT_TRUE(state.queue_send_pending);
  type_and_send("셋째");  // before the server created the second
  EXPECT_EQ(state.notice, "앞에 보낸 글이 아직 대기 중입니다. 그 글이 시작된 뒤에 보내십시오");
  EXPECT_EQ(input::text(state.input), "셋째");

  apply_next<ev::TurnCreated>();
  EXPECT_FALSE(state.queue_send_pending);
  EXPECT_EQ(state.queued_text, "둘째");
  // The input still holds this text from the refusal above, so it is sent without typing it again.
  submit_message(state, "셋째");
  EXPECT_EQ(state.notice, "앞에 보낸 글이 아직 대기 중입니다. 그 글이 시작된 뒤에 보내십시오");
  EXPECT_EQ(server.count("POST", kTurns), 1u);
  EXPECT_EQ(turn_post().find("conversation_id")->as_unsigned(), 55u);
}

// The text left the input when it was sent, so a failure has to give it back. It goes on a new
// line below whatever was typed meanwhile, and neither text is lost.
TEST_F(Send, AQueueSendTheServerRefusesComesBackToTheInput) {
  server.on("POST", "/api/namespaces/100/turns", error_answer(400, "너무 깁니다"));
  state.turn_stop = std::make_shared<std::atomic<bool>>(false);
  state.conversation_id = 55;
  type_and_send("둘째");
  input::set_text(state.input, "쓰는 중");
  apply_next<ev::QueueSendFailed>();
  EXPECT_EQ(input::text(state.input), "쓰는 중\n둘째");
  EXPECT_FALSE(state.queue_send_pending);
}

// The entry shown at Enter stays in the transcript and turns to "failed", even though the server
// created no turn for it.
TEST_F(Send, ACreateFailureFailsTheTurn) {
  server.on("POST", "/api/namespaces/100/turns", error_answer(403, "권한이 없습니다"));
  type_and_send("안녕");
  apply_next<ev::TurnFailed>();
  const TurnEntry& t = std::get<TurnEntry>(state.transcript[0]);
  EXPECT_EQ(t.state, "failed");
  EXPECT_EQ(state.notice, "권한이 없습니다");
  EXPECT_FALSE(state.busy());
}

// Unlike the refusals above, this notice does not stop the send: the entry appears and the turn is
// followed to its end.
TEST_F(Send, ALostLocalRunnerIsToldButTheMessageGoes) {
  state.runner = test_runner("/home/kim/app");
  state.runner_lost = "끊김";
  type_and_send("안녕");
  EXPECT_EQ(
      state.notice,
      "로컬 러너의 연결이 해제되었습니다. /vm 으로 서버 내 가상 실행 환경을 선택하거나 러너를 "
      "다시 실행하십시오");
  EXPECT_EQ(state.transcript.size(), 1u);
  apply_next<ev::TurnFinished>();
}

TEST_F(Send, TheStreamWorkerPostsEachLiveObjectUntilTheRunEnds) {
  // Two progress events and a closing state. Only the run_live ones become RunProgress, so two
  // events are expected from three.
  Answer stream = json_answer(
      "event: run_live\ndata: {\"step\":1,\"text\":{\"s\":\"가\"}}\n\n"
      "event: run_live\ndata: {\"step\":1,\"text\":{\"s\":\"나\"}}\n\n"
      "event: run_state\ndata: {\"state\":\"done\"}\n\n");
  stream.content_type = "text/event-stream";
  server.on("GET", "/api/runs/7/stream", stream);
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Runs on the test's own thread, so everything it posts is in the channel when it returns and
  // posted() need not wait.
  stream_worker(client, 7, done, channel.first);
  const std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ev::RunProgress>(events[1]).progress,
            parse(R"({"step":1,"text":{"s":"나"}})"));

  done->store(true);  // the follow has ended: no connection at all
  // Without this the first call's connection would be counted below.
  server.clear_log();
  stream_worker(client, 7, done, channel.first);
  EXPECT_EQ(server.count("GET", "/api/runs/7/stream"), 0u);
}

}  // namespace
}  // namespace tui
