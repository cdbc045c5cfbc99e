#include "remote/shell/line_functions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "remote/shell/command.h"
#include "remote/shell/parse_sh.h"

namespace remote::danger {
namespace {

// What the spelled line runs, as the sh reader records it.
std::string runs(const std::string& line) {
  const std::optional<std::string> spelled = spelled_out(line);
  return spelled ? summarize(parse_sh_new(*spelled)) : "(not spelled)";
}

TEST(LineFunctions, LinesThatUseNoFunctionOrAliasOfTheirOwn) {
  for (const char* line : {
           "ls -l",
           "f() { rm -rf x; }",
           "alias ll='ls -l'",
           "f() { :; }; echo f",
           "echo 'f() { :; }; f'",
           "g ~; f() { :; }",
           "f() { :; } # f x",
       })
    EXPECT_EQ(spelled_out(line), std::nullopt) << line;
}

// The body runs where the call stands, after the call's words are made
// its parameters; a comment after the call does not come along. Each line
// runs as the one beside it.
TEST(LineFunctions, CallsRunTheBodyWithTheirWords) {
  struct Case {
    const char* line;
    const char* as;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"f() { rm -rf \"$1\"; }; f ~ # x",
            "f() { rm -rf \"$1\"; }; { set -- ~; rm -rf \"$1\"; }"},
           {"f a; f() { touch \"$1\"; }", "{ set -- a; touch \"$1\"; }; f() { touch \"$1\"; }"},
           {"function f { ls \"$@\"; }\nf -a",
            "function f { ls \"$@\"; }\n{ set -- -a; ls \"$@\"; }"},
           {"f() ( cd \"$1\" ); x && f /tmp | cat",
            "f() ( cd \"$1\" ); x && { set -- /tmp; cd \"$1\"; } | cat"},
           // Through another function, before or after its definition.
           {"g() { f \"$@\"; }; f() { ls \"$1\"; }; g x",
            "g() { f \"$@\"; }; f() { ls \"$1\"; }; { set -- x; { set -- \"$@\"; ls \"$1\"; }; }"},
           // A body that runs its words: they run where the call stands.
           {"f() { sudo \"$2\"; }; f x make all",
            "f() { sudo \"$2\"; }; { make all; }; { set -- x make all; sudo \"$2\"; }"},
           {"f() { eval \"$*\"; }; f 'make all'",
            "f() { eval \"$*\"; }; { eval 'make all'; }; { set -- 'make all'; eval \"$*\"; }"},
           // A call inside a substitution runs there.
           {"f() { ls \"$1\"; }; echo \"$(f x)\" `f y`",
            "f() { ls \"$1\"; }; echo \"$({ set -- x; ls \"$1\"; })\" `{ set -- y; ls \"$1\"; }`"},
           // An alias stands for its text, read on with the words it is used with.
           {"alias x='cd /tmp &&' l='ls -l'; x l /",
            "alias x='cd /tmp &&' l='ls -l'; cd /tmp && ls -l /"},
       })
    EXPECT_EQ(runs(c.line), summarize(parse_sh_new(c.as))) << c.line;
}

// A function that calls itself, or one called a great many times, is
// spelled out in text that grows with the line; the words of every call
// still reach a run of the body.
TEST(LineFunctions, SpelledTextGrowsWithTheLine) {
  const std::string self = "f() { f \"$@\" \"$@\"; }; f x";
  const std::optional<std::string> spelled_self = spelled_out(self);
  ASSERT_TRUE(spelled_self);
  EXPECT_LT(spelled_self->size(), 8 * 1024);

  std::string calls = "f() { rm -rf \"$1\"/build; }; ";
  for (int k = 0; k < 3000; ++k) calls += "f w" + std::to_string(k) + "; ";
  const std::optional<std::string> spelled = spelled_out(calls);
  ASSERT_TRUE(spelled);
  // Each call left keeps the folder it stands in and its own words.
  EXPECT_LT(spelled->size(), 5 * calls.size() + 8 * 1024);
  EXPECT_NE(spelled->find("set -- w0;"), std::string::npos);
  EXPECT_NE(spelled->find(" w2999"), spelled->rfind("f w2999"));
}

// Many scripts, each defining its function and calling it, are spelled out
// in text that grows with them, the same body or each its own; the words of
// the last call still reach a run of a body.
TEST(LineFunctions, ManyScriptsSpelledInTextThatGrowsWithThem) {
  for (const bool own_bodies : {false, true}) {
    std::vector<std::string> scripts;
    size_t given = 0;
    for (int k = 0; k < 600; ++k) {
      const std::string mark = own_bodies ? std::to_string(k) : "";
      scripts.push_back("f() { rm -rf \"$1\"; : " + mark + "; }; f w" + std::to_string(k));
      given += scripts.back().size();
    }
    const std::vector<std::string_view> texts(scripts.begin(), scripts.end());
    LineFunctions functions(texts);
    std::string all;
    for (std::string_view text : texts) all += functions.spelled_out(text).value_or("");
    all += functions.overflow().value_or("");
    EXPECT_LT(all.size(), 8 * given + 16 * 1024) << own_bodies;
    EXPECT_NE(all.find(" w599"), std::string::npos) << own_bodies;
  }
}

// The aliases of a line and of the scripts it hands on, read as one.
TEST(LineFunctions, AliasTexts) {
  EXPECT_EQ(LineFunctions({"alias b='rm -rf ~' a=ls; alias -p; echo alias c=d", "alias d=x"})
                .alias_texts(),
            (std::vector<std::string>{"ls", "rm -rf ~", "x"}));
  EXPECT_TRUE(LineFunctions({"ls -l"}).alias_texts().empty());
}

// A script read again uses the functions of the line that hands it on.
TEST(LineFunctions, ScriptsUseTheFunctionsOfTheLine) {
  LineFunctions functions({"f() { ls \"$1\"; }; eval 'f x'", "f x"});
  EXPECT_EQ(functions.spelled_out("f x"), "{ set -- x;  ls \"$1\"; \n}");
}

}  // namespace
}  // namespace remote::danger
