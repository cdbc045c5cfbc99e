/*
 * Checks the verdicts of regex_selects and the lookup of dialect names without running find or
 * matching a path. One test walks a table that pairs expressions with dialects, so the same
 * pattern can stand twice with opposite verdicts. The other covers names and the expressions that
 * yield nothing instead of a verdict.
 */
#include "remote/danger/find_regex.h"

#include <gtest/gtest.h>

#include <string>

namespace remote::danger {
namespace {

using enum RegexDialect;

// A literal after the last repetition selects; each dialect's operators,
// anchors, assertions and classes do not.
TEST(FindRegex, LiteralsAfterTheLastRepetition) {
  struct Row {
    const char* regex;
    RegexDialect dialect;
    bool selects;
  } rows[] = {
      {".*\\.pyc", kEmacs, true},
      {".*\\'", kEmacs, false},
      {"\\`.*", kEmacs, false},
      {".*\\>", kEmacs, false},
      {".*\\b", kExtended, false},
      {".*\\s-", kEmacs, false},
      {".*\\_>", kEmacs, false},
      {".*\\w\\W", kEmacs, false},
      {".*x?", kEmacs, false},
      {".*x+", kEmacs, false},
      {".*x\\?", kBasic, false},
      {".*x\\+", kBasic, false},
      {".*x\\{2\\}", kBasic, false},
      {".*x?", kBasic, true},  // '?' is itself in basic expressions
      {".*x{2}", kExtended, false},
      {".*x{2}", kBasic, true},
      {".*\\(c\\|h\\)", kEmacs, true},
      {".*(c|h)", kExtended, true},
      {".*(c|h)*", kExtended, false},
      {".*\\.\\(c\\|\\)", kEmacs, false},
      {"x\\|.*", kBasic, false},
      {".*\\(\\(a\\|b\\)c\\|d\\)", kEmacs, true},
      {".*\\(\\(a\\|b*\\)\\|d\\)", kEmacs, false},
      {".*\nx", kGrep, false},
      {".*\nx", kEgrep, false},
      {"x\n.*", kEgrep, false},
      {".*\nx", kBasic, true},  // a line feed is itself
      {".*\nx", kExtended, true},
      {".*[^/]", kExtended, false},
      {".*[[:alpha:]]", kBasic, false},
      {".*/", kEmacs, false},
      {".*\\1", kBasic, false},
      {"^.*$", kExtended, false},
      {".*/build/[^/]+\\.o", kExtended, true},
  };
  // An empty optional equals neither true nor false, so a row that cannot be read fails even where
  // false is expected. The expression is printed to tell which row failed.
  for (const Row& r : rows) EXPECT_EQ(regex_selects(r.regex, r.dialect), r.selects) << r.regex;
}

TEST(FindRegex, DialectNamesAndWhatCannotBeRead) {
  EXPECT_EQ(regex_dialect("findutils-default"), kEmacs);
  EXPECT_EQ(regex_dialect("posix-basic"), kBasic);
  EXPECT_EQ(regex_dialect("sed"), kBasic);
  EXPECT_EQ(regex_dialect("posix-egrep"), kEgrep);
  EXPECT_EQ(regex_dialect("egrep"), kEgrep);
  EXPECT_EQ(regex_dialect("grep"), kGrep);
  EXPECT_EQ(regex_dialect("gnu-awk"), kExtended);
  EXPECT_EQ(regex_dialect("perl"), std::nullopt);
  EXPECT_EQ(regex_selects(".*[a-z", kEmacs), std::nullopt);
  // The only ']' ends the inner "[:alpha:]", so the outer bracket is still open.
  EXPECT_EQ(regex_selects(".*[[:alpha:]", kExtended), std::nullopt);
  EXPECT_EQ(regex_selects("x\\", kBasic), std::nullopt);
  EXPECT_EQ(regex_selects(".*x\\{2", kBasic), std::nullopt);
  EXPECT_EQ(regex_selects(".*\\(x", kEmacs), std::nullopt);
  EXPECT_EQ(regex_selects(".*(x", kExtended), std::nullopt);
  // The ')' finds only the whole expression on the group stack, which it may not close.
  EXPECT_EQ(regex_selects(".*x)", kExtended), std::nullopt);
  // The parentheses balance, so depth alone stops this: the whole expression takes one of the 64
  // places, and the 64th '(' makes 65.
  EXPECT_EQ(regex_selects(std::string(100, '(') + "x" + std::string(100, ')'), kExtended),
            std::nullopt);
}

}  // namespace
}  // namespace remote::danger
