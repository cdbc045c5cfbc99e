#include "remote/shell/xargs_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace remote::danger {
namespace {

// How many words each option takes, as xargs reads its options: a value
// joined or in the next word, one only joined, abbreviations only one
// option begins with; nothing for what is no option or not known.
TEST(XargsOptions, WordsEachOptionTakes) {
  struct Case {
    std::vector<std::string> words;
    std::optional<size_t> taken;
  };
  const Case cases[] = {
      {{"-0", "rm"}, 1},
      {{"-d", " ", "rm"}, 2},
      {{"-d\\n", "rm"}, 1},
      {{"-r0d", " ", "rm"}, 2},
      {{"-n1", "rm"}, 1},
      {{"-I", "{}", "rm"}, 2},
      {{"-i", "rm"}, 1},
      {{"-l2", "rm"}, 1},
      {{"--delimiter", " ", "rm"}, 2},
      {{"--delim=x", "rm"}, 1},
      {{"--null", "rm"}, 1},
      {{"--max-l", "rm"}, 1},
      {{"--max", "1", "rm"}, std::nullopt},  // ambiguous
      {{"--null=1", "rm"}, std::nullopt},
      {{"-z", "rm"}, std::nullopt},
      {{"--", "rm"}, std::nullopt},
      {{"rm"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(xargs_option_words(c.words, 0), c.taken) << c.words[0];
  EXPECT_EQ(xargs_short_option('I')->value, OptionValue::kRequired);
  EXPECT_EQ(xargs_long_option("replace")->letter, 'i');
  EXPECT_EQ(xargs_short_option('q'), nullptr);
}

// The replace text is read from wherever the option stands in a cluster,
// and from a long name cut short; a value of another option is none.
TEST(XargsOptions, ReplaceTextFromAnySpelling) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {{"-I%", "sh"}, "%"},
      {{"-I", "%", "sh"}, "%"},
      {{"-0I%", "sh"}, "%"},
      {{"-rI", "X", "sh"}, "X"},
      {{"-iX", "sh"}, "X"},
      {{"--replace=X", "sh"}, "X"},
      {{"--repl=X", "sh"}, "X"},
      {{"-i", "sh"}, std::nullopt},
      {{"--replace", "sh"}, std::nullopt},
      {{"-dI", "sh"}, std::nullopt},
      {{"-n1", "sh"}, std::nullopt},
      {{"-zI%", "sh"}, std::nullopt},
      {{"sh"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(xargs_replace_text(c.words, 0), c.text) << c.words[0];
}

}  // namespace
}  // namespace remote::danger
