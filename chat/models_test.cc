/*
 * Pins the observable rules for model names, the offered list, --model and /model. The TEST cases
 * pass parsed JSON straight to the functions, while the fixture tests first set the fake server's
 * answer to /api/models and then call through a client, so the answer has to be in place before
 * the call. ModelCommand adds a chat state whose memo is loaded for the server's address and whose
 * output goes to a string stream, so a test can compare printed lines, the state and the stored
 * memo after one command.
 */
#include "chat/models.h"

#include <sstream>

#include <gtest/gtest.h>

#include "chat/memo.h"
#include "chat/test_chat.h"
#include "os/test_env.h"
#include "testing/process.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;
using test::parse;

// A label is made from the last part of "model": "llama-3-1-8b-chat" drops its closing "chat",
// joins the neighbouring numbers 3 and 1 to "3.1" and raises the b of "8b", giving "Llama 3.1 8B".
// In "gemma-2-9b-it" the 2 stays alone, because "9b" is not a plain number. "chat" by itself is
// kept, since dropping it would leave no name.
TEST(ModelNames, Labels) {
  struct Case {
    const char* model;
    // Empty when no name can be made; the tier suffix is then left out as well, so
    // {"tier":"small"} gives no text at all. Tiers such as "huge" and "large" add no suffix to a
    // name.
    const char* label;
  } cases[] = {
      {R"({"model":"meta-llama/Llama-3.1-8B-Instruct","tier":"medium"})",
       "Llama 3.1 8B · 사내 중간 모델"},
      {R"({"model":"org/Qwen2.5-Coder-7B-Instruct"})", "Qwen2.5 Coder 7B"},
      {R"({"model":"llama-3-1-8b-chat"})", "Llama 3.1 8B"},
      {R"({"model":"x-1-2-3"})", "X 1.2 3"},
      {R"({"model":"gemma-2-9b-it","tier":"small"})", "Gemma 2 9B · 사내 작은 모델"},
      {R"({"model":"a-chat"})", "A"},
      {R"({"model":"abcd-chat"})", "Abcd"},
      {R"({"model":"abc-chat"})", "Abc"},
      {R"({"model":"chat"})", "Chat"},
      {R"({"model":"éclair-0.5b"})", "Éclair 0.5B"},
      {R"({"label":"GPT X","provider":null,"model":"v/nice-model"})", "Nice Model"},
      {R"({"label":"GPT X","provider":"openai","tier":"commercial"})", "GPT X · 상용 모델"},
      {R"({"label":"GPT X","tier":"medium"})", ""},
      {R"({"tier":"small"})", ""},
      {R"({"model":"m","tier":"huge"})", "M"},
      {R"({"model": "org/llama-3-1-70b", "tier": "small"})", "Llama 3.1 70B · 사내 작은 모델"},
      {R"({"model": "coder-7b-chat"})", "Coder 7B"},
      {R"({"model": "x-instruct"})", "X"},
      {R"({"model": "qwen-instruct-x"})", "Qwen Instruct X"},
      {R"({"model": "m-b-xb-.5b-0.5b"})", "M B Xb .5b 0.5B"},
      {R"({"model": "éclair-éclair"})", "Éclair éclair"},
      {R"({"model": "3-1-2"})", "3.1 2"},  // a joined word is not joined again
      {R"({"model": "", "tier": "medium"})", ""},
      {R"({"label": "Ignored", "model": "solar", "tier": "large"})", "Solar"},
  };
  for (const Case& c : cases) EXPECT_EQ(model_label(parse(c.model)), c.label) << c.model;
}

// The index matters for words that start outside ASCII: "éclair" is raised at 0 and left alone at
// 1, while "chat" is raised even at 2. A b is raised after a number that starts with a digit, so
// "1.5b" changes and ".5b" does not. "ßtr" grows to "SStr" because the upper case of ß is two
// letters.
TEST(ModelNames, WordCase) {
  struct Case {
    const char* word;
    size_t index;
    const char* out;
  } cases[] = {
      {"coder", 0, "Coder"},   {"7b", 1, "7B"},    {"chat", 2, "Chat"}, {"b", 1, "B"},
      {"xb", 1, "Xb"},         {".5b", 1, ".5b"},  {"1.5b", 0, "1.5B"}, {"éclair", 1, "éclair"},
      {"éclair", 0, "Éclair"}, {"ßtr", 0, "SStr"}, {"", 0, ""},         {"9", 3, "9"},
  };
  for (const Case& c : cases) EXPECT_EQ(model_word_case(c.word, c.index), c.out) << c.word;
}

