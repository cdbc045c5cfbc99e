#include "remote/shell/held_writes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <optional>

#include "remote/shell/program_name.h"
#include "remote/shell/reading_budget.h"
#include "remote/shell/statements.h"
#include "remote/shell/variables.h"

namespace remote::danger {
namespace {

// Scopes nested deeper than this, and names past this count, are not
// followed: past them nothing (or no further name) holds.
constexpr size_t kMostScopes = 64;
constexpr size_t kMostNames = 256;
// How many parameters "set -- \"$@\"" may copy in a verdict.
constexpr size_t kMostCopiedParameters = 64 * 1024;

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> set) {
  return std::ranges::find(set, word) != set.end();
}

bool is_name(std::string_view text) {
  return !text.empty() && !std::isdigit(static_cast<unsigned char>(text[0])) &&
         std::ranges::all_of(text, is_name_char);
}

// "NAME=VALUE" or "NAME+=VALUE": where the value begins and whether it is
// appended.
struct Assignment {
  std::string name;
  size_t value_at = 0;
  bool append = false;
};

std::optional<Assignment> assignment_of(std::string_view word) {
  const size_t eq = word.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const bool append = eq > 0 && word[eq - 1] == '+';
  const std::string_view name = word.substr(0, append ? eq - 1 : eq);
  if (!is_name(name)) return std::nullopt;
  return Assignment{std::string(name), eq + 1, append};
}

// The same where the shell reads "NAME+=value" as an append (`appends`);
// /bin/sh runs it as a command of that name.
std::optional<Assignment> assignment_in(std::string_view word, bool appends) {
  std::optional<Assignment> a = assignment_of(word);
  if (a && a->append && !appends) return std::nullopt;
  return a;
}

// A value that, held but not spelled out where it is used, may reach more
// than one folder of its own: a pattern, a "." or ".." piece, or a path
// from the root or a home.
bool wide(std::string_view value) {
  if (value.find_first_of("*?[~") != std::string_view::npos || value.starts_with('/')) return true;
  for (size_t from = 0; from <= value.size();) {
    const size_t slash = std::min(value.find('/', from), value.size());
    if (is_one_of(value.substr(from, slash - from), {".", ".."})) return true;
    from = slash + 1;
  }
  return false;
}

// The names arithmetic in the text may write: every name in it, where it
// assigns or steps anything.
std::vector<std::string> arithmetic_writes(std::string_view text) {
  std::vector<std::string> names;
  const bool writes = std::ranges::any_of(std::string_view("=+-"), [&](char c) {
    return c == '=' ? text.contains('=') : text.contains(std::string(2, c));
  });
  if (!writes) return names;
  for (size_t k = 0; k < text.size();) {
    if (!is_name_char(text[k])) {
      ++k;
      continue;
    }
    size_t end = k;
    while (end < text.size() && is_name_char(text[end])) ++end;
    if (is_name(text.substr(k, end - k))) names.emplace_back(text.substr(k, end - k));
    k = end;
  }
  return names;
}

// "IFS=VALUE" with blanks or nothing: it splits no value that holds.
bool splits_nothing(std::string_view word, const WordForms& pieces) {
  const std::optional<Assignment> a = assignment_of(word);
  return a && a->name == "IFS" && !a->append &&
         word.substr(a->value_at).find_first_not_of(" \t\n") == std::string_view::npos &&
         std::ranges::all_of(pieces.empty() ? WordPieces{} : pieces.front(),
                             [](const WordPiece& p) { return p.kind == PieceKind::kLiteral; });
}

}  // namespace

std::string_view expanded_name(std::string_view piece) {
  if (!piece.starts_with('$')) return {};
  piece.remove_prefix(1);
  if (piece.starts_with('{')) piece.remove_prefix(1);
  size_t end = 0;
  while (end < piece.size() && is_name_char(piece[end])) ++end;
  return piece.substr(0, end);
}

namespace {

// Whether a program given these words (quotes removed) prints a name that
// is neither empty nor blank whenever it succeeds, judged by what the words
// make it print, not only by its name.
bool prints_a_name(const std::string& program, const std::vector<std::string>& words) {
  std::vector<std::string_view> options, operands;
  bool ended = false;
  for (const std::string& w : words) {
    if (!ended && w == "--")
      ended = true;
    else if (!ended && w.size() > 1 && w.starts_with('-'))
      options.emplace_back(w);
    else
      operands.emplace_back(w);
  }
  auto options_among = [&](std::initializer_list<std::string_view> allowed) {
    return std::ranges::all_of(options, [&](std::string_view o) { return is_one_of(o, allowed); });
  };
  auto some_operands_none_empty = [&] {
    return !operands.empty() && std::ranges::none_of(operands, &std::string_view::empty);
  };
  if (program == "mktemp") return true;
  if (is_one_of(program, {"hostname", "whoami"})) return words.empty();
  if (program == "pwd") return operands.empty() && options_among({"-L", "-P"});
  if (program == "dirname") return !operands.empty() && options_among({"-z", "--zero"});
  if (program == "basename")
    return some_operands_none_empty() && options_among({"-a", "--multiple"});
  if (program == "uname")
    return operands.empty() && std::ranges::all_of(options, [](std::string_view o) {
             return o.find_first_not_of("asnrvmpio", 1) == std::string_view::npos;
           });
  if (program == "realpath") {
    // Every folder but the last must exist unless missing ones are allowed.
    const bool missing = std::ranges::any_of(options, [](std::string_view o) {
      return is_one_of(o, {"-m", "--canonicalize-missing"});
    });
    return some_operands_none_empty() &&
           options_among({"-m", "--canonicalize-missing", "-s", "--strip", "--no-symlinks", "-L",
                          "--logical", "-P", "--physical", "-q", "--quiet"}) &&
           (missing || std::ranges::all_of(operands, [](std::string_view o) {
              while (o.size() > 1 && o.ends_with('/')) o.remove_suffix(1);
              return o.find('/') == std::string_view::npos || o == "/";
            }));
  }
  if (program == "date") {
    // A format prints its text: empty, blank or broken by a line break or
    // tab it may split to nothing.
    if (operands.size() > 1) return false;
    if (operands.size() == 1) {
      const std::string_view format = operands[0].substr(operands[0].starts_with('+') ? 1 : 0);
      if (!operands[0].starts_with('+') || format.empty() ||
          format.find_first_of(" \t\n") != std::string_view::npos || format.contains("%n") ||
          format.contains("%t"))
        return false;
      // Something it prints whatever the locale: a character of its own or
      // a number ("%p" is empty in many locales).
      bool printed = false;
      for (size_t k = 0; k < format.size() && !printed; ++k) {
        if (format[k] != '%') {
          printed = true;
          continue;
        }
        while (k + 1 < format.size() && std::string_view("-_0^#").contains(format[k + 1])) ++k;
        printed = k + 1 < format.size() &&
                  std::string_view("%YmdHMSFTsjyeklIuwUVWGgCDRNz").contains(format[k + 1]);
        ++k;
      }
      if (!printed) return false;
    }
    return std::ranges::all_of(options, [](std::string_view o) {
      return is_one_of(o, {"-u", "--utc", "--universal", "-R", "--rfc-email"}) ||
             o.starts_with("-I") || o.starts_with("--iso-8601") || o.starts_with("--rfc-3339=");
    });
  }
  return false;
}

}  // namespace

