/*
 * Tests opening a conversation, the list and count workers and the conversation picker. The
 * workers are called directly on the test's own thread against a test server, so their events are
 * already posted, in call order, when the test reads them. Only the picker test goes through the
 * function that may spawn a worker.
 */
#include "tui/work/open_conversation.h"

#include <gtest/gtest.h>

#include "tui/work/conversation_lists.h"
#include "tui/work/test_screen.h"

namespace tui {
namespace {

using namespace testing_support;
using remote::json::Value;
using test::parse;

// Reduces turns to their ids so that a mismatch prints as short numbers. Each turn must have an
// "id", since the result of find is dereferenced unchecked.
std::vector<int64_t> ids_of(const std::vector<Value>& turns) {
  std::vector<int64_t> out;
  for (const Value& t : turns) out.push_back(static_cast<int64_t>(t.find("id")->as_unsigned()));
  return out;
}

// Ids 4 and 5 have no usable "seq" (one missing, one a fraction) and count as 0. Revert point 5
// therefore keeps seq 0, 4 and both of those, and drops id 3, whose seq equals the point. Point 0
// keeps nothing, because even 0 is not below it.
TEST(CollectUnrevertedTurns, OnlyTurnsBelowTheRevertPoint) {
  const Value turns =
      parse(R"([{"id":1,"seq":0},{"id":2,"seq":4},{"id":3,"seq":5},{"id":4},{"id":5,"seq":1.5}])");
  struct Case {
    std::optional<int64_t> revert;
    std::vector<int64_t> want;
  };
  for (const Case& c : {Case{5, {1, 2, 4, 5}}, Case{std::nullopt, {1, 2, 3, 4, 5}}, Case{0, {}},
                        Case{1, {1, 4, 5}}}) {
    // The -1 is only a label in the failure message for the case without a revert point.
    EXPECT_EQ(ids_of(collect_unreverted_turns(&turns, c.revert)), c.want)
        << (c.revert ? *c.revert : -1);
  }
  // A null pointer stands for a reply without "turns", and the object below for one where the
  // field is not an array.
  EXPECT_TRUE(collect_unreverted_turns(nullptr, 3).empty());
  const Value not_array = parse(R"({"id":1})");
  EXPECT_TRUE(collect_unreverted_turns(&not_array, std::nullopt).empty());
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ConversationWorkers : public test::ServerScreenTest {};

TEST_F(ConversationWorkers, OpeningReadsTitleTurnsAndGoalOrSaysWhyNot) {
  const std::vector<std::pair<std::string, std::vector<int64_t>>> cases = {
      {R"({"seq":2})", {1, 2}},       // turns at the revert point and after are undone
      {R"({"seq":"2"})", {1, 2, 3}},  // a revert point in text is none
      {R"({"seq":2.0})", {1, 2, 3}},  // nor is a fraction
  };
  for (const auto& [revert, want] : cases) {
    // Each round registers the same route again with another revert value, and the opened
    // conversation must reflect the newest answer.
    server.on("GET", "/api/namespaces/100/conversations/5",
              json_answer(R"({"conversation":{"title":"제목"},"revert":)" + revert +
                          R"(,"goal":{"status":"active"},
                             "turns":[{"id":1,"seq":0},{"id":2,"seq":1},{"id":3,"seq":2}]})"));
    open_conversation_worker(channel.first, client, 100, 5);
    std::vector<UiEvent> events = posted();
    ASSERT_EQ(events.size(), 1u);
    const auto& opened = std::get<ev::ConversationOpened>(events[0]);
    EXPECT_EQ(opened.title, "제목");
    EXPECT_EQ(opened.conversation_id, 5u);
    EXPECT_EQ(opened.goal, parse(R"({"status":"active"})"));
    EXPECT_EQ(ids_of(opened.turns), want) << revert;
  }

  server.on("GET", "/api/namespaces/100/conversations/5", error_answer(404, "대화가 없습니다"));
  open_conversation_worker(channel.first, client, 100, 5);
  std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 1u);
  const auto& notice = std::get<ev::Notice>(events[0]);
  // The server's own message follows the fixed opening words, so the user sees why the
  // conversation did not open.
  EXPECT_EQ(notice.text, "대화를 열지 못했습니다: 대화가 없습니다");
  EXPECT_EQ(notice.level, kNoticeError);
}

TEST_F(ConversationWorkers, ListsAndCountsOfTheNamespace) {
  chat.add_conversation(100, R"({"id":5,"title":"여기","place":{"folder":"/home/kim/app"}})");
  chat.add_conversation(100, R"({"id":6,"title":"저기","place":{"folder":"/srv/other"}})");
  server.on("GET", "/api/namespaces/100/counts", json_answer(R"({"conversations":2})"));

  conversation_list_worker(channel.first, client, 100);
  namespace_counts_worker(channel.first, client, 100);
  // The trailing slash is deliberate: the stored folder has none, and the two must still match.
  // The conversation in the other folder is filtered out.
  folder_conversations_worker(channel.first, client, 100, "/home/kim/app/");
  std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<ev::ConversationList>(events[0]).rows.size(), 2u);
  EXPECT_EQ(std::get<ev::NamespaceCounts>(events[1]).counts, parse(R"({"conversations":2})"));
  const auto& mine = std::get<ev::FolderConversations>(events[2]).rows;
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].find("id")->as_unsigned(), 5u);

  // With both routes failing, each worker must still post its event. The list comes back empty,
  // while the counts are unset but keep their namespace id.
  server.on("GET", "/api/namespaces/100/counts", error_answer(500, "x"));
  server.on("GET", "/api/namespaces/100/conversations", error_answer(500, "x"));
  conversation_list_worker(channel.first, client, 100);
  namespace_counts_worker(channel.first, client, 100);
  events = posted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::get<ev::ConversationList>(events[0]).rows.empty());
  const auto& counts = std::get<ev::NamespaceCounts>(events[1]);
  EXPECT_EQ(counts.counts, std::nullopt);
  EXPECT_EQ(counts.namespace_id, 100u);
}

TEST_F(ConversationWorkers, TheConversationPickerNeedsAProject) {
  open_conversation_picker(state, false);
  // Asserting on get_if stops the test here if the overlay is something else, before std::get
  // would throw.
  ASSERT_NE(std::get_if<Picker>(&state.overlay), nullptr);
  EXPECT_EQ(std::get<Picker>(state.overlay).kind, PickerKind::Project);

  state.namespace_id = 100;
  open_conversation_picker(state, false);
  const Picker& p = std::get<Picker>(state.overlay);
  EXPECT_EQ(p.title, "대화 선택");
  EXPECT_TRUE(p.loading);
  EXPECT_EQ(p.kind, PickerKind::Conversation);
  // The picker above is still loading, so a list event has to follow or nothing would fill it.
  EXPECT_TRUE(next_of<ev::FolderConversations>().has_value());
}

}  // namespace
}  // namespace tui