// A listed id takes the label of its model, and any other id is taken apart.
// "medium-vision-ollama-qwen2.5-7b" loses its first three words, leaving "Qwen2.5 7B", and the
// tier word returns as the suffix. "medium-qwen-2-5-7b" also loses "qwen", which has no digit
// while the next word has one; then 2 and 5 join to "2.5".
TEST(ModelNames, DisplayNames) {
  // The fourth entry has no id, which reads as an empty one, so looking up "" finds it and shows
  // "No Id 2".
  const json::Array models = parse(R"([
    {"id":"medium-llama","model":"meta-llama/Llama-3.1-8B-Instruct","tier":"medium"},
    {"id":"mine","label":"My Key","provider":"x","source":"personal"},
    {"id":"bare"},
    {"model":"no-id-2"},
    {"id":"nameless","tier":"small"}
  ])")
                                 .as_array();
  struct Case {
    const char* id;
    const char* shown;
  } cases[] = {
      {"medium-llama", "Llama 3.1 8B · 사내 중간 모델"},
      {"mine", "My Key · 내 키"},
      {"medium-vision-ollama-qwen2.5-7b", "Qwen2.5 7B · 사내 중간 모델"},
      // The first word goes when it has no digit and the second has one.
      {"commercial-gpt-4o", "4o · 상용 모델"},
      {"commercial-gpt4-turbo", "Gpt4 Turbo · 상용 모델"},
      {"small-phi3", "Phi3 · 사내 작은 모델"},
      {"bare", "Bare"},
      {"vision-x", "X"},
      {"vision", "Vision"},
      {"", "No Id 2"},
      {"nameless", "Nameless"},  // listed, but no label can be made: from the id
      {"medium-qwen-2-5-7b", "2.5 7B · 사내 중간 모델"},
      {"small-vision-pixtral-large-2", "Pixtral Large 2 · 사내 작은 모델"},
      {"commercial-", "commercial-"},  // no name can be made: the id itself
      {"gpt-x", "Gpt X"},
  };
  for (const Case& c : cases) EXPECT_EQ(model_display_name(models, c.id), c.shown) << c.id;
  // With nothing listed, the empty id finds no entry and has no words to build a name from.
  EXPECT_EQ(model_display_name(json::Array(), ""), "");
}

TEST(ModelNames, MatchingAText) {
  // Without a provider the display label comes from "model", so the raw label "Lama" is a separate
  // text that has to match too.
  const json::Value m =
      parse(R"({"id":"medium-llama","model":"Meta/Llama-3.1-8B-Instruct","label":"Lama"})");
  // In order: the id, the whole model, its last part, the raw label and the display label. They
  // are written in lower case because the caller is the one who lowers the text.
  for (const char* text : {"medium-llama", "meta/llama-3.1-8b-instruct", "llama-3.1-8b-instruct",
                           "lama", "llama 3.1 8b"}) {
    EXPECT_TRUE(model_matches_text(m, text)) << text;
  }
  // Matching is equality, so a text that merely begins the last part of the model is refused.
  EXPECT_FALSE(model_matches_text(m, "llama"));
  // A missing id reads as empty text, yet an empty search must not select a model that has no
  // members.
  EXPECT_FALSE(model_matches_text(parse("{}"), ""));
  EXPECT_EQ(model_option_line(m), "  medium-llama  (Llama 3.1 8B)");
}

TEST(ModelPolicy, CommercialModelsOnTheLocalRunner) {
  const json::Array list =
      parse(R"([{"id":"a","tier":"commercial"},{"id":"b","tier":"small"},"odd",{"id":"c"}])")
          .as_array();
  // The policy edits the array in place, so each of the three settings works on its own copy of
  // the list.
  json::Array none = list;
  // With neither permission the commercial entry goes. The string "odd" and the entry without a
  // tier stay, as neither is marked commercial.
  apply_model_policy(none, false, false);
  EXPECT_EQ(json::to_compact_text(none), R"([{"id":"b","tier":"small"},"odd",{"id":"c"}])");
  json::Array local = list;
  // The second flag keeps the commercial entry and marks the objects; "odd" cannot hold a member
  // and passes through unchanged.
  apply_model_policy(local, false, true);
  EXPECT_EQ(json::to_compact_text(local),
            R"([{"id":"a","local_ok":true,"tier":"commercial"},{"id":"b","local_ok":true,)"
            R"("tier":"small"},"odd",{"id":"c","local_ok":true}])");
  json::Array vm = list;
  // Where commercial models are allowed outright, the list must come back equal to the input,
  // without any local_ok marks.
  apply_model_policy(vm, true, false);
  EXPECT_EQ(vm, list);
}