std::optional<std::string_view> substitution_text(std::string_view piece) {
  if (piece.starts_with("$((") || piece.size() < 2) return std::nullopt;
  if (piece.starts_with("$(") && piece.ends_with(')')) return piece.substr(2, piece.size() - 3);
  if (piece.starts_with('`') && piece.ends_with('`')) return piece.substr(1, piece.size() - 2);
  return std::nullopt;
}

namespace {

// The words of a plain command, quotes removed: nothing where it holds an
// operator, an expansion, a redirection or an escape (with no '$' or '`'
// in them, quotes only join text), or a quote left open.
std::optional<std::vector<std::string>> plain_words(std::string_view script) {
  if (script.find_first_of(";&|\n`$<>\\") != std::string_view::npos) return std::nullopt;
  std::vector<std::string> words;
  std::optional<std::string> word;
  char quote = 0;
  for (char c : script) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        *word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      if (!word) word.emplace();
    } else if (c == ' ' || c == '\t') {
      if (word) words.push_back(std::move(*std::exchange(word, std::nullopt)));
    } else {
      if (!word) word.emplace();
      *word += c;
    }
  }
  if (quote) return std::nullopt;
  if (word) words.push_back(std::move(*word));
  return words;
}

thread_local int t_read_at_best = 0;

// Whether the stage sends its output elsewhere: an unquoted redirection of
// descriptor 1 (">x", "1>>x", "&>x", ">&2", ">&-") to anything but its
// output again (">&1", "/dev/stdout", a target made as it runs), outside
// any substitution or group inside it.
bool output_sent_elsewhere(std::string_view stage) {
  char quote = 0;
  int depth = 0;
  bool joined = false;
  for (size_t i = 0; i < stage.size(); ++i) {
    const char c = stage[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0;
      continue;
    }
    if (c == '\\') {
      ++i;
      continue;
    }
    if (quote == '"') {
      if (c == '"') quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      depth = std::max(0, depth - 1);
    } else if (c == '>' && depth == 0 && (i + 1 >= stage.size() || stage[i + 1] != '(')) {
      // The descriptor written before it: none is 1, "&" both.
      size_t digits = i;
      while (digits > 0 && stage[digits - 1] >= '0' && stage[digits - 1] <= '9') --digits;
      const std::string_view fd = stage.substr(digits, i - digits);
      const bool joined_before = digits > 0 && stage[digits - 1] != ' ' &&
                                 stage[digits - 1] != '\t' && stage[digits - 1] != '&';
      const bool output = fd.empty() || (fd == "1" && !joined_before);
      size_t at = i + 1;
      if (at < stage.size() && (stage[at] == '>' || stage[at] == '|')) ++at;
      const bool dup = at < stage.size() && stage[at] == '&';
      if (dup) ++at;
      while (at < stage.size() && (stage[at] == ' ' || stage[at] == '\t')) ++at;
      size_t end = at;
      while (end < stage.size() && stage[end] != ' ' && stage[end] != '\t' && stage[end] != ';' &&
             stage[end] != '&' && stage[end] != '|' && stage[end] != ')' && stage[end] != '<' &&
             stage[end] != '>')
        ++end;
      std::string target(stage.substr(at, end - at));
      std::erase_if(target, [](char t) { return t == '\'' || t == '"'; });
      // Another descriptor joined to the output before it is sent away
      // ("2>&1 >/dev/null") still writes there.
      if (!output) {
        // To the output, or to a descriptor made as it runs ("&-" closes).
        joined = joined ||
                 (dup &&
                  (target == "1" ||
                   (target != "-" && target.find_first_not_of("0123456789") != std::string::npos)));
        continue;
      }
      if (target.empty() || target.find_first_of("$`\\*?[{~") != std::string::npos) continue;
      if (dup ? target == "1" : is_one_of(target, {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}))
        continue;
      return !joined;
    }
  }
  return false;
}

// What one stage prints, as far as its words tell: nothing, where it sends
// its output elsewhere or is a command that surely prints no more than
// blanks (true, false, ":", exit, return, wait, shift, unset, read, test,
// "[[", let, unalias, assignments alone, a declaration of names, set, umask,
// ulimit, shopt or trap given what to set, aliases given their text, "hash
// -r", a cd to the home or a path from the root, "date +" with blanks
// alone, basename of empty words, dirname of none, echo or printf of
// nothing; behind command or builtin too); what echo and printf write,
// which their words tell; or what is not read. In that order: the least
// known is the last.
enum class Printed { kNothing, kWords, kUnread };

Printed stage_prints(std::string_view stage) {
  if (output_sent_elsewhere(stage)) return Printed::kNothing;
  std::string_view text = stage;
  text.remove_prefix(std::min(text.find_first_not_of(" \t\n"), text.size()));
  if (text.empty()) return Printed::kNothing;
  const size_t first_end = std::min(text.find_first_of(" \t"), text.size());
  std::string first(text.substr(0, first_end));
  std::erase_if(first, [](char c) { return c == '\'' || c == '"'; });
  const std::string program = program_name(first);
  if (text.find_first_of("&|\n`<>(){}") != std::string_view::npos) return Printed::kUnread;
  if (is_one_of(program, {"true", "false", ":", "exit", "return", "wait", "shift", "unset", "read",
                          "test", "[", "[[", "let", "unalias"}))
    return Printed::kNothing;
  const std::optional<std::vector<std::string>> words = plain_words(text);
  const bool echo = is_one_of(program, {"echo", "printf"});
  if (!words || words->empty()) return echo ? Printed::kWords : Printed::kUnread;
  const std::vector<std::string> operands(words->begin() + 1, words->end());
  const auto nothing_if = [](bool nothing) {
    return nothing ? Printed::kNothing : Printed::kUnread;
  };
  // The builtin a wrapper runs ("command true"; "command -v" prints).
  if (is_one_of(program, {"command", "builtin"}) && !operands.empty() &&
      !operands[0].starts_with('-'))
    return stage_prints(text.substr(first_end));
  if (std::ranges::all_of(*words,
                          [](const std::string& w) { return assignment_of(w).has_value(); }))
    return Printed::kNothing;
  const auto given = [&](auto&& is) { return std::ranges::any_of(operands, is); };
  const auto plain = [](const std::string& w) {
    return !w.starts_with('-') && !w.starts_with('+');
  };
  // Alone, or asked to ("set -o", "umask -S", "trap -p"), they list.
  if (program == "set")
    return nothing_if(!operands.empty() && !is_one_of(operands.back(), {"-o", "+o"}));
  if (program == "umask")
    return nothing_if(given(plain) && !given([](const std::string& w) { return w == "-S"; }));
  if (program == "ulimit")
    return nothing_if(!operands.empty() &&
                      (operands.back() == "unlimited" ||
                       operands.back().find_first_not_of("0123456789") == std::string::npos));
  if (program == "shopt")
    return nothing_if(operands.size() >= 2 && is_one_of(operands[0], {"-s", "-u"}));
  if (program == "trap")
    return nothing_if(operands.size() >= 2 && !given([](const std::string& w) {
                        return is_one_of(w, {"-p", "-l"});
                      }));
  if (program == "alias")
    return nothing_if(!operands.empty() && std::ranges::all_of(operands, [](const std::string& w) {
      return w.find('=') != std::string::npos;
    }));
  if (program == "hash") return nothing_if(operands.size() == 1 && operands[0] == "-r");
  if (program == "echo")
    return std::ranges::all_of(operands,
                               [](const std::string& w) {
                                 return w.empty() || is_one_of(w, {"-n", "-e", "-E", "-ne", "-en"});
                               })
               ? Printed::kNothing
               : Printed::kWords;
  if (program == "printf")
    return operands.size() == 1 && operands[0].empty() ? Printed::kNothing : Printed::kWords;
  // A declaration of names ("export X=1"); alone, or with -p, it lists them.
  if (is_one_of(program, {"export", "readonly", "local", "declare", "typeset"}))
    return nothing_if(
        std::ranges::any_of(operands, [](const std::string& w) { return !w.starts_with('-'); }) &&
        std::ranges::none_of(operands, [](const std::string& w) {
          return w.starts_with('-') && (w.contains('p') || w.contains('f') || w.contains('F'));
        }));
  if (program == "cd") {
    std::vector<std::string> places;
    for (size_t k = 0; k < operands.size(); ++k)
      if (!is_one_of(operands[k], {"-L", "-P", "--"}) || (k > 0 && operands[k - 1] == "--"))
        places.push_back(operands[k]);
    return nothing_if(places.empty() || (places.size() == 1 && places[0].starts_with('/')));
  }
  if (program == "date")
    return nothing_if(operands.size() == 1 && operands[0].starts_with('+') &&
                      operands[0].find_first_not_of(" \t", 1) == std::string::npos);
  if (program == "basename")
    return nothing_if(
        std::ranges::all_of(operands, [](const std::string& w) { return w.empty(); }));
  if (program == "dirname") return nothing_if(operands.empty());
  return Printed::kUnread;
}

