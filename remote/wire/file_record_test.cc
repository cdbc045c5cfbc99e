#include "remote/wire/file_record.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

namespace remote::wire {
namespace {

using json::test_support::parsed;
using PathText = std::optional<std::pair<std::string, std::string>>;

TEST(ReadPathText, PathMustBeTextTextIsOptional) {
  const std::pair<const char*, PathText> cases[] = {
      {R"({"path": "a.txt", "text": "hi"})", std::pair("a.txt", "hi")},
      {R"({"path": "a.txt"})", std::pair("a.txt", "")},
      {R"({"path": "a.txt", "text": 5})", std::pair("a.txt", "")},
      {R"({"path": 5, "text": "hi"})", std::nullopt},
      {R"({"text": "hi"})", std::nullopt},
      {R"(["a.txt", "hi"])", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_path_text(parsed(text)), want) << text;
  EXPECT_EQ(read_path(parsed(R"({"path": "a", "text": "hi"})")), PathText(std::pair("a", "")));
}

}  // namespace
}  // namespace remote::wire
