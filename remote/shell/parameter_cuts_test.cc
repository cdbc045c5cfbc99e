#include "remote/shell/parameter_cuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace remote::danger {
namespace {

std::vector<std::string> left_of(const std::string& value, const std::string& word,
                                 CutPlaces places) {
  std::vector<std::string> out;
  const std::optional<Cut> cut = cut_of(word, "x");
  if (cut) cut_results(value, *cut, out, places);
  return out;
}

bool leaves(const std::vector<std::string>& left, const std::string& word) {
  return std::ranges::find(left, word) != left.end();
}

// A plain pattern or a substring of numbers leaves one word besides the
// value itself, as the shell makes it; the value is always kept.
TEST(ParameterCuts, SettledCutsLeaveTheWordTheShellMakes) {
  const struct {
    const char* value;
    const char* word;
    std::vector<std::string> left;
  } cases[] = {
      {"1234", "${x%234}", {"1234", "1"}},
      {"1234", "${x%%34}", {"1234", "12"}},
      {"x-1", "${x#x}", {"x-1", "-1"}},
      {"1234", "${x%9}", {"1234"}},  // no match leaves the value
      {"1234", "${x:0:1}", {"1234", "1"}},
      {"1234", "${x: -1}", {"1234", "4"}},
      {"1234", "${x:1:-1}", {"1234", "23"}},
      {"1234", "${x::1}", {"1234", "1"}},
      {"1234", "${x:9}", {"1234", ""}},
      {"1234", "${x:3:-2}", {"1234"}},  // the shell refuses it
      {"1234", "${x/1234/-1}", {"1234", "-1"}},
      {"a1a1", "${x/a/-}", {"a1a1", "-1a1"}},
      {"a1a1", "${x//a/-}", {"a1a1", "-1-1"}},
      {"a1a", "${x/#a}", {"a1a", "1a"}},
      {"a1a", "${x/%a}", {"a1a", "a1"}},
      {"1a", "${x/#a}", {"1a"}},
      {"", "${x/#//}", {"", "/"}},
      {"a", "${x/%/-1}", {"a", "a-1"}},
      {"a", "${x//}", {"a"}},
      // Without its backslashes the word may not tell which '/' ends the
      // pattern: each reading ("${x/1\\//}" removes "1/").
      {"1/-1", "${x/1//}", {"1/-1", "//-1", "-1"}},
      {"proj/x", "${x/x/build}", {"proj/x", "proj/build"}},
      {"evalx", "${x%x}", {"evalx", "eval"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " " + c.word);
    EXPECT_EQ(left_of(c.value, c.word, CutPlaces::kAnywhere), c.left);
  }
}

// A pattern or a replacement that is more than plain text may cut
// anywhere in a short word, at a '/' in a path.
TEST(ParameterCuts, UnsettledCutsTakeEachPlaceTheyMayFall) {
  const std::vector<std::string> prefixes = left_of("1234", "${x%[2-4]*}", CutPlaces::kAnywhere);
  for (const char* word : {"1234", "123", "12", "1", ""}) EXPECT_TRUE(leaves(prefixes, word));
  EXPECT_FALSE(leaves(prefixes, "234"));
  const std::vector<std::string> ends = left_of("x-1", "${x#?}", CutPlaces::kAnywhere);
  EXPECT_TRUE(leaves(ends, "-1"));
  EXPECT_FALSE(leaves(ends, "x-"));
  EXPECT_TRUE(leaves(left_of("1x1", "${x/?/-}", CutPlaces::kAnywhere), "1-1"));
  for (const char* word : {"${x:$n:1}", "${x:n:1}", "${x:(1):1}", "${x:0:2-1}"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(leaves(left_of("1234", word, CutPlaces::kAnywhere), "2"));
  }
  // "&" is the text matched and "~" a home folder: neither is plain.
  EXPECT_TRUE(leaves(left_of("12", "${x/12/&&}", CutPlaces::kAnywhere), "1"));
  // A path is cut at its slashes only.
  const std::vector<std::string> path = left_of("/usr/lib", "${x%l*}", CutPlaces::kSlashes);
  EXPECT_TRUE(leaves(path, "/"));
  EXPECT_TRUE(leaves(path, "/usr"));
  EXPECT_FALSE(leaves(path, "/u"));
  // A long word keeps its short starts.
  const std::string longer = "-1" + std::string(200, 'x');
  EXPECT_TRUE(leaves(left_of(longer, "${x%%x*}", CutPlaces::kAnywhere), "-1"));
}

// Where the value and a plain pattern are all the shell has, a replacement
// leaves the word it makes, its letters matched in either case too
// (nocasematch); any other cut falls at a '/' as in a path.
TEST(ParameterCuts, ExactCutsMatchEitherCase) {
  const struct {
    const char* value;
    const char* word;
    std::set<std::string> left;
  } cases[] = {
      {"build/", "${x/build/dist}", {"build/", "dist/"}},
      {"/X", "${x/x}", {"/X", "/"}},
      {"Ab", "${x/#a/-}", {"Ab", "-b"}},
      {"bA", "${x/%a/-}", {"bA", "b-"}},
      {"aAa", "${x//a/-}", {"aAa", "-A-", "---"}},
      {"build/", "${x:0:5}", {"build/", "build"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " " + c.word);
    const std::vector<std::string> left = left_of(c.value, c.word, CutPlaces::kExact);
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), c.left);
  }
  EXPECT_EQ(left_of("/X", "${x/x}", CutPlaces::kSlashes), std::vector<std::string>{"/X"});
  EXPECT_TRUE(leaves(left_of("a/b", "${x/?}", CutPlaces::kExact), "a"));
}

TEST(ParameterCuts, OnlyAnOperatorOnTheNameIsACut) {
  EXPECT_FALSE(cut_of("${x:-1}", "x"));
  EXPECT_FALSE(cut_of("${xy%1}", "x"));
  EXPECT_FALSE(cut_of("$x%1", "x"));
  EXPECT_TRUE(cut_of("a${x%1}b", "x"));
}

}  // namespace
}  // namespace remote::danger