// What a substitution's script prints: what the last stage of each of its
// statements prints (a pipe writes what its last stage does), the least
// known of them.
Printed script_prints(std::string_view script) {
  Printed out = Printed::kNothing;
  for (const Statement& statement : split_statements(script))
    out = std::max(out, stage_prints(statement.back()));
  return out;
}

}  // namespace

bool prints_nothing(std::string_view script) {
  return script_prints(script) == Printed::kNothing;
}

bool always_prints(std::string_view script) {
  std::optional<std::vector<std::string>> words = plain_words(script);
  if (!words || words->empty()) return false;
  const std::string program = program_name(words->front());
  words->erase(words->begin());
  return prints_a_name(program, *words);
}

ReadAtBest::ReadAtBest() {
  ++t_read_at_best;
}

ReadAtBest::~ReadAtBest() {
  --t_read_at_best;
}

bool read_at_best() {
  return t_read_at_best > 0;
}

bool HeldWrites::holds(std::string_view name) const {
  return !lost_all_ && held_.contains(name);
}

bool HeldWrites::holds_piece(std::string_view text) const {
  if (expansion_end(text, 0) != std::optional<size_t>(text.size())) return false;
  const std::string_view name = expanded_name(text);
  // A positional parameter holds where "set --" or the script's caller
  // gives it a word that is not empty, or in a function's body.
  const bool positional =
      !name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
  if (positional ? !parameter_holds(name) : !is_name(name) || !holds(name)) return false;
  // The value whole, with a default, or with a plain suffix cut ("${X%/}"):
  // a cut from the front, a substring or an element may leave nothing.
  if (!text.starts_with("${")) return true;
  const std::string_view op = text.substr(2 + name.size(), text.size() - 3 - name.size());
  if (op.empty() || op.starts_with(":-") || op.starts_with(":=") || op.starts_with('-') ||
      op.starts_with('='))
    return true;
  // A cut of a value the script spells out keeps a character when the
  // pattern cannot match it whole: one cut from the end keeps the first
  // character unless the pattern begins with it, one from the front the last.
  const auto value = values_.find(name);
  if (value == values_.end() || value->second.empty() || wide(value->second)) return false;
  const bool from_end = op.starts_with('%');
  if (!from_end && !op.starts_with('#')) return false;
  std::string_view pattern = op.substr(1);
  if (pattern.starts_with(op[0])) pattern.remove_prefix(1);
  if (pattern.empty()) return true;
  const char edge = from_end ? pattern.front() : pattern.back();
  if (std::string_view("*?[]$`\\'\"{}()@+!").contains(edge)) return false;
  return edge != (from_end ? value->second.front() : value->second.back());
}

void HeldWrites::filled_in() {
  filled_in_ = true;
}

bool HeldWrites::spelled(std::string_view name) const {
  // Names the shell itself keeps give what it keeps, not what is written
  // ("LINENO=9" is the line's number, "PWD" a cd's folder).
  if (is_one_of(name, {"BASHPID", "BASH_ARGV0", "BASH_COMMAND", "BASH_SUBSHELL", "EPOCHREALTIME",
                       "EPOCHSECONDS", "EUID", "HISTCMD", "LINENO", "OLDPWD", "OPTIND", "PPID",
                       "PWD", "RANDOM", "SECONDS", "SRANDOM", "UID"}))
    return false;
  return !filled_in_ && holds(name) && values_.contains(name);
}

bool HeldWrites::given_parameter_holds(std::string_view name) const {
  if (lost_all_ || !positional_ || name.empty() ||
      !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }) || name == "0")
    return false;
  size_t n = 0;
  std::from_chars(name.data(), name.data() + std::min<size_t>(name.size(), 4), n);
  const std::vector<std::string>& words = positional_->words;
  return n > 0 && n <= words.size() && !words[n - 1].empty() && !wide(words[n - 1]);
}

// The text of a form with each piece that may be empty emptied: a
// variable that holds, whole (a cut of it may be empty: "${X#build}"), and
// a substitution that always prints are kept.
std::string HeldWrites::left_of(const WordPieces& form, bool printing) const {
  std::string text;
  for (const WordPiece& p : form) {
    const std::string_view name = expanded_name(p.text);
    const bool whole = p.text.size() == name.size() + (p.text.starts_with("${") ? 3 : 1);
    const std::optional<std::string_view> script = substitution_text(p.text);
    const bool kept = !may_be_any_text(p) || (whole && holds_piece(p.text)) ||
                      (whole && parameter_holds(name)) ||
                      (printing && (p.text.starts_with("$(") || p.text.starts_with('`')) &&
                       p.text.find('$', 1) == std::string::npos) ||
                      (script && read_at_best() && script_prints(*script) == Printed::kUnread);
    text += kept ? p.text : emptied_text(p.text);
  }
  return text;
}

