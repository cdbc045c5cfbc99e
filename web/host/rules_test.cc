/*
 * Checks the pattern match and the list verdict with tables of inputs and expected results. The
 * first table gives one pattern, host and port per row; the second gives whole rule sets and a
 * host, with the port fixed at 443. A failing row prints its host, and in the first table its
 * pattern and port too, so rows can be added without naming them.
 */
#include "web/host/rules.h"

#include <gtest/gtest.h>

#include <string>

namespace browser::host {
namespace {

TEST(PatternMatches, NamesPortsAndSuffixes) {
  struct Case {
    std::string pattern;
    std::string host;
    uint16_t port;
    bool want;
  };
  // Port 80 against db.test:8080 fails on the number, while db.test:web fails because "web" is no
  // port and the whole text is compared as a name. The bare star is false here since only
  // list_verdict gives it a meaning.
  const Case cases[] = {
      {"a.test", "a.test", 443, true},
      {" A.Test ", "a.test", 80, true},
      {"a.test", "b.a.test", 80, false},
      {"db.test:8080", "db.test", 8080, true},
      {"db.test:+8080", "db.test", 8080, true},
      {"db.test:8080", "db.test", 80, false},
      {"db.test:web", "db.test", 80, false},
      {"*.corp.test", "corp.test", 80, true},
      {"*.corp.test", "a.b.corp.test", 80, true},
      {"*.corp.test", "acorp.test", 80, false},
      {"*.corp.test:443", "a.corp.test", 443, true},
      {"*.corp.test:443", "a.corp.test", 80, false},
      {"::1", "::1", 8443, true},
      {"[::1]:8443", "::1", 8443, false},
      {"*", "a.test", 80, false},
      {"", "a.test", 80, false},
      {"   ", "a.test", 80, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pattern_matches(c.pattern, c.host, c.port), c.want)
        << c.pattern << " / " << c.host << ":" << c.port;
  // An empty list matches nothing; the next check needs the walk to go past a first entry that
  // fails.
  EXPECT_FALSE(any_pattern_matches({}, "a.test", 80));
  EXPECT_TRUE(any_pattern_matches({"x.test", "a.test"}, "a.test", 80));
}

TEST(ListVerdict, FollowsTheListsInOrder) {
  using enum HostVerdict;
  struct Case {
    WebRules rules;
    std::string host;
    HostVerdict want;
  };
  // The rows with a.test in hosts and b.test in extra differ only in trust_extra: false gives
  // Unlisted, true gives Listed. With empty hosts and no trust, b.test is Unlisted because there
  // is no restriction to refuse it.
  const Case cases[] = {
      {{}, "a.test", Unlisted},
      {{{"*.corp.test"}, {}, false}, "corp.test", Listed},
      {{{"*.corp.test"}, {}, false}, "a.corp.test", Listed},
      {{{"*.corp.test"}, {}, false}, "a.test", Refused},
      {{{"*", "a.test"}, {}, false}, "b.test", Unlisted},
      {{{"*", "a.test"}, {}, false}, "a.test", Listed},
      {{{" * "}, {}, false}, "b.test", Unlisted},
      {{{"a.test"}, {"b.test"}, false}, "b.test", Unlisted},
      {{{"a.test"}, {"b.test"}, false}, "c.test", Refused},
      {{{"a.test"}, {"b.test"}, true}, "b.test", Listed},
      {{{}, {"b.test"}, true}, "b.test", Listed},
      {{{}, {"b.test"}, false}, "b.test", Unlisted},
  };
  for (const Case& c : cases) EXPECT_EQ(list_verdict(c.rules, c.host, 443), c.want) << c.host;
}

}  // namespace
}  // namespace browser::host
