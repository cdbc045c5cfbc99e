#include "remote/danger/fork_bomb.h"

#include <gtest/gtest.h>

#include <utility>

namespace remote::danger {
namespace {

// A function that starts itself twice in a pipe or in the background, under
// any name and spacing, its body a brace group or a subshell; a function
// that calls itself once, or starts other programs, or a brace group or a
// subshell that is no function's body, is none.
TEST(ForkBomb, Cases) {
  const std::pair<const char*, bool> cases[] = {
      {":(){ :|:& };:", true},
      {":( ) {\n : | : &\n } ; :", true},
      {"bomb(){ bomb|bomb& };bomb", true},
      {"function f { f & f; }; f", true},
      {"f()\u00a0{ f | f & }", true},
      {"f()(f|f&);f", true},
      {":() ( : | : & ); :", true},
      {"function f ( f & f ); f", true},
      {"bash -c 'b()(b|b&);b'", true},
      {"f()( (f|f&) ); f", true},
      {"f(){ (f|f&) }; f", true},
      {"f(){ f; }; f", false},
      {"f(){ ls | grep x & }; f", false},
      {"{ f | f & }", false},
      {"ff(){ f | f & }", false},
      {"ls -la && git status", false},
      {"f()(f); f", false},
      {"f()(echo x | grep x &); f", false},
      {"(f|f&)", false},
      {"g()(f|f&); g", false},
      // The calls after the body's end are not in it.
      {"f()(f) | f & f", false},
      {"f(){ f; } | f & f", false},
      {"f()( (g) ) | f & f", false},
  };
  for (const auto& [line, bomb] : cases) EXPECT_EQ(is_fork_bomb(line), bomb) << line;
}

}  // namespace
}  // namespace remote::danger