// A word of a loop's list may be the empty word: one the shell keeps where
// its expansions are empty (`quoted`) and all of them may be, or "$@" and
// "$*" where a parameter may be empty. An unquoted one that expands to
// nothing is no word (IFS set otherwise holds nothing).
bool HeldWrites::may_be_empty_word(const std::string& word, const WordForms& pieces, bool printing,
                                   bool quoted) const {
  if (pieces.empty()) return word.empty();
  if (!quoted) return false;
  // The first form is the word as written; those after it, emptied.
  const WordPieces& written = pieces.front();
  if (written.size() == 1 && is_one_of(written[0].text, {"$@", "${@}", "$*", "${*}"}))
    return parameters_may_be_empty();
  return std::ranges::any_of(
      pieces, [&](const WordPieces& form) { return left_of(form, printing).empty(); });
}

// Some positional parameter may be empty: none a "set --" or the script's
// caller spells out, or one that is empty or wide; in a function's body
// they are each call's, read spelled out.
bool HeldWrites::parameters_may_be_empty() const {
  if (lost_all_) return true;
  if (positional_)
    return positional_->words.empty() || std::ranges::any_of(positional_->words, wide);
  return std::ranges::none_of(scopes_, [](const Open& o) { return o.scope == Scope::kFunction; });
}

bool HeldWrites::parameter_holds(std::string_view name) const {
  // In a function's body the parameters are those of each call, which is
  // read spelled out with its words where it stands.
  if (!lost_all_ && !positional_ && !name.empty() && name != "0" &&
      std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }) && in_function())
    return true;
  return given_parameter_holds(name);
}

void HeldWrites::add(const std::string& name, std::optional<std::string> value) {
  // IFS given a value splits every value used unquoted from here on.
  if (name == "IFS") return lose_all();
  // A write to a read-only name fails: it keeps what it had.
  if (read_only_.contains(name)) return;
  rewrite(name);
  blank_.erase(name);
  // Only a name that holds keeps its value: as many as hold.
  values_.erase(name);
  if (lost_all_ || never_.contains(name)) return;
  if (!held_.contains(name)) {
    if (held_.size() >= kMostNames) return;
    held_.insert(name);
    changes_.emplace_back(name, true);
  }
  if (value) values_[name] = *value;
}

void HeldWrites::rewrite(const std::string& name) {
  // Each loop around it gives it this value before the commands of its
  // body that come first, on the next round.
  for (auto open = scopes_.rbegin(); open != scopes_.rend(); ++open) {
    if (open->scope == Scope::kSubshell || open->scope == Scope::kFunction) break;
    if (open->loop) open->rewrites.insert(name);
  }
}

void HeldWrites::lose(const std::string& name) {
  if (name == "IFS") return lose_all();
  // Each loop around it runs the write again before the commands of its
  // body that come first; a subshell's or a function's body keeps it.
  for (auto open = scopes_.rbegin(); open != scopes_.rend(); ++open) {
    if (open->scope == Scope::kSubshell || open->scope == Scope::kFunction) break;
    if (open->loop) open->losses.insert(name);
  }
  blank_.erase(name);
  values_.erase(name);
  if (held_.erase(name) > 0) changes_.emplace_back(name, false);
}

void HeldWrites::open(Scope scope) {
  if (scopes_.size() >= kMostScopes) {
    lost_all_ = true;
    return;
  }
  scopes_.push_back({scope, changes_.size()});
  scopes_.back().positional = positional_;
  scopes_.back().read_only = read_only_;
  scopes_.back().body = std::exchange(function_next_, false) && scope != Scope::kFunction;
  // A body's parameters are those of each call.
  if (scope == Scope::kFunction) positional_.reset();
}

void HeldWrites::undo_to(size_t mark, bool losses_stay) {
  if (!losses_stay) {
    for (size_t k = changes_.size(); k > mark; --k) {
      const auto& [name, added] = changes_[k - 1];
      if (added) {
        held_.erase(name);
        values_.erase(name);
      } else {
        held_.insert(name);
      }
    }
    changes_.resize(mark);
    return;
  }
  // A name whose first change in the scope is a loss held before it: that
  // loss stays, for a scope further out to undo.
  std::set<std::string_view> seen;
  std::vector<std::pair<std::string, bool>> losses;
  for (size_t k = mark; k < changes_.size(); ++k) {
    const auto& [name, added] = changes_[k];
    if (seen.insert(name).second && !added) losses.push_back(changes_[k]);
  }
  for (size_t k = mark; k < changes_.size(); ++k)
    if (changes_[k].second) {
      held_.erase(changes_[k].first);
      values_.erase(changes_[k].first);
    }
  changes_.resize(mark);
  changes_.insert(changes_.end(), losses.begin(), losses.end());
}

void HeldWrites::end_branch() {
  Open& top = scopes_.back();
  std::set<std::string> added;
  for (size_t k = top.mark; k < changes_.size(); ++k)
    if (changes_[k].second && held_.contains(changes_[k].first)) added.insert(changes_[k].first);
  if (!top.every) {
    top.every = std::move(added);
    return;
  }
  std::erase_if(*top.every, [&](const std::string& name) { return !added.contains(name); });
}

void HeldWrites::close(bool group_only) {
  if (scopes_.empty()) return;
  const Open top = scopes_.back();
  if (group_only && top.scope != Scope::kGroup && top.scope != Scope::kFunction) return;
  scopes_.pop_back();
  // Parameters set in a branch, a loop or a group may not be those past
  // it; a definition leaves them as they were.
  if (top.scope == Scope::kFunction)
    positional_ = top.positional;
  else if (positional_ != top.positional)
    positional_.reset();
  // A subshell's read-only names are its own, and a body's are made each
  // time it is called, not where it is defined.
  if (top.scope == Scope::kSubshell || top.scope == Scope::kFunction) read_only_ = top.read_only;
  switch (top.scope) {
    case Scope::kGroup:
      // How the command it ends is run tells what holds past it.
      closed_groups_.push_back(top);
      return;
    case Scope::kSubshell:
      return undo_to(top.mark, false);
    case Scope::kFunction:
      // The body runs whenever the function is called: what it may empty
      // may be empty from then on.
      for (size_t k = top.mark; k < changes_.size(); ++k)
        if (!changes_[k].second) never_.insert(changes_[k].first);
      return undo_to(top.mark, true);
    case Scope::kBranch:
      if (top.loop) {
        loop_losses_ = top.losses;
        loop_rewrites_ = top.rewrites;
      }
      return undo_to(top.mark, true);
  }
}

size_t HeldWrites::loops() const {
  return static_cast<size_t>(std::ranges::count_if(scopes_, [](const Open& o) { return o.loop; }));
}

void HeldWrites::parenthesis(bool open_paren, bool function) {
  if (lost_all_) return;
  previous_end_ = open_paren ? "(" : ")";
  if (open_paren && function) {
    function_next_ = skip_close_ = true;
    return;
  }
  // A function's body in parentheses runs in a subshell too.
  if (open_paren) return open(Scope::kSubshell);
  if (skip_close_) {
    skip_close_ = false;
    return;
  }
  positional_.reset();
  // A ')' that closes a case pattern closes no scope.
  if (!scopes_.empty() && scopes_.back().scope == Scope::kSubshell) close(false);
}

