/*
 * Checks that collect_plain_texts gives one text per element, even for null.
 */
#include "chat/list_texts.h"

#include <gtest/gtest.h>

namespace orvo::chat {
namespace {

TEST(CollectPlainTexts, OneTextPerElementInOrder) {
  // The escape character must come out as visible text, not reach the terminal.
  const remote::json::Value list =
      remote::json::parse(R"(["**A** next", {"text": "`B`"}, null, 3, "\u001b[2J"])").value();
  EXPECT_EQ(collect_plain_texts(list.as_array()),
            (std::vector<std::string>{"A next", "B", "", "3", "\\u{001B}[2J"}));
}

}  // namespace
}  // namespace orvo::chat