TEST(ModelFlag, ExactThenOneCaselessMatch) {
  const json::Array models = parse(R"([
    {"id":"small-a","label":"Same","provider":"p"},
    {"id":"small-b","label":"SAME","provider":"p"},
    {"id":"medium-c","model":"org/Coder-7b"}
  ])")
                                 .as_array();
  // An exact id settles the choice before labels are compared, although both small models share a
  // label once lowered.
  EXPECT_EQ(match_model_flag(models, "small-b").value(), "small-b");
  // Found through the last part of "org/Coder-7b" after both sides are lowered.
  EXPECT_EQ(match_model_flag(models, "CODER-7B").value(), "medium-c");
  // "Same" and "SAME" both match, so no model is picked. The error then lists all three ids,
  // including medium-c, which did not match.
  const auto several = match_model_flag(models, "same");
  ASSERT_FALSE(several.has_value());
  EXPECT_EQ(several.error().render(),
            "--model same: 여러 모델에 맞습니다. 아래 ID 가운데 하나를 지정하십시오. 대화 안에서는 "
            "/model 을 사용합니다.\nsmall-a\nsmall-b\nmedium-c");
  // A text that matches nothing gets a different reason; the list of ids that follows is not
  // compared here.
  EXPECT_TRUE(match_model_flag(models, "gpt")
                  .error()
                  .render()
                  .starts_with("--model gpt: 서버의 모델 목록에 없습니다. 아래 ID"));
}

using ModelServer = test::ServerTest;

// The rows follow the choice downwards. In the first, the selected x is unavailable, so
// default_model y is taken. In the second, the medium entry of default_by_tier beats s, which
// comes first in the list. In the fourth, the selected id is not listed and the usable model a
// takes its place.
TEST_F(ModelServer, TheDefaultModel) {
  struct Case {
    const char* answer;
    // An empty text and no value are different results: a usable model without an id gives "",
    // while a list with commercial models alone, or one that is not an array, gives no value.
    std::optional<std::string> model;
  } cases[] = {
      {R"({"selected":"x","default_model":"y","models":[{"id":"x","available":false},{"id":"y"}]})",
       "y"},
      {R"({"default_by_tier":{"medium":"m"},"models":[{"id":"s"},{"id":"m"}]})", "m"},
      {R"({"selected":"c","models":[{"id":"c","tier":"commercial"},{"tier":"small"}]})", ""},
      {R"({"selected":"gone","models":[{"id":"a"}]})", "a"},
      {R"({"models":[{"id":"c","tier":"commercial"}]})", std::nullopt},
      {R"({"models":"no"})", std::nullopt},
  };
  for (const Case& k : cases) {
    chat.set_models(k.answer);
    EXPECT_EQ(fetch_models(c), k.model) << k.answer;
  }
  server.on("GET", "/api/models", testing_support::error_answer(500, "x"));
  EXPECT_EQ(fetch_models(c), std::nullopt);
}

TEST_F(ModelServer, OfferedModels) {
  chat.set_models(R"({"models":[{"id":"c","tier":"commercial"},{"id":"s","tier":"small"}]})");
  // The same answer offers one model on the local runner and two in the server's environment, so
  // the vm flag alone makes the difference here.
  EXPECT_EQ(fetch_model_policy(c, false).value().size(), 1u);
  EXPECT_EQ(fetch_model_policy(c, true).value().size(), 2u);
  chat.set_models(R"({"commercial_on_local":true,"models":[{"id":"c","tier":"commercial"}]})");
  EXPECT_EQ(json::to_compact_text(fetch_model_policy(c, false).value()),
            R"([{"id":"c","local_ok":true,"tier":"commercial"}])");
  // In contrast to fetch_models, this call passes the failure on, with the server's own message as
  // the text.
  server.on("GET", "/api/models", testing_support::error_answer(503, "점검 중"));
  EXPECT_EQ(fetch_model_policy(c, false).error().render(), "점검 중");
}