void HeldWrites::assign(std::string_view word, const WordForms& pieces, bool printing,
                        bool holds_after) {
  const std::optional<Assignment> a = assignment_in(word, appends());
  if (!a) return;
  if (a->name == "IFS" && splits_nothing(word, pieces)) return;
  // The value may be empty where each parameter in it that does not hold
  // is; an array's first element may be. An assignment makes no brace
  // list: its first form is the word as written (those after it are that
  // form emptied).
  auto may_be_empty = [&](std::string_view text) {
    return text.size() <= a->value_at || text[a->value_at] == '(';
  };
  bool empty = pieces.empty() && may_be_empty(word);
  // The value as written, when the script spells it out (an append's is
  // more than its own text).
  std::optional<std::string> value = std::string(word.substr(a->value_at));
  if (a->append) value.reset();
  if (!pieces.empty()) {
    const WordPieces& form = pieces.front();
    if (std::ranges::any_of(form, [](const WordPiece& p) { return p.kind != PieceKind::kLiteral; }))
      value.reset();
    empty = empty || may_be_empty(left_of(form, printing));
  }
  // A value with a blank splits where it is used unquoted, leaving a word
  // of its own ("X=' build'").
  const bool blank =
      std::string_view(word).substr(a->value_at).find_first_of(" \t\n") != std::string_view::npos;
  if (!empty && !blank && holds_after)
    add(a->name, value);
  else if (!a->append || a->name == "IFS")
    lose(a->name);
  // A default passes over a value of blanks alone, which splits to
  // nothing: "[ -n "$X" ]" is true of it. What may be empty is left out.
  std::string spelled = pieces.empty() ? std::string(word) : std::string();
  if (!pieces.empty())
    for (const WordPiece& p : pieces.front())
      if (p.kind != PieceKind::kUnknown) spelled += p.text;
  if (blank && spelled.size() > a->value_at &&
      spelled.find_first_not_of(" \t\n", a->value_at) == std::string::npos)
    blank_.insert(a->name);
}

void HeldWrites::builtin(const std::vector<std::string>& words, size_t at) {
  const std::string& program = words[at];
  auto operands = [&](auto&& each) {
    for (size_t k = at + 1; k < words.size(); ++k)
      if (!words[k].starts_with('-') && !words[k].starts_with('+')) each(words[k], k);
  };
  // A name made as the script runs, or spelled with a brace list or an
  // index, may be any variable.
  auto lose_name = [&](const std::string& name) {
    if (is_name(name))
      lose(name);
    else
      forget();
  };
  if (program == "unset") {
    // "unset -f X" removes a function, not the variable; with -v as well
    // ("-fv", "-f -v") a shell may take either, the last given in dash.
    bool function = false, variable = false;
    for (size_t k = at + 1; k < words.size() && words[k].starts_with('-'); ++k) {
      function = function || words[k].contains('f');
      variable = variable || words[k].contains('v');
    }
    if (function && !variable) return;
    operands([&](const std::string& w, size_t) { lose_name(w); });
  } else if (is_one_of(program, {"read", "mapfile", "readarray", "getopts"})) {
    // Any word may name what it fills in, an option's ("-aX") too, with an
    // empty line's value or none.
    for (size_t k = at + 1; k < words.size(); ++k) {
      const std::string& w = words[k];
      if (w.find_first_of("$`{[") != std::string::npos) return forget();
      // Each run of name characters, and in an option each end of it: the
      // letters may be options before the name ("-raX").
      for (size_t from = 0; from < w.size();) {
        size_t end = from;
        while (end < w.size() && is_name_char(w[end])) ++end;
        for (size_t at = from; at < end && (at == from || w.starts_with('-')); ++at)
          lose(w.substr(at, end - at));
        from = end + 1;
      }
    }
    lose("REPLY");
    lose("MAPFILE");
    // getopts gives OPTARG an option's argument, which may be empty.
    if (program == "getopts") lose("OPTARG");
  } else if (is_one_of(program, {"printf", "wait"})) {
    // "printf -v NAME" and "wait -p NAME" write the name they are given.
    // The option may close a run of others ("wait -np NAME") or take the
    // rest of its word ("-pNAME").
    // Options end at the first word that is none.
    const char option = program == "printf" ? 'v' : 'p';
    for (size_t k = at + 1; k < words.size() && words[k].starts_with('-') && words[k] != "--";
         ++k) {
      const std::string& w = words[k];
      const size_t letter = w.find(option, 1);
      if (letter == std::string::npos) continue;
      if (letter + 1 < w.size()) {
        lose_name(w.substr(letter + 1));
      } else if (k + 1 < words.size()) {
        lose_name(words[k + 1]);
        ++k;
      }
    }
  } else if (is_one_of(program, {"source", "."})) {
    // The file it reads may unset any variable.
    forget();
  } else if (program == "trap") {
    // Code a trap sets may run before any command from here on (DEBUG,
    // ERR, RETURN, a signal the script sends itself): nothing written
    // after it holds either. Code run only as the shell exits runs past
    // every deletion.
    size_t k = at + 1;
    if (k < words.size() && words[k] == "--") ++k;
    if (k >= words.size() || is_one_of(words[k], {"-", "", "-p", "-l", "-P"})) return;
    const bool at_exit =
        k + 1 < words.size() && std::all_of(words.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                                            words.end(), [](const std::string& w) {
                                              return is_one_of(w, {"EXIT", "0", "SIGEXIT"});
                                            });
    if (!at_exit) lose_all();
  }
}

void HeldWrites::word(const std::string& w, const WordForms& pieces) {
  if (lost_all_ || head_ == Head::kRest) return;
  if (head_ == Head::kFunctionName) {
    head_ = Head::kKeywords;
    ++from_;
    return;
  }
  if (head_ == Head::kLoopName) {
    // The loop's variable holds each of its values in the body, which the
    // readings of its values judge, once its list shows none may be empty
    // (command); past the loop it keeps the last, which may be empty.
    if (is_name(w)) {
      lose(w);
      loop_name_ = w;
      // Each round of its own loop gives it a value first.
      if (!scopes_.empty() && scopes_.back().loop) scopes_.back().losses.erase(w);
    }
    head_ = Head::kRest;
    return;
  }
  // A keyword is plain text ("{" is read as a one-piece word).
  const bool plain =
      pieces.empty() || (pieces.size() == 1 && pieces[0].size() == 1 &&
                         pieces[0][0].kind == PieceKind::kLiteral && pieces[0][0].text == w);
  if (!plain) {
    head_ = Head::kRest;
    return;
  }
  if (is_one_of(w, {"if", "while", "until"})) {
    const size_t before = scopes_.size();
    open(Scope::kBranch);
    if (scopes_.size() > before) {
      scopes_.back().always = !is_one_of(previous_end_, {"&&", "||", "|"});
      scopes_.back().loop = w != "if";
    }
  } else if (is_one_of(w, {"else", "elif"})) {
    // What the branch before wrote does not hold in this one.
    if (!scopes_.empty() && scopes_.back().scope == Scope::kBranch) {
      end_branch();
      scopes_.back().otherwise = w == "else";
      undo_to(scopes_.back().mark, true);
    }
  } else if (is_one_of(w, {"fi", "done", "esac"})) {
    if (!scopes_.empty() && scopes_.back().scope == Scope::kBranch) {
      // A name every branch of an if with an else writes holds past it.
      std::set<std::string> every;
      if (w == "fi" && scopes_.back().otherwise) {
        end_branch();
        every = std::move(*scopes_.back().every);
      }
      if (!scopes_.back().always) every.clear();
      close(false);
      // They hold once the command that "fi" ends is known to run here.
      pending_ = std::move(every);
    }
  } else if (is_one_of(w, {"for", "select", "case"})) {
    // Its head writes nothing else.
    const size_t before = scopes_.size();
    open(Scope::kBranch);
    if (scopes_.size() > before) scopes_.back().loop = w != "case";
    head_ = w == "case" ? Head::kRest : Head::kLoopName;
    from_ = std::string::npos;
    return;
  } else if (w == "{") {
    open(function_next_ ? Scope::kFunction : Scope::kGroup);
    if (!scopes_.empty()) scopes_.back().after = previous_end_;
    function_next_ = false;
  } else if (w == "}") {
    // A call's parameters end with its body.
    positional_.reset();
    close(true);
  } else if (w == "coproc") {
    // What a coprocess writes is its own; which words it takes is not
    // followed here.
    return lose_all();
  } else if (w == "function") {
    function_next_ = true;
    head_ = Head::kFunctionName;
  } else if (!is_one_of(w, {"then", "do", "!"})) {
    head_ = Head::kRest;
    return;
  }
  ++from_;
}

