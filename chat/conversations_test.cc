/*
 * Checks time formatting and the folder and undo rules directly, then the requests and commands
 * against a fake chat server. Time tests pin the zone with ScopedZone so that results do not
 * depend on the machine. The server fixture keeps the memo in a temporary directory and collects
 * printed lines in a stream, so the command tests can compare output, state and stored memo.
 */
#include "chat/conversations.h"

#include <ctime>
#include <sstream>

#include <gtest/gtest.h>

#include "chat/memo.h"
#include "chat/test_chat.h"
#include "os/test_env.h"
#include "runner/exec/state.h"
#include "testing/process.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;

// The local zone for one scope.
class ScopedZone {
 public:
  explicit ScopedZone(const char* tz) {
    env_.emplace(os::test_support::ScopedEnv::Values{{"TZ", tz}});
    // The C library keeps the zone it has read, so it must be told to read TZ again after each
    // change.
    tzset();
  }
  // Resetting env_ by hand restores TZ before tzset reads it. Left to ordinary member destruction,
  // that would happen only after this body, and the test's zone would stay in force. This is why
  // env_ is optional.
  ~ScopedZone() {
    env_.reset();
    tzset();
  }

 private:
  std::optional<os::test_support::ScopedEnv> env_;
};

TEST(LocalTime, AZoneNineHoursEast) {
  // In a POSIX zone string the sign is reversed: -9 means nine hours east of UTC.
  ScopedZone zone("KST-9");
  // The rows cross day, month and year ends. 16:00 UTC on 28 February 2024 is 01:00 on the 29th,
  // while 15:59:59 on the same date in 2025 is already 1 March. Midnight at +05:30 is 18:30 UTC
  // the day before, hence 03:30 here.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2024-12-31T20:30:00.123456Z", "01-01 05:30"},
      {"2024-02-28T16:00:00Z", "02-29 01:00"},
      {"2025-02-28 15:59:59z", "03-01 00:59"},
      {"2025-03-01T09:00:00+09:00", "03-01 09:00"},
      {"2025-03-01T00:00:00+05:30", "03-01 03:30"},
      {"2025-03-01T00:00:00+0530", "03-01 03:30"},
      {"2025-03-01T00:00:00-02:00", "03-01 11:00"},
      {"2025-03-01T00:00:00+05", "03-01 04:00"},
      {"  2025-03-01T00:00:00Z  ", "03-01 09:00"},
      // Unreadable: the first 16 characters as given.
      {"2025-03-01T09:00:00", "2025-03-01T09:00"},
      {"2025-03-01", "2025-03-01"},
      {"2025-03-01X09:00:00Z", "2025-03-01X09:00"},
      {"2025-03-01T09:00:00+9", "2025-03-01T09:00"},
      {"2025-03-01T09:00:00Q", "2025-03-01T09:00"},
      {"2025-0a-01T09:00:00Z", "2025-0a-01T09:00"},
      {"  2025-03-01T09:00", "  2025-03-01T09:"},
      {"가나다라마바사아자차카타파하가나다라마", "가나다라마바사아자차카타파하가나"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(format_local_time(c.in), c.out) << c.in;
}

// Each instant takes the zone's rules in force at that instant: summer and
// winter times of one zone differ, whenever the program runs.
TEST(LocalTime, EachInstantWithItsOwnOffset) {
  // Summer time starts on the last Sunday of March at 02:00 local time, which is 01:00 UTC on 30
  // March 2025. The last two checks sit on either side of it, so the clock goes from 01:59 to
  // 03:00.
  ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(format_local_time("2025-01-15T12:00:00Z"), "01-15 13:00");
  EXPECT_EQ(format_local_time("2025-07-15T12:00:00Z"), "07-15 14:00");
  EXPECT_EQ(format_local_time("2025-03-30T00:59:00Z"), "03-30 01:59");
  EXPECT_EQ(format_local_time("2025-03-30T01:00:00Z"), "03-30 03:00");
}

TEST(Conversations, FolderFilter) {
  // The second folder differs from the first only in trailing slashes, and the fourth entry has no
  // place at all, so it can never match a folder.
  const json::Array all = json::parse(R"([
    {"id":1,"place":{"folder":"/home/kim/app"}},
    {"id":2,"place":{"folder":"/home/kim/app//"}},
    {"id":3,"place":{"folder":"/home/kim/other"}},
    {"id":4}
  ])")
                              ->as_array();
  const auto ids = [](const json::Array& list) {
    std::vector<int64_t> out;
    for (const json::Value& c : list) out.push_back(conversation_id(c));
    return out;
  };
  auto mine = filter_conversations_by_folder(all, "/home/kim/app/");
  EXPECT_TRUE(mine.narrowed);
  EXPECT_EQ(ids(mine.conversations), (std::vector<int64_t>{1, 2}));
  // A folder without conversations gives the full list back, and only `narrowed` tells this apart
  // from a real match.
  mine = filter_conversations_by_folder(all, "/home/kim/none");
  EXPECT_FALSE(mine.narrowed);
  EXPECT_EQ(mine.conversations.size(), 4u);
  mine = filter_conversations_by_folder(all, std::nullopt);
  EXPECT_FALSE(mine.narrowed);
  EXPECT_EQ(conversation_id(json::parse(R"({"id":1.5})").value()), 0);
  EXPECT_EQ(conversation_id(json::parse(R"({"id":-7})").value()), -7);
}

