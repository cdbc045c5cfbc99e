#include "remote/danger/positional_arguments.h"

#include <gtest/gtest.h>

namespace remote::danger {
namespace {

using Lines = std::vector<std::string>;

TEST(PositionalArguments, ArgumentsTakeTheWordsOfEachListBeforeThem) {
  struct Case {
    std::string text;
    std::vector<std::string> given;
    Lines want;
  };
  const Case cases[] = {
      {"set -- -rf ~; rm \"$@\"", {}, {"rm -rf ~"}},
      // Each number takes its own word; one past the list takes none.
      {"set -- a 'b c'; cp \"$2\" \"$1\" \"$3\" x", {}, {"cp 'b c' a x"}},
      // A pattern stays one, a '$' expands, a set after it reaches nothing.
      {"set -- /* \"$HOME\"; ls \"$@\"; set -- x; cat $*",
       {},
       {"cat /* \"$HOME\"", "cat x", "ls /* \"$HOME\""}},
      {"rm \"$@\"", {"sh", "-rf", "~/x"}, {"rm '-rf' ~'/x'"}},
      // A "set --" of parameters takes each list before it.
      {"set -- a; set -- -x \"$1\"; ls \"$@\"", {}, {"ls -x \"$1\"", "ls -x a", "ls a"}},
      // No list, or no parameter among the arguments: nothing.
      {"rm -rf \"$@\"", {}, {}},
      {"set -- a; rm -rf b", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parameters_as_arguments(c.text, c.given), c.want) << c.text;
}

TEST(PositionalArguments, ListsStayWithinABudgetOfTheTextsSize) {
  std::string text = "set --";
  for (int k = 0; k < 500; ++k) text += " w" + std::to_string(k);
  text += ";";
  for (int k = 0; k < 500; ++k) text += " rm \"$@\" " + std::to_string(k) + ";";
  size_t bytes = 0;
  for (const std::string& line : parameters_as_arguments(text, {})) bytes += line.size();
  EXPECT_LE(bytes, 8 * text.size() + 4096);
  EXPECT_GT(bytes, 0u);
}

}  // namespace
}  // namespace remote::danger
