#include "remote/shell/command_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/shell/parse_sh.h"

namespace remote::danger {
namespace {

// The place of each command the sh reader records, as "program:kinds:after"
// with a letter a scope (s subshell, l loop, b branch, f function, g group,
// x script, e eval) and a digit where one scope's id differs from the
// command before's at the same depth.
std::vector<std::string> places(const std::string& line) {
  std::vector<std::string> out;
  std::vector<uint32_t> previous;
  for (const SimpleCommand& c : parse_sh_new(line).commands) {
    std::string kinds;
    for (size_t k = 0; k < c.place.scopes.size(); ++k) {
      kinds += "slbfgxe"[static_cast<int>(c.place.scopes[k].kind)];
      if (k < previous.size() && previous[k] != c.place.scopes[k].id) kinds += '1';
    }
    previous.clear();
    for (const CommandPlace::Scope& s : c.place.scopes) previous.push_back(s.id);
    out.push_back(c.program + ":" + kinds + ":" + c.place.after);
  }
  return out;
}

TEST(CommandFlow, ScopesAndTheOperatorBefore) {
  struct Case {
    std::string line;
    std::vector<std::string> places;
  };
  const Case cases[] = {
      {"a && b || c; d", {"a::", "b::&&", "c::||", "d::;"}},
      // Each branch of an if and each item of a case is a scope of its own.
      {"if a; then b; else c; fi; d", {"a:b:", "b:b:;", "c:b1:;", "d::;"}},
      {"case $x in a) b;; *) c;; esac", {"case:b:", "b:b1:)", "*:b:;", "c:b1:)", "esac::;"}},
      {"for i in 1; do a; done", {"for:l:", "a:l:;"}},
      {"while a; do b; done", {"a:l:", "b:l:;"}},
      {"f() { a; }; b", {"f::", "a:f:(", "b::;"}},
      {"x && { a; b; }", {"x::", "a:g:&&", "b:g:;"}},
      // A subshell is linked by the operator after its ')'.
      {"(a) && b", {"a:s:", "b::&&"}},
      {"a && (b)", {"a::", "b:s:&&"}},
      // A substitution's commands run apart; eval's in the same shell.
      {"echo \"$(a && b)\"", {"a:x:", "b:x:&&", "echo::"}},
      {"eval 'a || b'", {"a:e:", "b:e:||", "eval::"}},
  };
  for (const Case& c : cases) EXPECT_EQ(places(c.line), c.places) << c.line;
}

}  // namespace
}  // namespace remote::danger
