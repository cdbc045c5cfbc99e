/*
 * Reads xargs option words against one table of rows. The two lookups turn a letter or a long name
 * into a row, and xargs_option_words uses them to count the words an option takes.
 * xargs_replace_text runs that count first, so the rows it then looks up are never null. Both read
 * words[k] unchecked, so k must be below words.size().
 */
#include "remote/shell/xargs_options.h"

#include <algorithm>
#include <string>

namespace remote::danger {
namespace {

using enum OptionValue;

constexpr XargsOption kXargsOptions[] = {
    {'0', "null", kNone},
    {'d', "delimiter", kRequired},
    {'a', "arg-file", kRequired},
    {'n', "max-args", kRequired},
    {'P', "max-procs", kRequired},
    {'s', "max-chars", kRequired},
    {0, "process-slot-var", kRequired},
    {'E', "", kRequired},
    {'I', "", kRequired},
    {'L', "", kRequired},
    {'J', "", kRequired},
    {'R', "", kRequired},
    {'S', "", kRequired},
    {'e', "eof", kJoined},
    {'i', "replace", kJoined},
    {'l', "max-lines", kJoined},
    {'p', "interactive", kNone},
    {'t', "verbose", kNone},
    {'x', "exit", kNone},
    {'r', "no-run-if-empty", kNone},
    {'o', "open-tty", kNone},
    {0, "show-limits", kNone},
    {0, "help", kNone},
    {0, "version", kNone},
};

}  // namespace

const XargsOption* xargs_short_option(char letter) {
  // Long-only rows carry letter 0, so a search for 0 would find one of them; the test on letter
  // below turns that into nullptr.
  const auto* found = std::ranges::find(kXargsOptions, letter, &XargsOption::letter);
  return letter != 0 && found != std::end(kXargsOptions) ? found : nullptr;
}

const XargsOption* xargs_long_option(std::string_view name) {
  if (name.empty()) return nullptr;
  const XargsOption* found = nullptr;
  for (const XargsOption& o : kXargsOptions) {
    if (o.name == name) return &o;
    if (!o.name.starts_with(name)) continue;
    // A second row with this prefix makes the name ambiguous: "max" fits max-args and max-procs,
    // while "max-l" fits only max-lines.
    if (found) return nullptr;
    found = &o;
  }
  return found;
}

std::optional<size_t> xargs_option_words(const std::vector<std::string>& words, size_t k) {
  const std::string& w = words[k];
  if (w.size() < 2 || w[0] != '-' || w == "--") return std::nullopt;
  if (w[1] == '-') {
    const size_t equals = w.find('=');
    // "--delim=x" has equals at 7, which gives the 5 letters "delim". Without '=', equals is npos
    // and substr takes the whole rest.
    const XargsOption* option = xargs_long_option(std::string_view(w).substr(2, equals - 2));
    if (!option || (option->value == kNone && equals != std::string::npos)) return std::nullopt;
    return option->value == kRequired && equals == std::string::npos ? 2 : 1;
  }
  for (size_t i = 1; i < w.size(); ++i) {
    const XargsOption* option = xargs_short_option(w[i]);
    if (!option) return std::nullopt;
    // The value ends the cluster: "-n1" holds it and counts 1, while "-r0d" ends at d and counts
    // 2, even when no word follows.
    if (option->value == kRequired) return i + 1 == w.size() ? 2 : 1;
    if (option->value == kJoined) return 1;
  }
  return 1;
}

std::optional<std::string> xargs_replace_text(const std::vector<std::string>& words, size_t k) {
  if (!xargs_option_words(words, k)) return std::nullopt;
  const std::string& w = words[k];
  if (w.starts_with("--")) {
    const size_t equals = w.find('=');
    if (equals == std::string::npos || equals + 1 == w.size() ||
        xargs_long_option(std::string_view(w).substr(2, equals - 2))->letter != 'i')
      return std::nullopt;
    return w.substr(equals + 1);
  }
  for (size_t i = 1; i < w.size(); ++i) {
    const XargsOption* option = xargs_short_option(w[i]);
    const std::string rest = w.substr(i + 1);
    if (option->letter == 'I')
      return !rest.empty() ? std::optional(rest)
                           : (k + 1 < words.size() ? std::optional(words[k + 1]) : std::nullopt);
    if (option->letter == 'i') return rest.empty() ? std::nullopt : std::optional(rest);
    if (option->value != kNone) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace remote::danger
