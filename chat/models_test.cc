#include "chat/models.h"

#include <gtest/gtest.h>

namespace orvo::chat {
namespace {

using remote::json::Value;

Value parse(std::string_view text) {
  return remote::json::parse(text).value();
}

TEST(ModelLabel, NamesMadeFromTheModelText) {
  struct Case {
    const char* json;
    std::string want;
  };
  const Case cases[] = {
      {R"({"model": "meta-llama/Llama-3.1-8B-Instruct", "tier": "medium"})",
       "Llama 3.1 8B · 사내 중간 모델"},
      {R"({"model": "org/llama-3-1-70b", "tier": "small"})", "Llama 3.1 70B · 사내 작은 모델"},
      {R"({"model": "gemma-2-9b-it", "tier": "commercial"})", "Gemma 2 9B · 상용 모델"},
      {R"({"model": "coder-7b-chat"})", "Coder 7B"},
      {R"({"model": "a-chat"})", "A"},      // 5 to 8 bytes lose "-chat"
      {R"({"model": "x-instruct"})", "X"},  // longer than 8 bytes
      {R"({"model": "qwen-instruct-x"})", "Qwen Instruct X"},
      {R"({"model": "m-b-xb-.5b-0.5b"})", "M B Xb .5b 0.5B"},
      {R"({"model": "éclair-éclair"})", "Éclair éclair"},
      {R"({"model": "3-1-2"})", "3.1 2"},  // a joined word is not joined again
      {R"({"model": "", "tier": "medium"})", ""},
      {R"({"tier": "medium"})", ""},
      {R"({"label": "Solar Pro", "provider": "up", "model": "x", "tier": "commercial"})",
       "Solar Pro · 상용 모델"},
      {R"({"label": "Ignored", "provider": null, "model": "solar"})", "Solar"},
      {R"({"label": "Ignored", "model": "solar", "tier": "large"})", "Solar"},
  };
  for (const Case& c : cases) EXPECT_EQ(model_label(parse(c.json)), c.want) << c.json;
}

TEST(ModelDisplayName, ListedModelsAndIdsAlone) {
  const std::vector<Value> models = {
      parse(R"({"id": "m1", "model": "org/llama-3-8b", "tier": "medium"})"),
      parse(R"({"id": "mine", "label": "My GPT", "provider": "p", "source": "personal"})"),
      parse(R"({"id": "nameless", "tier": "small"})"),
      parse(R"({"model": "no-id"})"),
  };
  struct Case {
    std::string id, want;
  };
  const Case cases[] = {
      {"m1", "Llama 3 8B · 사내 중간 모델"},
      {"mine", "My GPT · 내 키"},
      {"nameless", "Nameless"},  // listed, but no label can be made: from the id
      {"medium-qwen-2-5-7b", "2.5 7B · 사내 중간 모델"},  // a word before a version goes
      {"small-vision-pixtral-large-2", "Pixtral Large 2 · 사내 작은 모델"},
      {"commercial-", "commercial-"},  // no name can be made: the id itself
      {"gpt-x", "Gpt X"},
      {"", "No Id"},  // a model without an id is the empty id's
  };
  for (const Case& c : cases) EXPECT_EQ(model_display_name(models, c.id), c.want) << c.id;
}

}  // namespace
}  // namespace orvo::chat