// Runs /model against the fake server with a private configuration directory. The order of the
// members matters: config exists before env takes its path, and both are ready before the
// constructor's body loads the memo, so the memo comes from the temporary directory and not from
// the user's own.
class ModelCommand : public ModelServer {
 protected:
  testing_support::TempDir config;
  os::test_support::ScopedEnv env{{{"ORVO_CONFIG_DIR", config.path()}}};
  std::ostringstream out;
  ChatState state;

  ModelCommand() {
    state.client = std::make_shared<client::Client>(c);
    // Loaded under the same address that the tests later pass to read_stored_memo.
    state.memo = load_memo(server.url());
    // A plain pointer to a sibling member; out is declared before state and is therefore destroyed
    // after it.
    state.io.out = &out;
  }
  // Expects the command to succeed and returns the lines it printed. A test of a failing command
  // has to call run_model_command itself.
  std::vector<std::string> run(std::optional<std::string> arg) {
    EXPECT_TRUE(run_model_command(state, arg).has_value());
    return test::take_lines(out);
  }
};

TEST_F(ModelCommand, ListsAndChooses) {
  chat.set_models(R"({"models":[{"id":"small-a","model":"a-1"},
    {"id":"medium-b","model":"b-2","available":false},{"id":"commercial-c","tier":"commercial"}]})");
  state.model = "small-a";
  // An unavailable model is still listed, with a remark, and keeps its position; the commercial
  // one is left out of the numbering.
  EXPECT_EQ(run(std::nullopt),
            (std::vector<std::string>{"  1) A 1 (지금)", "  2) B 2 · 지금 쓸 수 없음",
                                      "  /model 번호로 선택합니다."}));
  EXPECT_FALSE(read_stored_memo(server.url()));  // listing saves nothing

  // A leading plus is accepted, so this is position 2, and the unavailable model can be chosen.
  EXPECT_EQ(run("+2"), std::vector<std::string>{"모델: B 2"});
  EXPECT_EQ(state.model, "medium-b");
  // Reads the stored memo again rather than state.memo, which shows that the choice was saved.
  EXPECT_EQ(read_stored_memo(server.url())->model, "medium-b");

  EXPECT_EQ(run("small-a"), std::vector<std::string>{"모델: A 1"});
  // The commercial model is not offered here, and neither is position 3.
  for (const char* arg : {"commercial-c", "3", "0"}) {
    // Positions start at 1, so 0 is refused in the same way as a position past the end.
    EXPECT_EQ(run(arg),
              std::vector<std::string>{
                  "그런 모델이 없습니다(로컬 환경에서는 상용 모델을 쓸 수 없습니다)."})
        << arg;
  }
  // A refused argument changes neither the model in use nor the stored one.
  EXPECT_EQ(state.model, "small-a");
  EXPECT_EQ(read_stored_memo(server.url())->model, "small-a");
}

TEST_F(ModelCommand, NotFoundTextsAndEmptyLists) {
  chat.set_models(R"({"models":[{"id":"c","tier":"commercial"}]})");
  // The single model is commercial and dropped, so even position 1 names nothing, and the text
  // gives the local limit as the reason.
  EXPECT_EQ(run("1"), std::vector<std::string>{
                          "그런 모델이 없습니다(로컬 환경에서는 상용 모델을 쓸 수 없습니다)."});
  // In the server's environment commercial models are offered, so the local limit would be the
  // wrong reason and the general text is expected.
  state.vm = true;
  EXPECT_EQ(run("x"),
            std::vector<std::string>{"그런 모델이 없습니다. /model 로 목록을 확인하십시오."});
  state.vm = false;
  // The server now allows commercial models locally, so the limit is no reason here either,
  // although vm is false.
  chat.set_models(R"({"commercial_on_local":true,"models":[{"id":"c","tier":"commercial"}]})");
  EXPECT_EQ(run("x"),
            std::vector<std::string>{"그런 모델이 없습니다. /model 로 목록을 확인하십시오."});
  // The command returns a failed fetch as its error instead of printing that the model does not
  // exist.
  server.on("GET", "/api/models", testing_support::error_answer(401, ""));
  EXPECT_EQ(run_model_command(state, "x").error().render(),
            "로그인이 필요합니다. `orvo login <서버 주소>` 로 다시 로그인하십시오.");
}

}  // namespace
}  // namespace orvo::chat
