#include "remote/shell/held_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "remote/shell/parse_sh.h"

namespace remote::danger {
namespace {

// Whether X holds where the line's last "use" command runs, as the sh
// reader records it.
bool held_at_use(const std::string& line) {
  const ParsedCommand model = parse_sh_new(line);
  for (auto c = model.commands.rbegin(); c != model.commands.rend(); ++c)
    if (c->program == "use") return std::ranges::find(c->held, "X") != c->held.end();
  ADD_FAILURE() << "no use in " << line;
  return false;
}

struct Case {
  const char* line;
  bool held;
};

// Read at its best, what the reading cannot tell is taken to hold: what
// an unread substitution prints, and a declare's write.
TEST(HeldWrites, ReadAtBestAWriteTheLineMayNotMakeHolds) {
  for (const char* line : {"X=$(sed q f); use $X", "X=; declare X=build; use $X"}) {
    EXPECT_FALSE(held_at_use(line)) << line;
    const ReadAtBest best;
    EXPECT_TRUE(held_at_use(line)) << line;
  }
  const ReadAtBest best;
  EXPECT_FALSE(held_at_use("X=$(true); use $X"));
}

TEST(HeldWrites, AWriteHoldsOnlyWhereItAlwaysRunsInTheSameShell) {
  const Case cases[] = {
      {"X=build; use $X", true},
      {"X=build\nuse \"$X\"", true},
      {"X=build && use $X", true},
      {"X=build || exit; use $X", true},
      {"export X=build; use $X", true},
      {"X=build; export X; use $X", true},
      {"X=$(mktemp -d); use $X", true},
      {"X=`mktemp -d`; use $X", true},
      {"Y=build; X=$Y; use $X", true},
      {": \"${X:=build}\"; use $X", true},
      {"X=build; (use $X)", true},
      {"X=build; { use $X; }", true},
      {"f() { X=build; use $X; }", true},
      {"if true; then X=build; use $X; fi", true},
      // A write on every path: a default where the value is empty, each
      // branch of an if with an else; parameters the line spells out.
      {"[ -n \"$X\" ] || X=dist; use $X", true},
      {"if a; then X=build; elif b; then X=out; else X=dist; fi; use $X", true},
      {"set -- build; X=$1; use $X", true},
      {"X=build; eval 'use $X'", true},
      // declare and typeset are bash's: a name they give a value holds only
      // where it held before (/bin/sh may have neither).
      {"X=a; declare X=build; use $X", true},
      // A declaration without a value keeps the name's value outside a
      // function (bash's local fails there, dash's ends the script).
      {"X=build; declare X; use $X", true},
      {"X=build; local X; use $X", true},
      {"declare X=build; use $X", false},
      {"X=; typeset X=build; use $X", false},
      // Not where the use runs.
      {"X=1 true; use $X", false},
      {"X=1 use $X", false},
      {": X=1; use $X", false},
      {"echo X=1; use $X", false},
      {"use $X; X=1", false},
      {"(X=1); use $X", false},
      {"f() { X=1; }; use $X", false},
      {"f() ( X=1 ); f; use $X", false},
      {"X=1 & use $X", false},
      {"X=1 | use $X", false},
      {"true && X=1; use $X", false},
      {"[ -n \"$X\" ] || X=dist && true; use $X", false},
      {"[ -n \"$Y\" ] || X=dist; use $X", false},
      {"if true; then X=1; fi; use $X", false},
      {"if true; then X=1; else use $X; fi", false},
      {"if a; then X=1; elif b; then X=2; fi; use $X", false},
      {"if a; then X=1; else Y=2; fi; use $X", false},
      {"false && if a; then X=1; else X=2; fi; use $X", false},
      {"if a; then X=1; else X=2; fi & use $X", false},
      {"set -- build; X=$2; use $X", false},
      {"set -- build; shift; X=$1; use $X", false},
      {"case a in a) X=1;; esac; use $X", false},
      {"for X in a b; do :; done; use $X", false},
      {"# X=1\nuse $X", false},
      {"cat <<'EOF'\nX=1\nEOF\nuse $X", false},
      // A value that may be empty.
      {"X=; use $X", false},
      {"X=$Y; use $X", false},
      {"X=build; X=${X#build}; use $X", false},
      {"X=build; use ${X#build}", false},
      {"X=build; use ${X:5}", false},
      {"X=build; use ${X[1]}", false},
      {"X=' build'; use $X", false},
      {"X=$(true); use $X", false},
      {"X=(a b); use $X", false},
      {"declare X; use $X", false},
      {": \"${X=build}\"; use $X", false},
      // Undone before the use.
      {"X=build; unset X; use $X", false},
      {"X=build; if true; then unset X; fi; use $X", false},
      {"X=build; f() { unset X; }; f; use $X", false},
      {"f() { X=build; local X; use $X; }", false},
      {"X=build; read X; use $X", false},
      {"X=build; true && X=; use $X", false},
      {"X=build; . ./env.sh; use $X", false},
      {"X=build; eval 'unset X'; use $X", false},
      {"X=build; builtin unset X; use $X", false},
      {"X=build; declare -n X=Y; use $X", false},
      {"X=build; c=unset; $c X; use $X", false},
      // Names the reading cannot settle, or a builtin behind a wrapper.
      {"X=build; unset $1; use $X", false},
      {"X=build; unset X[0]; use $X", false},
      {"X=build; \"$@\"; use $X", false},
      {"X=build; time unset X; use $X", false},
      {"X=build; command -p unset X; use $X", false},
      {"X=build; read -aX; use $X", false},
      {"X=build; printf -v \"$1\" ''; use $X", false},
      {"X=build; wait -p X; use $X", false},
      {"X=build; for X in \"$1\"; do :; done; use $X", false},
      {"X=build; declare -n r=Y; r=; use $X", false},
      {"X=build; trap 'unset X' DEBUG; use $X", false},
      {"X=build; eval \"$(printf 'unset X')\"; use $X", false},
      // A command word made as the line runs may unset any name it is given.
      {"X=build; $c Y; use $X", false},
      {"X=build; unset -f X; use $X", true},
  };
  for (const Case& c : cases) EXPECT_EQ(held_at_use(c.line), c.held) << c.line;
}

// In a loop's body its variable holds where no word of its list may be the
// empty word: a quoted one whose expansions may all be empty may be, an
// unquoted one that expands to nothing is no word; the positional
// parameters, listed or not, where one may be empty.
TEST(HeldWrites, ALoopsVariableHoldsWhereItsListHoldsNoEmptyWord) {
  const Case cases[] = {
      {"for X in build dist; do use \"$X\"; done", true},
      {"for X in $Y; do use \"$X\"; done", true},
      {"for X in ${Y}; do use \"$X\"; done", true},
      {"Y=build; for X in \"$Y\"; do use \"$X\"; done", true},
      {"for X in \"${Y:-build}\"; do use \"$X\"; done", true},
      {"for X in \"$(mktemp -d)\"; do use \"$X\"; done", true},
      {"sh -c 'for X in \"$@\"; do use \"$X\"; done' _ build", true},
      {"sh -c 'for X; do use \"$X\"; done' _ build", true},
      {"f() { for X in \"$@\"; do use \"$X\"; done; }", true},
      {"for X in \"$Y\"; do use \"$X\"; done", false},
      {"for X in \"${Y}\"; do use \"$X\"; done", false},
      {"for X in build \"$Y\"; do use \"$X\"; done", false},
      {"for X in $Y''; do use \"$X\"; done", false},
      {"for X in ''; do use \"$X\"; done", false},
      {"for X in \"$(true)\"; do use \"$X\"; done", false},
      {"select X in \"$Y\"; do use \"$X\"; done", false},
      {"for X in \"$@\"; do use \"$X\"; done", false},
      {"for X in \"$*\"; do use \"$X\"; done", false},
      {"for X; do use \"$X\"; done", false},
      {"sh -c 'for X in \"$@\"; do use \"$X\"; done' _ build ''", false},
      {"eval 'for X in \"$Y\"; do use \"$X\"; done'", false},
  };
  for (const Case& c : cases) EXPECT_EQ(held_at_use(c.line), c.held) << c.line;
}

// A script read again starts with nothing held, and keeps what its own
// writes hold: its words lose their unheld parameters as the empty word.
TEST(HeldWrites, AScriptHoldsItsOwnWrites) {
  const Case cases[] = {
      {"sh -c 'X=build; use \"$X\"'", true},       {"sh -c 'X=$(mktemp -d); use \"$X\"'", true},
      {"sh -c 'X=${Y:-build}; use \"$X\"'", true}, {"sh -c 'X=1 true; use \"$X\"'", false},
      {"sh -c 'X=$Y; use \"$X\"'", false},         {"X=build; sh -c 'use \"$X\"'", false},
      {"sh -c \"bash -c 'X=1; use \\$X'\"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(held_at_use(c.line), c.held) << c.line;
}

// A positional parameter holds where the last "set --" before it, or the
// script's caller, gives it a word that is not empty, nothing on the line
// may move it, and no branch, loop, group or eval may have set it again; in
// a function's body it is each call's word.
TEST(HeldWrites, APositionalParameterHoldsWhereASetGivesIt) {
  const struct {
    const char* line;
    const char* name;
    bool held;
  } cases[] = {
      {"set -- build; use \"$1\"", "1", true},
      {"set -- build x; use \"${2}\"", "2", true},
      {"sh -c 'use \"$1\"' _ build", "1", true},
      {"f() { use \"$1\"; }", "1", true},
      {"sh -c 'f() { use \"$1\"; }' _", "1", true},
      {"set -e; set -- build; use \"$1\"", "1", true},
      // eval's text is read where it stands, in a body as the body is.
      {"eval 'set -- build; use \"$1\"'", "1", true},
      {"eval 'f() { use \"$1\"; }'", "1", true},
      {"f() { eval 'use \"$1\"'; }", "1", true},
      {"eval 'set -- build; shift; use \"$1\"'", "1", false},
      {"f() { eval \"use \\\"\\$1\\\"\"; }", "1", true},
      {"eval \"set -- build; use \\\"$1\\\"\"", "1", false},
      {"set -- build; use \"$2\"", "2", false},
      {"use \"$1\"; set -- build", "1", false},
      {"sh -c 'use \"$2\"' _ build", "2", false},
      {"sh -c 'use \"$1\"' _", "1", false},
      {"set -- build; shift; use \"$1\"", "1", false},
      {"set -- build; s=shift; $s; use \"$1\"", "1", false},
      {"set -- build; . ./lib; use \"$1\"", "1", false},
      {"set -- build; set -- ''; use \"$1\"", "1", false},
      {"set -- build; set -- \"$x\"; use \"$1\"", "1", false},
      {"set -- build; if a; then set --; fi; use \"$1\"", "1", false},
      {"set -- build; while a; do use \"$1\"; set --; done", "1", false},
      {"set -- build; eval 'set -- \"\"'; use \"$1\"", "1", false},
      {"{ set -- build; }; use \"$1\"", "1", false},
      {"f() { set -- build; }; use \"$1\"", "1", false},
      // Each "set --" right after another may be the one a body reads.
      {"set -- ~; set -- build; use \"$1\"", "1", false},
      {"set -- build x; set -- dist; use \"$2\"", "2", false},
      // Zeros alone name the script itself, no parameter a set gives.
      {"set -- build; use \"${00}\"", "00", false},
  };
  for (const auto& c : cases) {
    const ParsedCommand model = parse_sh_new(c.line);
    const auto use = std::ranges::find(model.commands, "use", &SimpleCommand::program);
    ASSERT_NE(use, model.commands.end()) << c.line;
    EXPECT_EQ(std::ranges::find(use->held, c.name) != use->held.end(), c.held) << c.line;
  }
}

// A replacement or substring of a variable is of a value a write spelled
// out where that write holds and nothing the reading does not follow (a
// read, an append, arithmetic, code made as the line runs, the shell's own
// names) wrote it since, nor a later write in a loop around it.
TEST(HeldWrites, ACutOfAValueSpelledOut) {
  const struct {
    const char* line;
    bool spelled;
  } cases[] = {
      {"x=build/; use \"${x/a/b}\"", true},
      {"export x=build/; use \"${x:1}\"", true},
      {"x=build/; eval 'use \"${x/a/b}\"'", true},
      {"x=build/; for f in a; do use \"${x/a/b}\"; done", true},
      {"x=build/; use \"${x%/}\"", false},
      {"x=build/; read x; use \"${x/a/b}\"", false},
      {"x=build/; printf -v x /; use \"${x/a/b}\"", false},
      {"x=a; x+=/; use \"${x/a/b}\"", true},
      {"x=/a; ((x=0)); use \"${x/a/b}\"", false},
      {"x=/a; for ((x=0; x<1; x++)); do :; done; use \"${x/a/b}\"", false},
      {"x=/a; (x=0); use \"${x/a/b}\"", true},
      {"x=/a; let x=0; use \"${x/a/b}\"", false},
      {"x=build/; . ./lib; use \"${x/a/b}\"", false},
      {"x=build/; eval \"$c\"; use \"${x/a/b}\"", false},
      {"x=build/; eval 'x=/'; use \"${x/a/b}\"", false},
      {"x=build/; while :; do use \"${x/a/b}\"; x=/; done", false},
      {"x=build/; while :; do use \"${x/a/b}\"; eval 'x=/'; done", false},
      {"x=build/; [ -n \"$y\" ] && x=/; use \"${x/a/b}\"", false},
      {"LINENO=9; use \"${LINENO/a/b}\"", false},
      {"sh -c 'x=build/; use \"${x/a/b}\"'", true},
      {"sh -c \"x=build/; use ${x/a/b}\"", false},
  };
  for (const auto& c : cases) {
    const ParsedCommand model = parse_sh_new(c.line);
    const auto use = std::ranges::find(model.commands, "use", &SimpleCommand::program);
    ASSERT_NE(use, model.commands.end()) << c.line;
    EXPECT_EQ(!use->spelled.empty(), c.spelled) << c.line;
  }
}

// Scopes nested past those followed leave nothing held, in bounded time.
TEST(HeldWrites, DeepNestingHoldsNothing) {
  std::string line = "X=build; ";
  for (int k = 0; k < 100; ++k) line += "( ";
  line += "use $X";
  EXPECT_FALSE(held_at_use(line));
}

TEST(HeldWrites, WhatASubstitutionAlwaysPrints) {
  EXPECT_TRUE(always_prints("mktemp -d"));
  EXPECT_TRUE(always_prints(" /bin/pwd"));
  EXPECT_FALSE(always_prints("true"));
  EXPECT_FALSE(always_prints("cd x && pwd"));
  EXPECT_FALSE(always_prints("dirname \"$Y\" | head"));
  EXPECT_FALSE(always_prints(""));
}

}  // namespace
}  // namespace remote::danger
