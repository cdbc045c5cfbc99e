// The options of xargs, one table for every reader of an xargs command (the
// wrapper walk that finds the command it runs, the separator it cuts its
// input at): each option's letter and long name, and whether it takes a
// value always (the rest of its cluster or the next word; "--name=v" or the
// next word), only joined to it ("-e", "-i", "-l": "-lN", "--max-lines=N"),
// or never. GNU, BSD and busybox letters together.
//   xargs_short_option(letter)  the option of a letter, or nothing
//   xargs_long_option(name)     the option a long name ("delimiter", no
//                               dashes) names whole or by an abbreviation
//                               only one option begins with, or nothing
//   xargs_option_words(words, k)
//                               how many words the option word words[k]
//                               takes, itself included; nothing when it
//                               is no option (the command, "--" counted
//                               apart) or one the table does not know
//   xargs_replace_text(words, k)
//                               the text the option word words[k] has
//                               xargs put each input in place of (-I X,
//                               "-0IX", -iX, "--replace=X", "--repl=X");
//                               nothing when it names none ("-i" alone
//                               keeps "{}")
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote::danger {

enum class OptionValue : uint8_t { kRequired, kJoined, kNone };

struct XargsOption {
  char letter = 0;        // 0: long only
  std::string_view name;  // empty: short only
  OptionValue value = OptionValue::kNone;
};

const XargsOption* xargs_short_option(char letter);
const XargsOption* xargs_long_option(std::string_view name);
std::optional<size_t> xargs_option_words(const std::vector<std::string>& words, size_t k);
std::optional<std::string> xargs_replace_text(const std::vector<std::string>& words, size_t k);

}  // namespace remote::danger