void HeldWrites::command(const std::vector<std::string>& words,
                         const std::vector<WordForms>& pieces, std::string_view end,
                         const std::vector<bool>& printing, const std::vector<bool>& quoted,
                         bool redirected) {
  const size_t j = from_;
  head_ = Head::kKeywords;
  from_ = 0;
  const bool follows_set = std::exchange(after_set_, false);
  const std::string loop = std::exchange(loop_name_, {});
  if (words.empty() || lost_all_) return;
  // A loop's head: its variable holds in the body where no word of the
  // list may be the empty word; without a list it takes each parameter.
  if (!loop.empty()) {
    auto head = words.begin();
    while (head + 1 < words.end() && !(is_one_of(*head, {"for", "select"}) && head[1] == loop))
      ++head;
    const size_t list = static_cast<size_t>(head - words.begin()) + 3;
    const bool listed = list <= words.size() && words[list - 1] == "in";
    bool empty = !listed && parameters_may_be_empty();
    for (size_t k = list; listed && k < words.size() && !empty; ++k)
      empty = may_be_empty_word(words[k], k < pieces.size() ? pieces[k] : WordForms{},
                                k < printing.size() && printing[k], k < quoted.size() && quoted[k]);
    if (!empty) add(loop);
  }
  // "[ -n "$X" ] || X=word": X is not empty past it either way.
  const std::string tested = std::exchange(tested_, {});
  if (previous_end_ == "||" && !tested.empty() && words.size() == j + 1 &&
      words[j].starts_with(tested + "=") && !is_one_of(end, {"&", "|", "&&", "||"}))
    previous_end_ = ";";
  // The test must itself run wherever the script goes on.
  if (end == "||" && j < words.size() && !is_one_of(previous_end_, {"&&", "||", "|"})) {
    const std::vector<std::string> test(words.begin() + static_cast<std::ptrdiff_t>(j),
                                        words.end());
    const bool brackets = test.size() >= 3 && test[0] == "[" && test.back() == "]";
    const size_t at = test.size() == 4 && (brackets || test[0] == "test") && test[1] == "-n" ? 2
                      : test.size() == 3 && brackets                                         ? 1
                                                                                             : 0;
    const std::string_view name = at ? expanded_name(test[at]) : std::string_view{};
    if (at && is_name(name) && test[at].size() == name.size() + 1 && !blank_.contains(name))
      tested_ = std::string(name);
  }
  const bool holds_after =
      !is_one_of(previous_end_, {"&&", "||", "|"}) && !is_one_of(end, {"&", "|"});
  // A group just closed may have run in a subshell when it is piped or run
  // in the background (the last stage of a pipeline may run here), and may
  // not have run when it followed "&&" or "||": its writes do not hold past
  // it, what it unsets stays lost.
  for (const Open& group : std::exchange(closed_groups_, {}))
    if (is_one_of(group.after, {"|", "&&", "||"}) || is_one_of(end, {"&", "|"}))
      undo_to(group.mark, true);
  if (!is_one_of(end, {"&", "|"}))
    for (const std::string& name : pending_) add(name);
  pending_.clear();
  previous_end_ = std::string(end);
  if (j >= words.size()) return;
  auto assign_word = [&](size_t k) {
    assign(words[k], k < pieces.size() ? pieces[k] : WordForms{},
           k < printing.size() && printing[k], holds_after);
  };
  function_next_ = false;
  // "${X:=word}" in any word gives X that word when it is unset or empty;
  // one nested in its word is passed over with it, so each word is read
  // once.
  for (const std::string& w : words)
    for (size_t at = w.find("${"); at != std::string::npos; at = w.find("${", at + 1)) {
      const std::string_view name = expanded_name(std::string_view(w).substr(at));
      if (!is_name(name) || !std::string_view(w).substr(at + 2 + name.size()).starts_with(":="))
        continue;
      const std::optional<size_t> close = expansion_end(w, at);
      if (!close) break;
      const std::string_view expansion = std::string_view(w).substr(at, *close - at);
      // The default's word, judged as a value held but not spelled out.
      const std::string_view given =
          expansion.substr(4 + name.size(), expansion.size() - 5 - name.size());
      if (name == "IFS")
        lose_all();
      else if (never_empty(expansion) && holds_after && !blank_.contains(name) && !wide(given))
        add(std::string(name));
      at = *close - 1;
    }
  // Arithmetic may write any name it holds ("$((X=1))", "let X++"): the
  // value is then a number the reading does not follow.
  for (size_t k = j; k < words.size(); ++k) {
    // The word as written: a substitution's text is in its pieces.
    std::string written = words[k];
    if (k < pieces.size() && !pieces[k].empty()) {
      written.clear();
      for (const WordPiece& p : pieces[k].front()) written += p.text;
    }
    const size_t at = std::min(written.find("(("), written.find("$["));
    const bool let = k > j && words[j] == "let";
    if (at == std::string::npos && !let) continue;
    for (const std::string& name :
         arithmetic_writes(std::string_view(written).substr(let ? 0 : at)))
      lose(name);
  }
  // Assignments alone after time: bash's keyword makes them (the reading
  // at best, and a script handed to bash where no option follows it),
  // dash's program none (at worst), nor the program a quoted or escaped
  // one runs; in a script handed to zsh or ksh they may or may not be made.
  size_t first = j;
  const bool timed = j + 1 < words.size() && words[j] == "time";
  // bash in its POSIX mode runs the program where an option follows.
  const bool keyword = timed && !(j < quoted.size() && quoted[j]) &&
                       (read_at_best() || !words[j + 1].starts_with('-'));
  if (timed && (read_at_best() || typeset_))
    while (++first + 1 < words.size() && words[first].starts_with('-')) {
    }
  size_t command_word = first;
  while (command_word < words.size() && assignment_in(words[command_word], appends()))
    ++command_word;
  if (command_word == words.size()) {
    // A redirection that fails leaves the assignments unmade, and the
    // script may go on.
    for (size_t k = first; k < words.size(); ++k)
      if (redirected || (timed && !(keyword && (read_at_best() || bash_))))
        lose(assignment_in(words[k], appends())->name);
      else
        assign_word(k);
    return;
  }

  // "builtin unset X", "command -p unset X" and "time unset X" run the
  // builtin; dash's time is a program, which finds no such builtin, and so
  // is a quoted or escaped one: there what it would write may or may not
  // hold.
  bool timed_program = false;
  while (command_word + 1 < words.size() &&
         is_one_of(words[command_word], {"builtin", "command", "time"})) {
    timed_program = timed_program || (words[command_word] == "time" &&
                                      ((command_word < quoted.size() && quoted[command_word]) ||
                                       (!read_at_best() && !typeset_)));
    ++command_word;
    while (command_word + 1 < words.size() && words[command_word].starts_with('-')) ++command_word;
  }
  const std::string& program = words[command_word];
  if (is_one_of(program, {"export", "readonly", "declare", "typeset", "local"})) {
    const bool declares = !is_one_of(program, {"export", "readonly"});
    // Its options come first, up to "--" or the first operand. One made as
    // the line runs ("declare $x X=1") may be any.
    // In bash "+" takes an attribute off; "+p" lists as "-p" does, and in
    // zsh "+f" is of functions as "-f" is.
    std::string options;
    size_t operands = command_word + 1;
    for (; operands < words.size() && words[operands] != "--" &&
           (words[operands].starts_with('-') || words[operands].starts_with('+'));
         ++operands) {
      const std::string& w = words[operands];
      for (const char letter : w.substr(1))
        if (w.starts_with('-') || letter == 'p' || (!bash_ && (letter == 'f' || letter == 'F')))
          options += letter;
    }
    const auto given = [&](char letter) { return options.contains(letter); };
    const auto made_here = [&](size_t k) {
      return k < pieces.size() && !pieces[k].empty() &&
             std::ranges::any_of(pieces[k].front(),
                                 [](const WordPiece& p) { return p.kind != PieceKind::kLiteral; });
    };
    bool unsure = false;
    for (size_t k = command_word + 1; k < words.size(); ++k)
      unsure = unsure || (made_here(k) && (k < operands || !assignment_in(words[k], appends())));
    // A name made as the line runs ("export $x=", "export $(cat .env)") may
    // be any name: at worst it empties any.
    for (size_t k = operands; k < words.size() && !read_at_best(); ++k)
      if (made_here(k) && !assignment_in(words[k], appends())) {
        forget();
        break;
      }
    // Functions ("-f", "-F") take no value: the write fails. "-p" lists:
    // bash's declare fails, dash's export and readonly assign nothing. bash's
    // local fails outside a function; ksh has no declare.
    const bool fails = given('f') || given('F') || (declares && given('p')) ||
                       (program == "local" && bash_ && !in_function()) ||
                       (program == "declare" && typeset_ && !declare_);
    // declare and typeset are bash's; where the shell has neither, as dash
    // ("not found"), the name keeps what it had: at worst it holds only where
    // it held and the value given holds, at best where either does, and in
    // neither with a value spelled out. A script handed to bash is no surer
    // to have them than its shell's name, which the line may point
    // elsewhere. One ksh has local, another not.
    const bool maybe_missing = is_one_of(program, {"declare", "typeset"}) ||
                               (!declares && given('p')) ||
                               (program == "local" && typeset_ && !declare_);
    // At worst a declare makes the name read-only, which a write after it
    // cannot replace; at best only where the shell surely has it.
    const bool has_it = program == "typeset" ? typeset_ : declare_;
    const bool makes_read_only =
        !fails && (program == "readonly" ||
                   (declares && given('r') && (program == "local" || has_it || !read_at_best())));
    // A name reference's value is another variable's name ("declare -n X=Y").
    const bool refers = std::ranges::any_of(
        words, [](const std::string& w) { return w.starts_with('-') && w.contains('n'); });
    // A write through the reference reaches a variable the reading does not
    // follow: nothing holds from here on.
    if (refers) {
      forget();
      lost_all_ = true;
      return;
    }
    // An integer's value is what its arithmetic makes of each value it is
    // given; an array's first element may be empty: neither holds from here on.
    const bool numbers = std::ranges::any_of(words, [](const std::string& w) {
      return w.starts_with('-') && w.find_first_of("iaA") != std::string::npos;
    });
    for (size_t k = operands; k < words.size(); ++k) {
      if (k == operands && words[k] == "--") continue;
      const std::optional<Assignment> a = assignment_in(words[k], appends());
      if (numbers) {
        const std::string name = a ? a->name : words[k];
        if (!is_name(name)) return lose_all();
        never_.insert(name);
        lose(name);
        continue;
      }
      const std::string name = a ? a->name : words[k];
      if (redirected || unsure || timed_program) {
        lose(name);
        continue;
      }
      if (fails || read_only_.contains(name)) continue;
      const bool held = holds(name);
      if (a && maybe_missing && !held && !read_at_best()) {
        lose(name);
      } else if (a) {
        assign_word(k);
        if (maybe_missing && held && (read_at_best() || holds(name))) add(name, std::nullopt);
      } else if (declares && in_function()) {
        lose(name);  // "local X" is a new empty variable; outside a body the name keeps its value
      }
      if (makes_read_only && is_name(name)) read_only_.insert(name);
    }
    return;
  }
  // A command word made as the line runs may be any builtin given any
  // name ("c=unset; $c X", "\"$@\""): nothing holds past it.
  // ("[" alone is the test, "[[" the shell's own, unless the line may
  // make them a function or an alias: a bracket is a pattern only where it
  // closes.)
  const size_t bracket = program.find('[');
  if (program.find_first_of("$`{}*?") != std::string::npos ||
      (bracket != std::string::npos &&
       (tests_redefined_ || program.find(']', bracket + 1) != std::string::npos)))
    return forget();
  if (program == "set" || program == "shift") {
    // "set -- WORD…" with words the line spells out, none empty or split,
    // gives parameters that hold; any other change leaves them unknown.
    // Right after another "set --" (the calls a run of a body reads), each
    // may be either one's.
    const std::optional<Parameters> held_before = std::exchange(positional_, {});
    const std::vector<std::string>* before = held_before ? &held_before->words : nullptr;
    // Its options come first (set_words_from); options alone ("set -e",
    // "set -o posix", "set -") leave them.
    const size_t list = program == "set" ? set_words_from(words, command_word + 1) : SIZE_MAX;
    if (program == "set" && list == SIZE_MAX)
      positional_ = held_before;
    else if (program == "set") {
      after_set_ = true;
      if (!holds_after || (follows_set && !before)) return;
      std::vector<std::string> given, own;
      bool copied = false;
      for (size_t k = list; k < words.size(); ++k) {
        const WordForms none;
        const WordForms& forms = k < pieces.size() ? pieces[k] : none;
        // "$@" gives the words it held ("set -- \"$@\" x").
        if (before && forms.size() == 1 && forms[0].size() == 1 &&
            forms[0][0].kind == PieceKind::kUnknown &&
            is_one_of(forms[0][0].text, {"$@", "${@}"})) {
          // The words so copied in a verdict are bounded: past the bound
          // the line is not read whole.
          static thread_local std::pair<size_t, size_t> t_copied{0, 0};
          if (t_copied.first != budget_epoch()) t_copied = {budget_epoch(), 0};
          t_copied.second += before->size() + held_before->own.size();
          size_t bytes = 0;
          for (const std::string& w : *before) bytes += w.size() + 1;
          for (const std::string& w : held_before->own) bytes += w.size() + 1;
          if ((t_copied.first != 0 && t_copied.second > kMostCopiedParameters) || !draw(bytes)) {
            leave_unread();
            return;
          }
          given.insert(given.end(), before->begin(), before->end());
          own.insert(own.end(), held_before->own.begin(), held_before->own.end());
          copied = true;
          continue;
        }
        // A home written "~" stays one word (which may not hold: wide).
        const bool spelled =
            forms.empty() || std::ranges::all_of(forms.front(), [&](const WordPiece& p) {
              return p.kind == PieceKind::kLiteral ||
                     (&p == &forms.front().front() && p.text == "~" && forms.size() == 1);
            });
        if (!spelled || words[k].empty() || words[k].find_first_of(" \t\n") != std::string::npos)
          return;
        own.push_back(words[k]);
        const size_t at = given.size();
        given.push_back(follows_set && at < before->size() && wide((*before)[at]) ? (*before)[at]
                                                                                  : words[k]);
      }
      if (follows_set) given.resize(std::min(given.size(), before->size()));
      positional_ = Parameters{std::move(given), std::move(own), !copied || held_before->exact};
    }
    return;
  }
  builtin(words, command_word);
}

