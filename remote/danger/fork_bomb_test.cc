#include "remote/danger/fork_bomb.h"

#include <gtest/gtest.h>

#include <utility>

namespace remote::danger {
namespace {

// A function that starts itself twice in a pipe or in the background, under
// any name and spacing; a function that calls itself once, or starts other
// programs, or a brace group, is none.
TEST(ForkBomb, Cases) {
  const std::pair<const char*, bool> cases[] = {
      {":(){ :|:& };:", true},
      {":( ) {\n : | : &\n } ; :", true},
      {"bomb(){ bomb|bomb& };bomb", true},
      {"function f { f & f; }; f", true},
      {"f()\u00a0{ f | f & }", true},
      {"f(){ f; }; f", false},
      {"f(){ ls | grep x & }; f", false},
      {"{ f | f & }", false},
      {"ff(){ f | f & }", false},
      {"ls -la && git status", false},
  };
  for (const auto& [line, bomb] : cases) EXPECT_EQ(is_fork_bomb(line), bomb) << line;
}

}  // namespace
}  // namespace remote::danger