TEST(Conversations, TurnsShownAfterAnUndo) {
  const json::Value t2 = json::parse(R"({"seq":2})").value();
  EXPECT_TRUE(turn_is_shown(t2, std::nullopt));
  EXPECT_TRUE(turn_is_shown(t2, 3));
  EXPECT_FALSE(turn_is_shown(t2, 2));
  // A text "seq" counts as 0, which is below 1. Read as the number 9, it would hide the turn.
  EXPECT_TRUE(turn_is_shown(json::parse(R"({"seq":"9"})").value(), 1));
}

// Member order matters. The directory exists before the variable names it, and both are ready when
// the constructor body loads the memo. On destruction the variable is restored before the
// directory goes, and `out` outlives the state that points to it.
class ConversationServer : public test::ServerTest {
 protected:
  testing_support::TempDir config;
  os::test_support::ScopedEnv env{{{"ORVO_CONFIG_DIR", config.path()}}};
  std::ostringstream out;
  ChatState state;

  ConversationServer() {
    state.client = std::make_shared<client::Client>(c);
    state.memo = load_memo(server.url());
    state.namespace_id = 100;
    state.io.out = &out;
  }
  std::vector<std::string> lines() { return test::take_lines(out); }
};

TEST_F(ConversationServer, LoadingOneByItsId) {
  chat.add_conversation(100, R"({"id":5,"title":"첫 대화"})");
  EXPECT_EQ(load_conversation(c, 100, 5).value(), "첫 대화");
  // The expected text is the hint from load_conversation, then a colon and the server's own
  // message.
  const auto missing = load_conversation(c, 100, 6);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(),
            "대화 6 을 이 프로젝트에서 찾지 못했습니다. orvo -r 로 목록을 봅니다: 대화를 찾지 "
            "못했습니다");
  // An answer object without the "conversations" field must read as an empty list, not as an
  // error.
  server.on("GET", "/api/namespaces/100/conversations", testing_support::json_answer("{}"));
  EXPECT_TRUE(list_conversations(c, 100).value().empty());
}

TEST_F(ConversationServer, ListShowsTwentyWithLocalTimes) {
  ScopedZone zone("UTC0");
  EXPECT_TRUE(run_list_command(state).has_value());
  EXPECT_EQ(lines(), std::vector<std::string>{"대화가 없습니다."});
  // Twenty-five entries go past the limit of twenty rows. The minute is i % 10, so row 20 shows
  // 10:00.
  for (int i = 1; i <= 25; ++i) {
    chat.add_conversation(100, R"({"id":)" + std::to_string(i) + R"(,"title":"t)" +
                                   std::to_string(i) +
                                   R"(","last_state":"done","updated_at":"2025-03-01T10:0)" +
                                   std::to_string(i % 10) + R"(:00Z"})");
  }
  state.conversation = 2;
  EXPECT_TRUE(run_list_command(state).has_value());
  const auto got = lines();
  ASSERT_EQ(got.size(), 20u);
  // A two-character title leaves 38 of the 40 columns blank; "t20" leaves 37.
  const std::string pad(38, ' ');
  EXPECT_EQ(got[0], "  1) t1" + pad + " · done · 03-01 10:01");
  EXPECT_EQ(got[1], "  2) t2" + pad + " (지금) · done · 03-01 10:02");
  EXPECT_EQ(got[19], "  20) t20" + std::string(37, ' ') + " · done · 03-01 10:00");
}

