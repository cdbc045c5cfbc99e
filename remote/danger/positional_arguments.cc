#include "remote/danger/positional_arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "remote/danger/hard_block.h"
#include "remote/shell/escapes.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/positional_words.h"
#include "remote/shell/statements.h"
#include "remote/shell/variables.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {

namespace {

// The word as a shell reads it back to what the line makes of it: plain
// text and a pattern the shell expands (`pattern`) bare, text with a '$'
// in double quotes, so that its expansions stay; any other single-quoted.
std::string written_back(std::string_view word, bool pattern) {
  const auto plain = [&](char c) {
    return is_name_char(c) || std::string_view("/._-~+,:@%=").contains(c) ||
           (pattern && std::string_view("*?[]!^").contains(c));
  };
  if (!word.empty() && std::ranges::all_of(word, plain)) return std::string(word);
  if (!word.contains('$')) return as_word(word);
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The text names a positional parameter: "$@", "$*", "$1" … "$9", or
// "${…}" of one, or bash's copy of them.
bool names_positional(std::string_view text) {
  if (text.contains("BASH_ARGV")) return true;
  for (size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
    size_t next = at + 1;
    const bool brace = next < text.size() && text[next] == '{';
    if (brace) ++next;
    // Within braces a number may begin with zeros ("${01}").
    if (next < text.size() &&
        std::string_view(brace ? "@*0123456789" : "@*123456789").contains(text[next]))
      return true;
  }
  return false;
}

// No list (the words as they stand), then each list made so far.
std::vector<const std::vector<std::string>*> lists_before(
    const std::set<std::vector<std::string>>& lists) {
  std::vector<const std::vector<std::string>*> out{nullptr};
  for (const std::vector<std::string>& list : lists) out.push_back(&list);
  return out;
}

// The line may make "set" other than the shell's own or run code it does
// not show in its order: a function of that name ("set() {…}", which reads
// as a bare "set"), an alias, a builtin turned off, a trap run later, a
// shell option that makes a set fail (failglob), text read from a file or
// made at run time, a callback mapfile runs, a command word made at run
// time, or a here-document, whose text expands when its command runs,
// before a set later on its line. eval's text read in place is the line's
// own.
bool may_redefine_set(std::string_view text, const ParsedCommand& parsed) {
  for (size_t at = text.find("<<"); at != std::string_view::npos; at = text.find("<<", at + 2))
    if (at + 2 >= text.size() || text[at + 2] != '<') return true;
  return std::ranges::any_of(parsed.commands, [](const SimpleCommand& c) {
    return (c.program == "eval" && !c.read_in_place) ||
           is_listed_word(c.program, {"enable", "alias", "trap", "shopt", "source", ".", "mapfile",
                                      "readarray"}) ||
           c.program.find_first_of("$`") != std::string::npos ||
           (c.program == "set" && c.args.empty()) ||
           (c.program == "function" && !c.args.empty() && c.args[0].starts_with("set"));
  });
}

// The "set" at `at` gives the parameters its words for every command
// after it: it stands at the top of its script, neither in a pipeline nor
// in the background, not after "&&" or "||", run by the shell itself with
// no redirection, its
// words after a plain "--" (or with no option at all), so it cannot fail
// on an option it does not know.
bool replaces_parameters(const ParsedCommand& parsed, size_t at, size_t first) {
  const SimpleCommand& c = parsed.commands[at];
  if (!c.place.placed || !c.place.scopes.empty() || c.wrapped || c.redirected ||
      is_listed_word(c.place.after, {"|", "&&", "||"}))
    return false;
  if (first == 1) {
    if (!is_listed_word(c.args[0], {"--", "-"}) || !arg_is_literal(c, 0)) return false;
  } else if (first != 0 ||
             (!c.args.empty() && (!arg_is_literal(c, 0) || c.args[0].starts_with('-') ||
                                  c.args[0].starts_with('+')))) {
    return false;
  }
  // The next command of the script, past those of its substitutions.
  for (size_t k = at + 1; k < parsed.commands.size(); ++k) {
    const CommandPlace& place = parsed.commands[k].place;
    if (!place.scopes.empty() && place.scopes[0].kind == CommandPlace::Kind::kScript) continue;
    return !is_listed_word(place.after, {"|", "&"});
  }
  return true;
}

// The parameters ("$1", "${2}", "$@", "$*") the text uses whole and
// unquoted somewhere: there the shell splits the word each holds.
std::set<std::string> unquoted_parameters(std::string_view text) {
  std::set<std::string> out;
  const std::shared_ptr<const SplitText> split = split_kept(text);
  for (const Statement& statement : split->statements)
    for (const std::string& stage : statement)
      for (const ShellWord& w : shell_words(stage))
        if (w.splits && positional_of(w.text) && !w.text.contains(':')) out.insert(w.text);
  return out;
}

// A word written back (written_back, as_word) as the fields it splits into
// at its blanks, each still quoted as it was; those left empty go.
std::vector<std::string> written_fields(std::string_view written) {
  std::vector<std::string> out;
  std::string field;
  char quote = 0;
  const auto end_field = [&] {
    if (quote) field += quote;
    if (!field.empty() && field != "''" && field != "\"\"") out.push_back(std::move(field));
    field.clear();
    if (quote) field += quote;
  };
  for (size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (quote != '\'' && c == '\\' && i + 1 < written.size()) {
      field += c;
      field += written[++i];
    } else if (std::string_view(" \t\n").contains(c)) {
      end_field();
    } else {
      if (c == quote)
        quote = 0;
      else if (!quote && (c == '\'' || c == '"'))
        quote = c;
      field += c;
    }
  }
  quote = 0;
  end_field();
  return out;
}

// A word that holds all of them, or a cut of them, joined to other text
// ("\"$@\"/", "x${@:2}"): the text before them and the text after.
struct Joined {
  std::string_view before;
  std::string_view after;
  // The cut of them ("${@:2:1}"), empty for all of them.
  std::string_view cut;
};

// A literal whole number, maybe signed, maybe with blanks around it.
std::optional<long> literal_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  constexpr size_t kLongest = 9;
  if (text.empty() || text.size() > kLongest ||
      !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  long n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return negative ? -n : n;
}

// The cut ("${@:2}", "${@: -1}", "${@:1:0}") of `count` words may give
// none of them: an offset past the last or a length of 0, or one that is
// not a plain number.
bool cut_may_be_empty(std::string_view cut, size_t count) {
  if (cut.empty()) return count == 0;
  const std::string_view inner = cut.substr(4, cut.size() - 5);
  const size_t colon = inner.find(':');
  const std::optional<long> offset = literal_number(inner.substr(0, colon));
  const std::optional<long> length = colon == std::string_view::npos
                                         ? std::optional<long>(1)
                                         : literal_number(inner.substr(colon + 1));
  if (!offset || !length || *length <= 0) return true;
  const long n = static_cast<long>(count);
  // "$0" stands before the first.
  const long first = *offset < 0 ? n + 1 + *offset : *offset;
  return first < 0 || first > n;
}

std::optional<Joined> joined_parameters(std::string_view word) {
  for (size_t at = word.find('$'); at != std::string_view::npos; at = word.find('$', at + 1)) {
    const std::string_view from = word.substr(at);
    if (!from.starts_with("$@") && !from.starts_with("${@")) continue;
    const std::optional<size_t> end = expansion_end(word, at);
    if (!end) continue;
    return Joined{word.substr(0, at), word.substr(*end),
                  from.starts_with("${@:") ? from.substr(0, *end - at) : std::string_view()};
  }
  return std::nullopt;
}

bool is_pattern(const SimpleCommand& c, size_t k) {
  return std::ranges::any_of(arg_pieces(c, k), [](const WordPieces& form) {
    return has_piece(form, PieceKind::kPattern);
  });
}

}  // namespace

std::optional<int> positional_of(std::string_view word) {
  // A cut of them ("${@:2}", "${*: -1}") may be any of them: all in turn.
  if ((word.starts_with("${@") || word.starts_with("${*")) && expansion_end(word, 0) == word.size())
    return 0;
  // bash keeps a copy of them, last first.
  if (word == "$BASH_ARGV" || (word.starts_with("${BASH_ARGV") && word.ends_with('}') &&
                               (word.size() == 12 || !is_name_char(word[11]))))
    return 0;
  const std::optional<std::string> name = whole_variable(word);
  if (!name) return std::nullopt;
  if (*name == "@" || *name == "*") return 0;
  // "$0" is the script's name, no parameter of the list.
  const std::optional<size_t> n = parameter_number(*name);
  constexpr size_t kFarthest = std::numeric_limits<int>::max();
  if (!n || *n == 0 || *n > kFarthest) return std::nullopt;
  return static_cast<int>(*n);
}

std::string as_word(std::string_view word) {
  if (!word.starts_with('~')) return single_quoted(word);
  const size_t slash = std::min(word.find('/'), word.size());
  return std::string(word.substr(0, slash)) +
         (slash < word.size() ? single_quoted(word.substr(slash)) : "");
}

ArgumentLines parameters_as_arguments(std::string_view text, const std::vector<std::string>& given,
                                      bool sets_replace) {
  constexpr size_t kMostLists = 64;
  if (!names_positional(text)) return {};
  const std::shared_ptr<const ParsedCommand> kept = parse_sh_kept(text);
  const ParsedCommand& parsed = *kept;
  // Where a shift may run, "$3" may be the third word or any after it;
  // where a "set" may make a word several, or none, any word of the list.
  // How many words the shifts may take off: each one's count, any number
  // where one may run again in a loop or its count is made as it runs.
  constexpr size_t kAny = std::numeric_limits<size_t>::max();
  bool resized = false;
  size_t shifted = 0;
  for (const SimpleCommand& c : parsed.commands) {
    if (!may_move_parameters(c)) continue;
    if (c.program == "set") {
      resized = true;
      continue;
    }
    const std::optional<long> count = c.program != "shift" ? std::nullopt
                                      : c.args.empty()     ? std::optional<long>(1)
                                      : c.args.size() == 1 ? literal_number(c.args[0])
                                                           : std::nullopt;
    shifted = !count || *count < 0 || shifted > kAny - static_cast<size_t>(*count)
                  ? kAny
                  : shifted + static_cast<size_t>(*count);
  }
  if (shifted > 0 && std::ranges::any_of(std::array{"for", "while", "until", "select"},
                                         [&](const char* loop) { return text.contains(loop); }))
    shifted = kAny;
  const bool shifts = shifted > 0;
  // The fewest words a list of `count` may hold once shifted.
  const auto fewest = [&](size_t count) { return shifted >= count ? 0 : count - shifted; };
  // Each list of words the parameters may hold, written back: a "set --"
  // sets them for the commands after it.
  std::set<std::vector<std::string>> lists;
  if (given.size() > 1) {
    std::vector<std::string> list;
    for (size_t k = 1; k < given.size(); ++k) list.push_back(as_word(given[k]));
    lists.insert(std::move(list));
  }
  // Past kMostLists lists or a budget for the words of the lists and lines
  // made, the lists are merged into one of every word they hold, and each
  // parameter may be any of them; past a second budget for that, the line
  // may give any command any words.
  size_t budget = 8 * text.size() + 4096;
  size_t spent = 0;
  bool merged = false;
  std::vector<std::string> every;
  std::set<std::string> in_every;
  const auto add_to_every = [&](const std::vector<std::string>& words) {
    for (const std::string& word : words)
      if (in_every.insert(word).second) every.push_back(word);
  };
  const auto merge = [&] {
    if (merged) return;
    merged = true;
    for (const std::vector<std::string>& list : lists) add_to_every(list);
    lists.clear();
    spent = 0;
    budget = 32 * text.size() + 128 * 1024;
  };
  // The command's words from `from` on with the parameters of `list` in
  // their place (none past its end; every word of it for each, once
  // merged), or, without a list, as they stand; nothing once the budget is
  // spent.
  // Where a parameter stands unquoted, the word it holds splits.
  const std::set<std::string> unquoted = unquoted_parameters(text);
  std::shared_ptr<const AssignedValues> assigned;
  const auto spelled =
      [&](const SimpleCommand& c, size_t from,
          const std::vector<std::string>* list) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> out;
    bool splits = false;
    const auto add = [&](std::string word) {
      // A variable handed on quoted ("f \"$v\"") splits here into the
      // words of each value the text gives it.
      const std::optional<NamedWord> named = splits ? named_word(word) : std::nullopt;
      if (named && named->quoted && !named->element) {
        if (!assigned) assigned = kept_line_assignments(text, true);
        if (const auto values = assigned->find(named->name); values != assigned->end())
          for (const std::string& value : values->second)
            for (const std::string& field : value_fields(value, false)) {
              spent += field.size() + 1;
              out.push_back(as_word(field));
            }
      }
      if (splits && word.find_first_of(" \t\n") != std::string::npos) {
        for (std::string& field : written_fields(word)) {
          spent += field.size() + 1;
          out.push_back(std::move(field));
        }
        return spent <= budget;
      }
      spent += word.size() + 1;
      out.push_back(std::move(word));
      return spent <= budget;
    };
    for (size_t k = from; k < c.args.size(); ++k) {
      const std::optional<int> p = list ? positional_of(c.args[k]) : std::nullopt;
      splits = p && unquoted.contains(c.args[k]);
      const std::optional<Joined> joined = list && !p ? joined_parameters(c.args[k]) : std::nullopt;
      bool within = true;
      if (joined && !merged) {
        // The text before them joins the first, the text after the last;
        // where a cut may give none, each stands alone too.
        const std::string before = written_back(joined->before, false);
        const std::string after = written_back(joined->after, false);
        const std::string_view inner_before =
            joined->before.empty() ? "" : std::string_view(before);
        const std::string_view inner_after = joined->after.empty() ? "" : std::string_view(after);
        for (size_t w = 0; w < list->size() && within; ++w)
          within = add((w == 0 ? std::string(inner_before) : "") + (*list)[w] +
                       (w + 1 == list->size() ? std::string(inner_after) : ""));
        // A cut may end or begin at any of them.
        for (size_t w = 0; !joined->cut.empty() && w < list->size() && within; ++w)
          within = add(std::string(inner_before) + (*list)[w] + std::string(inner_after));
        if ((resized || cut_may_be_empty(joined->cut, fewest(list->size()))) && within &&
            !(joined->before.empty() && joined->after.empty()))
          within = add(std::string(inner_before) + std::string(inner_after));
      } else if (p == 0 || (p && merged))
        for (size_t w = 0; w < list->size() && within; ++w) within = add((*list)[w]);
      else if (p && (shifts || resized))
        for (size_t w = resized ? 0 : static_cast<size_t>(*p) - 1; w < list->size() && within; ++w)
          within = add((*list)[w]);
      else if (p && static_cast<size_t>(*p) <= list->size())
        within = add((*list)[static_cast<size_t>(*p) - 1]);
      else if (!p)
        within = add(written_back(c.args[k], is_pattern(c, k)));
      if (!within) return std::nullopt;
    }
    return out;
  };
  const auto line_of = [](const SimpleCommand& c, const std::vector<std::string>& words) {
    std::string line = written_back(c.program, false);
    for (const std::string& word : words) line += " " + word;
    return line;
  };
  ArgumentLines out;
  std::set<std::string> lines;
  // Merged, each command once with its own words, every word the lists
  // come to in each parameter's place (read at the end, when all are
  // known): a word of its own (`text`), or the parameters with the text a
  // word joins to them (`before`, `after`), which may also stand alone.
  struct Slot {
    bool parameters = false;
    std::string text;
    std::string before;
    std::string after;
    auto operator<=>(const Slot&) const = default;
  };
  std::set<std::pair<std::string, std::vector<Slot>>> pending;
  const bool set_is_builtin = sets_replace && !may_redefine_set(text, parsed);
  for (size_t at = 0; at < parsed.commands.size(); ++at) {
    const SimpleCommand& c = parsed.commands[at];
    if (c.program == "set") {
      const std::optional<Filling> filling = filling_of(c);
      if (!filling) continue;
      const size_t first = c.args.size() - filling->words.size();
      // "set -- -rf \"$1\"" takes the words each list before it holds.
      std::vector<std::vector<std::string>> made;
      if (!merged) {
        bool over = false;
        for (const std::vector<std::string>* from : lists_before(lists)) {
          std::optional<std::vector<std::string>> list = spelled(c, first, from);
          if (!list) {
            over = true;
            break;
          }
          made.push_back(std::move(*list));
        }
        // One that always runs leaves only the lists it makes.
        if (!over && set_is_builtin && replaces_parameters(parsed, at, first)) lists.clear();
        for (std::vector<std::string>& list : made) lists.insert(std::move(list));
        if (!over && lists.size() <= kMostLists) continue;
        merge();
      }
      // Merged, a parameter's words are already among them: only the
      // others are new.
      for (size_t k = first; k < c.args.size(); ++k)
        if (!positional_of(c.args[k])) add_to_every({written_back(c.args[k], is_pattern(c, k))});
      continue;
    }
    // eval's text read in place takes them in its own commands.
    if (positional_of(c.program) || c.read_in_place ||
        std::ranges::none_of(c.args, [](const std::string& a) {
          return positional_of(a).has_value() || joined_parameters(a).has_value();
        }))
      continue;
    if (!merged) {
      bool over = false;
      for (const std::vector<std::string>& list : lists) {
        const std::optional<std::vector<std::string>> words = spelled(c, 0, &list);
        if (!words) {
          over = true;
          break;
        }
        lines.insert(line_of(c, *words));
      }
      if (!over) continue;
      merge();
    }
    std::vector<Slot> words;
    size_t size = 0;
    for (size_t k = 0; k < c.args.size(); ++k) {
      Slot slot;
      if (positional_of(c.args[k])) {
        slot.parameters = true;
      } else if (const std::optional<Joined> joined = joined_parameters(c.args[k])) {
        slot.parameters = true;
        if (!joined->before.empty()) slot.before = written_back(joined->before, false);
        if (!joined->after.empty()) slot.after = written_back(joined->after, false);
      } else {
        slot.text = written_back(c.args[k], is_pattern(c, k));
      }
      size += slot.text.size() + slot.before.size() + slot.after.size() + 1;
      words.push_back(std::move(slot));
    }
    if (pending.emplace(c.program, std::move(words)).second) spent += size;
    if (spent > budget) {
      out.everything = true;
      return out;
    }
  }
  size_t every_size = 0;
  for (const std::string& word : every) every_size += word.size() + 1;
  for (const auto& [program, words] : pending) {
    std::string line = written_back(program, false);
    for (const Slot& word : words) {
      if (!word.parameters) {
        line += " " + word.text;
        continue;
      }
      const size_t joined = word.before.size() + word.after.size();
      spent += every_size + every.size() * joined + joined + 1;
      if (spent > budget) {
        out.everything = true;
        return out;
      }
      // None of them may be given: the joined text alone.
      if (joined > 0) line += " " + word.before + word.after;
      for (const std::string& each : every) {
        line += " " + word.before + each + word.after;
        if (!unquoted.empty() && each.find_first_of(" \t\n") != std::string::npos)
          for (const std::string& field : written_fields(each)) {
            spent += field.size() + 1;
            line += " " + field;
          }
      }
    }
    if (spent > budget) {
      out.everything = true;
      return out;
    }
    lines.insert(std::move(line));
  }
  out.lines.assign(lines.begin(), lines.end());
  return out;
}

}  // namespace remote::danger