void HeldWrites::runs(const std::vector<std::string>& words, const std::vector<WordForms>& pieces) {
  if (lost_all_) return;
  size_t k = std::min(from_, words.size());
  bool ifs = false;
  for (; k < words.size() && assignment_in(words[k], appends()); ++k)
    ifs = ifs || (assignment_in(words[k], appends())->name == "IFS" &&
                  !splits_nothing(words[k], k < pieces.size() ? pieces[k] : WordForms{}));
  // Assignments before a command word are that command's: a function or
  // eval sees them, and a special builtin keeps them. One that may be
  // empty may leave the name empty; code eval or a sourced file reads
  // sees a value not spelled out (IFS is read below).
  size_t code = k;
  while (code + 1 < words.size() && is_one_of(words[code], {"builtin", "command"})) ++code;
  const bool reads_code = code < words.size() && is_one_of(words[code], {"eval", ".", "source"});
  if (k < words.size())
    for (size_t a = std::min(from_, words.size()); a < k; ++a) {
      const std::optional<Assignment> given = assignment_in(words[a], appends());
      if (given->name == "IFS") continue;
      const bool spelled = a >= pieces.size() || pieces[a].empty();
      const std::string_view value = std::string_view(words[a]).substr(given->value_at);
      if (!spelled || value.empty() || (reads_code && wide(value))) {
        lose(given->name);
      } else if (reads_code) {
        rewrite(given->name);
        values_.erase(given->name);
      }
    }
  while (k + 1 < words.size() && is_one_of(words[k], {"builtin", "command"})) ++k;
  // IFS given to eval or a sourced file splits the code it reads.
  if (ifs && k < words.size() && is_one_of(words[k], {"eval", ".", "source"})) lose_all();
}

