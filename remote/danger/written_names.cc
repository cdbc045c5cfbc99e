/*
 * Judges whether a script could set a variable itself. The constructor goes through the parsed
 * commands once and sets any_ if one writes a name built at run time, or if the script is read
 * again. may_write then searches the raw text and answers true at the first use that is not an
 * expansion. The text is kept as a view, so the caller's string must outlive the object.
 */
#include "remote/danger/written_names.h"

#include <algorithm>
#include <string>
#include <vector>

#include "remote/shell/variables.h"

namespace remote::danger {

namespace {

bool made_at_run_time(std::string_view word) {
  return word.find_first_of("$`") != std::string_view::npos;
}

// The command writes a variable whose name is made as the script runs.
bool writes_a_made_name(const SimpleCommand& c) {
  // "builtin read …", "command -p declare …"
  if (c.program == "builtin" || c.program == "command") {
    // Options are skipped to reach the real command, and the recursion unwraps nested forms such
    // as "builtin command read".
    auto first =
        std::ranges::find_if(c.args, [](const std::string& a) { return !a.starts_with('-'); });
    if (first == c.args.end()) return false;
    SimpleCommand inner;
    inner.program = *first;
    inner.args.assign(first + 1, c.args.end());
    return writes_a_made_name(inner);
  }
  const std::string_view program = c.program;
  const std::vector<std::string>& args = c.args;
  if (program == "read" || program == "getopts" || program == "mapfile" || program == "readarray" ||
      program == "unset")
    return std::ranges::any_of(args, made_at_run_time);
  if (program == "printf")
    for (size_t k = 0; k < args.size(); ++k) {
      // The name may be the next word ("-v" "$n") or glued on ("-v$n"), which the next test
      // covers.
      if (args[k] == "-v" && k + 1 < args.size() && made_at_run_time(args[k + 1])) return true;
      if (args[k].starts_with("-v") && args[k].size() > 2 && made_at_run_time(args[k])) return true;
    }
  if (program == "declare" || program == "typeset" || program == "local" || program == "export" ||
      program == "readonly" || program == "let")
    return std::ranges::any_of(args, [](const std::string& a) {
      // Only the part before = is the name, so CFLAGS="$CFLAGS -O2" has a fixed one. Without a =,
      // substr takes the whole word.
      return made_at_run_time(std::string_view(a).substr(0, a.find('=')));
    });
  return false;
}

}  // namespace

WrittenNames::WrittenNames(std::string_view text, const ParsedCommand& parsed, bool read_again)
    : text_(text) {
  any_ = read_again || std::ranges::any_of(parsed.commands, writes_a_made_name);
}

bool WrittenNames::may_write(std::string_view name) const {
  // A name that is no plain identifier, such as the parameter "1", cannot be followed in the text,
  // so the answer is true.
  if (any_ || name.empty() || !std::ranges::all_of(name, is_name_char) ||
      (name[0] >= '0' && name[0] <= '9'))
    return true;
  for (size_t at = text_.find(name); at != std::string_view::npos; at = text_.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at > 0 && is_name_char(text_[at - 1])) || (end < text_.size() && is_name_char(text_[end])))
      continue;
    // "$CC", "${CC…}", "${#CC}", "${!CC}": a read of it.
    size_t before = at;
    // In "${#CC}" the name starts at 3, so before steps to 2 and then 1, and text_[0] is the
    // dollar sign. The # or ! counts only after a brace.
    if (before > 0 && (text_[before - 1] == '#' || text_[before - 1] == '!') && before > 1 &&
        text_[before - 2] == '{')
      --before;
    if (before > 0 && text_[before - 1] == '{') --before;
    if (before > 0 && text_[before - 1] == '$') continue;
    return true;
  }
  return false;
}

}  // namespace remote::danger
