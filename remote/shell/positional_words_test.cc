/*
 * Checks the parameter readings on shell lines put through parse_sh_new, and the lookup by number
 * on a plain vector that needs no parser. The lines cover both verdicts on moving and the counts
 * after one or more "set" commands.
 */
#include "remote/shell/positional_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/shell/parse_sh.h"

namespace remote::danger {
namespace {

// eval's own text is read in place: only its own shift moves them.
TEST(PositionalWords, WhatMayMoveTheParameters) {
  // The expected answer is for the whole line, so one command is enough to make it true: in
  // "s=shift; $s" it is the second.
  const struct {
    const char* line;
    bool moves;
  } cases[] = {
      {"shift", true},
      {"builtin shift 2", true},
      {"eval shift", true},
      {"s=shift; $s", true},
      {"eval \"$code\"", true},
      {"trap \"$code\" DEBUG", true},
      {"source lib.sh", true},
      {". ./lib.sh", true},
      {"set -- $v", true},
      {"set -- \"${a[@]}\"", true},
      {"set -- {a,b}", true},
      {"set -- \"$(ls)\"", true},
      {"set -- a 'b c'", false},
      {"set -e", false},
      {"eval 'echo hi'", false},
      {"make clean", false},
      {"eval 'f \"$1\"'", false},
      {"eval 'set -- a; f \"$1\"'", false},
      {"eval 'f \"$@\"'", false},
      {"eval 'x; shift; f \"$1\"'", true},
      {"eval \"f $1\"", true},
      {"eval f \"$x\"", true},
  };
  for (const auto& c : cases) {
    const ParsedCommand parsed = parse_sh_new(c.line);
    // EXPECT_EQ lets the loop go on after a mismatch, so the line is printed to tell which row
    // failed.
    EXPECT_EQ(!parameters_stay(parsed), c.moves) << c.line;
  }
}

TEST(PositionalWords, ParametersNeverEmptyAfterEverySet) {
  EXPECT_EQ(never_empty_parameters(parse_sh_new("set -- a b; use \"$2\"")), 2u);
  // The shorter list decides: min(2, 1) is 1.
  EXPECT_EQ(never_empty_parameters(parse_sh_new("set -- a b; set -- c")), 1u);
  EXPECT_EQ(never_empty_parameters(parse_sh_new("set -- a '' b")), 1u);
  // A "set" with no words still counts as a filling, of size zero, and does not leave the starting
  // maximum.
  EXPECT_EQ(never_empty_parameters(parse_sh_new("set --")), 0u);
  EXPECT_EQ(never_empty_parameters(parse_sh_new("set -- a b; shift")), 0u);
  EXPECT_EQ(never_empty_parameters(parse_sh_new("eval 'set -- a b; use \"$2\"'")), 2u);
}

TEST(PositionalWords, TheNthWordAloneWhereTheyStay) {
  const std::vector<std::string> words{"build", "~"};
  // std::span has no operator==, so the view is copied into a vector to compare.
  auto nth = [](std::span<const std::string> view) {
    return std::vector<std::string>(view.begin(), view.end());
  };
  EXPECT_EQ(nth(positional_words(words, "1", true)), std::vector<std::string>{"build"});
  EXPECT_EQ(nth(positional_words(words, "2", true)), std::vector<std::string>{"~"});
  EXPECT_EQ(nth(positional_words(words, "3", true)), std::vector<std::string>{});
  EXPECT_EQ(nth(positional_words(words, "1", false)), words);
  EXPECT_EQ(nth(positional_words(words, "@", true)), words);
}

}  // namespace
}  // namespace remote::danger
