#include "remote/shell/argument_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace remote::danger {
namespace {

// Each use of the copy becomes the parameter it is once the words are
// reversed; other text, and names that only begin alike, stay.
TEST(ArgumentCopy, UsesSpelledAsParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"rm \"$BASH_ARGV\"", "rm \"${1}\""},
      {"x=${BASH_ARGV[0]}; y=${BASH_ARGV[2]}", "x=${1}; y=${3}"},
      {"for d in \"${BASH_ARGV[@]}\"; do :; done", "for d in \"${@}\"; do :; done"},
      {"${BASH_ARGV[*]}", "${*}"},
      {"\"${BASH_ARGV#x}\" \"${BASH_ARGV[1]%/}\"", "\"${1#x}\" \"${2%/}\""},
      {"${#BASH_ARGV[@]} ${#BASH_ARGV}", "${#@} ${#1}"},
      {"$BASH_ARGV[1]", "${1}[1]"},
      {"${BASH_ARGV[i]} ${BASH_ARGV[-1]} ${BASH_ARGV[$n]}", "${@} ${@} ${@}"},
      {"${BASH_ARGV[010]}", "${11}"},
      {"$BASH_ARGC ${BASH_ARGVX} echo BASH_ARGV", "$BASH_ARGC ${BASH_ARGVX} echo BASH_ARGV"},
      {"${BASH_ARGV[0", "${BASH_ARGV[0"},
  };
  for (const auto& [script, spelled] : cases) EXPECT_EQ(copy_as_parameters(script), spelled);
}

TEST(ArgumentCopy, WordsReversedAfterTheScriptsName) {
  EXPECT_EQ(reversed_words({"_", "a", "b", "c"}), (std::vector<std::string>{"_", "c", "b", "a"}));
  EXPECT_EQ(reversed_words({"_"}), std::vector<std::string>{"_"});
  EXPECT_EQ(reversed_words({}), std::vector<std::string>{});
}

}  // namespace
}  // namespace remote::danger
