/*
 * Checks the state that new_state builds from flags and memo, the two kinds of notice, and how
 * SharedJson handles compare. The state tests go through start_with, which fills a StateStart, and
 * then look at the result; the notice tests begin from a default TuiState and pass or set the
 * values they compare.
 */
#include "tui/state/tui_state.h"

#include <gtest/gtest.h>

#include "tui/state/notice.h"

namespace tui {
namespace {

// The memo gets the same server as the session. A nullopt or {} argument stands for a choice that
// was not made, which differs from an empty string.
StateStart start_with(std::string namespace_flag, std::optional<std::string> memo_namespace,
                      std::optional<std::string> model_flag = std::nullopt,
                      std::optional<std::string> memo_model = std::nullopt) {
  StateStart s;
  s.server = "https://orvo.example";
  s.user = "kim";
  s.namespace_flag = std::move(namespace_flag);
  s.memo.server = s.server;
  s.memo.namespace_name = std::move(memo_namespace);
  s.model_flag = std::move(model_flag);
  s.memo.model = std::move(memo_model);
  return s;
}

TEST(NewState, NamespaceAndModelFromFlagsThenMemo) {
  struct Case {
    std::string flag;
    std::optional<std::string> memo;
    std::string want;
  };
  // In the first row both sources are given and the flag wins; the last has neither and ends at
  // the built-in name.
  const Case cases[] = {
      {"team", "old", "team"},
      {"", "old", "old"},  // an empty --namespace is no choice
      {"", std::nullopt, "default"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(new_state(start_with(c.flag, c.memo)).namespace_name, c.want) << c.flag;

  EXPECT_EQ(new_state(start_with("", {}, "m-flag", "m-memo")).model, "m-flag");
  EXPECT_EQ(new_state(start_with("", {}, std::nullopt, "m-memo")).model, "m-memo");
  EXPECT_EQ(new_state(start_with("", {})).model, std::nullopt);
  // An empty model id is no model.
  EXPECT_EQ(new_state(start_with("", {}, "", "m-memo")).model, "m-memo");
  // With both ids empty the result is no model at all, not an optional holding "".
  EXPECT_EQ(new_state(start_with("", {}, "", "")).model, std::nullopt);
}

TEST(NewState, VmChatHasNoRunnerButANamespace) {
  StateStart s = start_with("", std::nullopt);
  s.vm = true;
  const TuiState state = new_state(std::move(s));
  EXPECT_TRUE(state.vm);
  EXPECT_EQ(state.runner, nullptr);
  EXPECT_EQ(state.namespace_name, "default");
}

TEST(NewState, StartsOnTheStartScreen) {
  StateStart s = start_with("", std::nullopt);
  s.resume = ResumeOpen{42};
  // A time other than the default, so the check on release_checked_at shows that it was taken from
  // `now`.
  s.now = Instant(std::chrono::seconds(7));
  const TuiState state = new_state(std::move(s));
  EXPECT_TRUE(state.transcript.empty());
  EXPECT_EQ(state.conversation_id, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(state.overlay));
  EXPECT_FALSE(state.busy());
  EXPECT_EQ(state.page_rows, 10u);
  EXPECT_EQ(state.release_checked_at, Instant(std::chrono::seconds(7)));
  // resume_request is a variant, so the expected value is wrapped in the same type; this compares
  // the alternative and its id.
  EXPECT_EQ(state.resume_request, ResumeRequest(ResumeOpen{42}));
  EXPECT_EQ(state.memo.server, "https://orvo.example");
}

TEST(Notices, PushNoticeAppendsAndScrollsToTheEnd) {
  TuiState state;
  // Scrolled 30 rows up from the bottom, so the 0 expected below must come from push_notice.
  state.scroll = 30;
  push_notice(state, "저장했습니다", kNoticeSuccess);
  ASSERT_EQ(state.transcript.size(), 1u);
  // The literal 2 pins the numeric value of kNoticeSuccess as well.
  EXPECT_EQ(std::get<NoticeEntry>(state.transcript[0]), (NoticeEntry{"저장했습니다", 2}));
  EXPECT_EQ(state.scroll, 0u);
  EXPECT_EQ(state.notice, std::nullopt);  // the transient notice is another thing
}

TEST(Notices, FlashReplacesTheTransientNotice) {
  TuiState state;
  const Instant t1(std::chrono::seconds(1)), t2(std::chrono::seconds(2));
  // Explicit times replace the default Clock::now(), so the test can tell that notice_at moved
  // from the first call to the second.
  flash(state, "first", kNoticeError, t1);
  flash(state, "second", kNoticePlain, t2);
  EXPECT_EQ(state.notice, "second");
  EXPECT_EQ(state.notice_level, kNoticePlain);
  EXPECT_EQ(state.notice_at, t2);
  EXPECT_TRUE(state.transcript.empty());
}

TEST(SharedJson, CopiesShareOneRecordAndANewRecordIsAnother) {
  remote::json::Object o;
  o.put("summary", "done");
  const SharedJson a{remote::json::Value(o)};
  const SharedJson copy = a;
  // Built from the same object but with its own allocation: `same` compares pointers and fails,
  // while == goes on to compare the contents.
  const SharedJson again{remote::json::Value(o)};
  EXPECT_TRUE(copy.same(a));
  EXPECT_FALSE(again.same(a));
  EXPECT_EQ(again, a);  // equal contents all the same
  EXPECT_TRUE(SharedJson().get().is_null());
  // A null value allocates nothing, so both sides hold a null pointer and are equal without a look
  // at contents.
  EXPECT_EQ(SharedJson(), SharedJson(remote::json::Value()));
}

}  // namespace
}  // namespace tui