void HeldWrites::parameters(const std::vector<std::string>& given) {
  for (const std::string& word : given)
    if (word.empty() || word.find_first_of(" \t\n") != std::string::npos) return;
  positional_ = Parameters{given, given};
}

const std::vector<std::string>* HeldWrites::positional() const {
  return lost_all_ || !positional_ || !positional_->exact ? nullptr : &positional_->own;
}

void HeldWrites::forget() {
  const std::set<std::string, std::less<>> held = held_;
  for (const std::string& name : held) lose(name);
  positional_.reset();
  // That code may have made "[" a function too.
  tests_redefined_ = true;
}

void HeldWrites::lose_all() {
  forget();
  lost_all_ = true;
}

HeldWrites HeldWrites::same_shell() const {
  HeldWrites out;
  out.held_ = held_;
  out.never_ = never_;
  out.read_only_ = read_only_;
  out.typeset_ = typeset_;
  out.declare_ = declare_;
  out.bash_ = bash_;
  out.lost_all_ = lost_all_;
  out.positional_ = positional_;
  out.values_ = values_;
  out.filled_in_ = filled_in_;
  out.tests_redefined_ = tests_redefined_;
  // An eval in a function's body reads the parameters of each call.
  out.in_body_ = in_function();
  return out;
}

bool HeldWrites::in_function() const {
  return in_body_ || std::ranges::any_of(scopes_, [](const Open& o) {
           return o.scope == Scope::kFunction || o.body;
         });
}

void HeldWrites::keep_losses(const HeldWrites& after) {
  tests_redefined_ = tests_redefined_ || after.tests_redefined_;
  const std::set<std::string, std::less<>> held = held_;
  for (const std::string& name : held)
    if (!after.holds(name)) lose(name);
  if (after.positional_ != positional_) positional_.reset();
  // One it gave another value holds a value it spelled out no longer.
  for (auto it = values_.begin(); it != values_.end();) {
    const auto given = after.values_.find(it->first);
    if (given != after.values_.end() && given->second == it->second) {
      ++it;
      continue;
    }
    rewrite(it->first);
    it = values_.erase(it);
  }
}

void HeldWrites::arithmetic(std::string_view text) {
  // A number is never empty, but no value spelled out either.
  for (const std::string& name : arithmetic_writes(text)) {
    rewrite(name);
    values_.erase(name);
  }
}

// The text may make "[" or "test" a function or an alias: a name written
// so before "(" or after "function", or any alias, read with its quotes
// and backslashes left out.
bool may_redefine_tests(std::string_view line) {
  std::string bare(line.size(), '\0');
  size_t kept = 0;
  for (char c : line)
    if (c != '\\' && c != '\'' && c != '"') bare[kept++] = c;
  bare.resize(kept);
  if (bare.find("alias") != std::string::npos) return true;
  for (std::string_view name : {"[", "test"})
    for (size_t at = bare.find(name); at != std::string::npos; at = bare.find(name, at + 1)) {
      const size_t after = bare.find_first_not_of(" \t", at + name.size());
      if (after != std::string::npos && bare[after] == '(') return true;
      const size_t before = bare.find_last_not_of(" \t", at == 0 ? 0 : at - 1);
      if (at > 0 && before != std::string::npos && before >= 7 &&
          std::string_view(bare).substr(before - 7, 8) == "function")
        return true;
    }
  return false;
}

}  // namespace remote::danger