TEST_F(ConversationServer, LongTitlesAreCut) {
  // The title is 24 wide characters, or 48 columns, so it has to be cut. The missing "last_state"
  // leaves a gap between the dots, and the unreadable time is printed as it came.
  chat.add_conversation(100,
                        R"({"id":1,"title":"가나다라마바사아자차카타파하가나다라마바사아자차",)"
                        R"("updated_at":"bad"})");
  EXPECT_TRUE(run_list_command(state).has_value());
  // 19 wide characters, the ellipsis and a blank fill the 40 columns.
  EXPECT_EQ(lines(),
            std::vector<std::string>{"  1) 가나다라마바사아자차카타파하가나다라마…  ·  · bad"});
}

TEST_F(ConversationServer, OpeningShowsTheLastTurnNotUndone) {
  // The second JSON text is the detail answer. Its revert number equals the seq of the second
  // turn, so the first is the last one still active.
  chat.add_conversation(100, R"({"id":41,"title":"고치기"})", R"({
    "conversation":{"id":41,"title":"고치기"},
    "turns":[{"seq":1,"text":"a.txt 를 고쳐","answer":{"summary":"**a.txt** 를 고쳤습니다"}},
             {"seq":2,"text":"되돌릴 요청","answer":{"summary":"x"}}],
    "revert":{"seq":2}})");
  // A runner with a folder makes the memo key carry that folder, which the checks at the end rely
  // on.
  auto runner = std::make_shared<exec::RunnerState>();
  runner->info.folder = "/home/kim/app";
  state.runner = std::make_shared<connect::RunnerLink>();
  state.runner->state = runner;

  EXPECT_TRUE(run_open_command(state, 2).has_value());
  EXPECT_EQ(lines(), std::vector<std::string>{"그 번호의 대화가 없습니다. /list 로 봅니다."});
  EXPECT_FALSE(state.conversation);
  EXPECT_TRUE(run_open_command(state, 0).has_value());
  // Drops the message for number 0, so the next comparison sees only the output of the successful
  // opening.
  lines();

  EXPECT_TRUE(run_open_command(state, 1).has_value());
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"대화를 이어 갑니다: 고치기", "마지막 요청: a.txt 를 고쳐",
                                      "마지막 응답: a.txt 를 고쳤습니다"}));
  EXPECT_EQ(state.conversation, 41);
  // Looks at the stored memo instead of state.memo, so it fails if opening does not save.
  EXPECT_EQ(read_stored_memo(server.url())->conv.at("100@/home/kim/app"), 41);
  EXPECT_EQ(state_conv_memo_key(state), "100@/home/kim/app");
  // With `vm` on, the folder is ignored even though the runner is still set.
  state.vm = true;
  EXPECT_EQ(state_conv_memo_key(state), "100");
}

TEST_F(ConversationServer, OpeningDimsTheLastTurnWithColour) {
  // The request holds a real escape character once the JSON is read. It must come out as visible
  // text, while the dim codes around the line stay real. The turn has no answer, so no line for
  // one follows.
  chat.add_conversation(100, R"({"id":1,"title":"t"})",
                        R"({"turns":[{"seq":1,"text":"req\u001b"}]})");
  state.color = true;
  EXPECT_TRUE(run_open_command(state, 1).has_value());
  EXPECT_EQ(lines(), (std::vector<std::string>{"대화를 이어 갑니다: t",
                                               "\x1b[2m마지막 요청: req\\u{001B}\x1b[0m"}));
}

}  // namespace
}  // namespace orvo::chat
