#include "remote/shell/statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace remote {
namespace {

// Statements as "stage|stage" joined by " ; ", each stage trimmed.
std::string show(const std::vector<Statement>& statements) {
  std::string out;
  for (const Statement& s : statements) {
    if (!out.empty()) out += " ; ";
    for (size_t i = 0; i < s.size(); ++i) out += (i ? "|" : "") + std::string(utf8::trim(s[i]));
  }
  return out;
}

TEST(SplitStatements, SeparatorsOutsideQuotesAndGroupsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {" ;\n; ", ""},
      {"a|b|&c", "a|b|c"},
      {"a && b || c & d\ne;f", "a ; b ; c ; d ; e ; f"},
      {"make 2>&1 | tee log &>out", "make 2>&1|tee log &>out"},
      {"echo 'a|b;c' \"d&&e\" x\\|y", "echo 'a|b;c' \"d&&e\" x\\|y"},
      {"(echo a; echo b) | wc", "(echo a; echo b)|wc"},
      {"kill $(pgrep a | head -1); `x|y`", "kill $(pgrep a | head -1) ; `x|y`"},
      {"a |  | b", "a|b"},
      // A comment's quote opens nothing; '#' inside a word is no comment.
      {"a # it's x\nb 'c;d'", "a ; b 'c;d'"},
      {"echo $# a#b ${#x}; c", "echo $# a#b ${#x} ; c"},
      {"(a # )\nb)", "(a \nb)"},
      // A loop's head goes on over line breaks and comments to its "in".
      {"for f\nin a b; do x; done", "for f in a b ; do x ; done"},
      {"for f # each\n\n in a\ndo x\ndone", "for f  in a ; do x ; done"},
      {"select f\nin a; do x; done", "select f in a ; do x ; done"},
      {"for f\ndo x; done", "for f ; do x ; done"},
      {"for f\ninside", "for f ; inside"},
      {"echo for f\nin", "echo for f ; in"},
      // A backslash in single quotes is itself.
      {"echo '\\'; rm x", "echo '\\' ; rm x"},
      // Unicode's blanks: before a '#' it begins a comment; a stage of
      // them alone is none; after "for NAME" a line break still reads on.
      {"a\u00a0# b; c\nd", "a ; d"},
      {"a\u3000# b\nc", "a ; c"},
      {"\u00a0 | b", "b"},
      {"for f\n\u00a0in a; do x; done", "for f in a ; do x ; done"},
      // A backslash takes the whole character after it.
      {"echo \\\u00e9#x; y", "echo \\\u00e9#x ; y"},
      {"echo \u00e9&& b", "echo \u00e9 ; b"},
      // A byte that is no UTF-8 is the replacement character.
      {"echo \xff; b", "echo \ufffd ; b"},
  };
  for (const auto& [text, statements] : cases)
    EXPECT_EQ(show(split_statements(text)), statements) << text;
}

TEST(SplitStatements, TheOperatorThatEndsEachStatement) {
  std::vector<std::string> ends;
  split_statements("a && b || c & d\ne;f | g &&\n\nh", &ends);
  EXPECT_EQ(ends, (std::vector<std::string>{"&&", "||", "&", "\n", ";", "&&", ""}));
}

}  // namespace
}  // namespace remote
