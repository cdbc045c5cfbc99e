#include "remote/danger/kill_words.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "base/utf8.h"
#include "remote/danger/hard_block.h"
#include "remote/danger/kill_regex.h"
#include "remote/danger/printed_targets.h"
#include "remote/danger/risky_win.h"
#include "remote/shell/arithmetic.h"
#include "remote/shell/parameter_cuts.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/positional_words.h"
#include "remote/shell/program_name.h"
#include "remote/shell/statements.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/variables.h"
#include "remote/shell/word_reading.h"
#include "remote/shell/word_tests.h"

namespace remote::danger {
namespace {

// The regular-expression characters that cut a kill pattern into literal pieces.
bool is_regex_char(char c) {
  return std::string_view(".*+?[](){}^$\\").find(c) != std::string_view::npos;
}

// One alternative of a kill pattern: its literal pieces occur in the
// candidate in order; an alternative without a literal piece matches all.
bool alternative_matches(std::string_view alternative, std::string_view candidate) {
  size_t from = 0;
  size_t i = 0;
  while (i < alternative.size()) {
    while (i < alternative.size() && is_regex_char(alternative[i])) ++i;
    size_t end = i;
    while (end < alternative.size() && !is_regex_char(alternative[end])) ++end;
    if (end > i) {
      const size_t at = candidate.find(alternative.substr(i, end - i), from);
      if (at == std::string_view::npos) return false;
      from = at + (end - i);
    }
    i = end;
  }
  return true;
}

}  // namespace

bool kill_pattern_matches(std::string_view pattern, std::string_view candidate) {
  const std::string lowered = utf8::ascii_lower(pattern);
  for (std::string_view alternative : collect_split(lowered, '|'))
    if (alternative_matches(alternative, candidate)) return true;
  return false;
}

namespace {

// A pattern word, and the words the shell makes of it by its brace lists
// unless they were quoted, which its reading no longer tells; where those
// are too many, the empty pattern, which matches every name.
void add_pattern_forms(std::vector<std::string>& out, const std::string& word) {
  out.push_back(word);
  const std::optional<std::vector<std::string>> forms = word_forms(word);
  if (!forms) {
    out.emplace_back();
    return;
  }
  for (const std::string& form : *forms)
    if (form != word) out.push_back(form);
}

// Where the patterns of a pkill, killall, pgrep or pidof command stand:
// its arguments that are neither options nor option values.
std::vector<size_t> pattern_places(const std::vector<std::string>& args, bool killall) {
  std::vector<size_t> out;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& w = args[k];
    // After "--" every word is a pattern, a leading "-" and all.
    if (w == "--") {
      for (++k; k < args.size(); ++k) out.push_back(k);
      break;
    }
    if (w.empty() || w[0] != '-') {
      out.push_back(k);
    } else if (is_listed_word(
                   w, {"--pidfile", "--signal", "-u", "-U", "-g", "-G", "-P", "-s", "-t", "-F"}) ||
               (killall && is_listed_word(w, {"-o", "-y", "-Z"}))) {
      ++k;
    }
  }
  return out;
}

// The patterns of such a command, with the words their brace lists make.
std::vector<std::string> kill_patterns(const std::vector<std::string>& args, bool killall) {
  std::vector<std::string> out;
  for (size_t k : pattern_places(args, killall)) add_pattern_forms(out, args[k]);
  return out;
}

std::string first_word(std::string_view text) {
  const std::vector<char32_t> chars = collect_chars(text);
  size_t i = 0;
  while (i < chars.size() && utf8::is_white_space(chars[i])) ++i;
  std::string out;
  for (; i < chars.size() && !utf8::is_white_space(chars[i]); ++i) utf8::append(out, chars[i]);
  return out;
}

// pkill and pgrep read their patterns as regular expressions, and so does
// killall with -r (-m on some systems).
bool reads_regex(const SimpleCommand& command) {
  if (is_listed_word(command.program, {"pkill", "pgrep"})) return true;
  return command.program == "killall" &&
         (short_flag_with(command.args, 'r') || short_flag_with(command.args, 'm') ||
          any_listed_word(command.args, {"--regexp"}));
}

// The executable's path at the head of a process name, white space and
// all: where the first word holds a "/", the words up to the first that
// begins with "-" or "/" (an option or another path), cut after the last
// of them that holds a "/"; else the first word.
std::string executable_path(std::string_view name) {
  const std::vector<std::string_view> words = utf8::split_white_space(name);
  if (words.empty() || words[0].find('/') == std::string_view::npos) return first_word(name);
  size_t last = 0;
  for (size_t k = 1; k < words.size() && words[k][0] != '-' && words[k][0] != '/'; ++k)
    if (words[k].find('/') != std::string_view::npos) last = k;
  return std::string(words[0].data(), static_cast<size_t>(words[last].data() + words[last].size() -
                                                          words[0].data()));
}

// The names a pattern without -f is matched against for a process known
// by `name`: the base name of its executable, as written and cut to the
// 15 bytes the system keeps of it.
std::vector<std::string> process_names(std::string_view name) {
  std::string path = executable_path(name);
  if (const size_t slash = path.find_last_of('/'); slash != std::string::npos)
    path.erase(0, slash + 1);
  std::vector<std::string> out{path};
  if (path.size() > 15) out.push_back(path.substr(0, 15));
  return out;
}

// A pattern read as a regular expression, kept for the next readings of
// the same line: its system names and its own names are judged apart.
// Nothing where it cannot be read. Not for sharing between threads.
const KillRegex* read_regex(const std::string& pattern) {
  constexpr size_t kKept = 128;
  thread_local std::map<std::string, std::optional<KillRegex>> kept;
  thread_local const void* kept_for = nullptr;
  // A reading holds for the locale it was made in.
  if (kept.size() >= kKept || kept_for != KillRegex::environment_locale()) {
    kept.clear();
    kept_for = KillRegex::environment_locale();
  }
  auto found = kept.find(pattern);
  if (found == kept.end()) found = kept.emplace(pattern, KillRegex::read(pattern)).first;
  return found->second ? &*found->second : nullptr;
}

// How many patterns of one line are read as regular expressions at most;
// the rest are not read.
constexpr size_t kMaxRegexPatterns = 64;

}  // namespace

bool regex_kill_names(const SimpleCommand& command, const std::vector<std::string_view>& names) {
  if (!reads_regex(command)) return false;
  const std::vector<std::string> patterns =
      kill_patterns(command.args, command.program == "killall");
  // A pattern not read here is judged by its words alone.
  for (size_t k = 0; k < patterns.size() && k < kMaxRegexPatterns; ++k) {
    const KillRegex* regex = read_regex(patterns[k]);
    if (regex && std::ranges::any_of(
                     names, [&](std::string_view name) { return regex->matches_whole(name); }))
      return true;
  }
  return false;
}

bool sh_kills_runner(const ParsedCommand& parsed, const std::vector<std::string>& names) {
  // Without its own names the runner's process is not known to be running.
  if (names.empty()) return false;
  const bool kill_like = std::ranges::any_of(parsed.commands, [](const SimpleCommand& c) {
    return is_listed_word(c.program, {"kill", "killall", "pkill", "skill", "slay", "xargs"});
  });
  size_t regex_patterns = 0;
  for (const SimpleCommand& command : parsed.commands) {
    const bool killer = is_listed_word(command.program, {"pkill", "killall"});
    const bool finder = kill_like && is_listed_word(command.program, {"pgrep", "pidof"});
    if (!killer && !finder) continue;
    const bool killall = command.program == "killall";
    const bool full = !killall && (short_flag_with(command.args, 'f').has_value() ||
                                   any_listed_word(command.args, {"--full"}));
    const bool regex_reader = reads_regex(command);
    for (const std::string& pattern : kill_patterns(command.args, killall)) {
      // A pattern that cannot be read as the regular expression it is may
      // match anything.
      if (regex_reader && ++regex_patterns > kMaxRegexPatterns) return true;
      const KillRegex* regex = regex_reader ? read_regex(pattern) : nullptr;
      if (regex_reader && !regex) return true;
      // Any other pattern is read by its literal pieces.
      if (!regex) {
        for (const std::string& name : names) {
          if (full && kill_pattern_matches(pattern, utf8::ascii_lower(name))) return true;
          if (!full && std::ranges::any_of(process_names(name), [&](const std::string& n) {
                return kill_pattern_matches(pattern, program_name(n));
              }))
            return true;
        }
        continue;
      }
      const auto hits = [&](std::string_view name) {
        if (full) return regex->matches(name);
        return std::ranges::any_of(process_names(name),
                                   [&](const std::string& n) { return regex->matches(n); });
      };
      if (std::ranges::any_of(names, hits) || std::ranges::any_of(runner_names(), hits))
        return true;
    }
  }
  return false;
}

std::vector<std::string> kill_targets(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  bool signal_seen = false;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (w == "--") {
      out.insert(out.end(), words.begin() + static_cast<std::ptrdiff_t>(k) + 1, words.end());
      break;
    }
    if (w == "-s" || w == "-n" || w == "--signal") {
      ++k;
      signal_seen = true;
    } else if (w == "-l" || w == "-L") {
      return {};
    } else if (w.empty() || w[0] != '-' || signal_seen) {
      out.push_back(w);
    } else if (w == "-1" && k + 1 == words.size()) {
      out.push_back(w);
    } else {
      signal_seen = true;
    }
  }
  return out;
}

std::optional<long long> process_number(std::string_view word) {
  // Blanks around the number and a sign before it are read as the shell's
  // kill reads them.
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const size_t first = word.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  word = word.substr(first, word.find_last_not_of(kBlanks) + 1 - first);
  const bool negative = word.starts_with('-');
  std::string_view digits = word.substr(negative || word.starts_with('+') ? 1 : 0);
  // Zeros before a number change nothing, however many.
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  long long v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return negative ? -v : v;
}

bool pid_list_only(const std::vector<std::string>& lowered_words) {
  bool taken = false;
  for (size_t k = 0; k < lowered_words.size(); ++k) {
    const std::string& w = lowered_words[k];
    if (w == "-f" || w == "/f" || w == "/t" || w == "-force" || w == "-passthru" ||
        w == "-confirm:$false")
      continue;
    if (w == "-id" || w == "/pid" || w == "-pid") {
      if (k + 1 >= lowered_words.size() || !win::is_pid_list(lowered_words[k + 1])) return false;
      taken = true;
      ++k;
    } else if (w.starts_with("-id:") && win::is_pid_list(std::string_view(w).substr(4))) {
      taken = true;
    } else {
      return false;
    }
  }
  return taken;
}

namespace {

// What stands for a piece the line does not settle in a pattern it makes
// at run time: any text, in both readings (a regular expression, and the
// literal pieces between regular-expression characters).
constexpr std::string_view kAnyText = ".*";
// How many patterns one word is read as, how many values a variable
// holds, how many commands a line adds and how many values deep a
// variable is followed; past them what is left is any text, or (commands)
// not added.
constexpr size_t kMostForms = 64;
constexpr size_t kMostAdded = 256;
constexpr int kMostDepth = 4;

bool names_patterns(const SimpleCommand& c) {
  return is_listed_word(c.program, {"pkill", "killall", "pgrep", "pidof"});
}

// A kill's words name processes by number: each may be made at run time
// ("x=-1; kill $x"), where only a settled word counts.
bool made_at_run_time(const SimpleCommand& c) {
  return names_patterns(c) || c.program == "kill" || c.program == "dd";
}

// Where the words a command's targets are read from stand: dd's the file
// it writes, or a word that may become that ("\"$@\"").
std::vector<size_t> target_places(const SimpleCommand& c) {
  if (c.program == "dd") {
    std::vector<size_t> out;
    for (size_t k = 0; k < c.args.size(); ++k)
      if (c.args[k].starts_with("of=") || c.args[k].find_first_of("$`") != std::string::npos)
        out.push_back(k);
    return out;
  }
  if (c.program != "kill") return pattern_places(c.args, c.program == "killall");
  std::vector<size_t> out(c.args.size());
  for (size_t k = 0; k < out.size(); ++k) out[k] = k;
  return out;
}

// A pattern as it may run, and whether a piece of it may be any text.
struct RunForm {
  std::string text;
  bool any = false;

  bool operator==(const RunForm&) const = default;
};

// A pattern piece as written: a backslash makes the next character itself.
std::string unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The command a substitution runs ("$(echo x)", "`echo x`"), or nothing.
std::optional<std::string_view> substituted(std::string_view piece) {
  if (piece.starts_with("$(") && piece.ends_with(')') && !piece.starts_with("$(("))
    return piece.substr(2, piece.size() - 3);
  if (piece.size() >= 2 && piece.starts_with('`') && piece.ends_with('`'))
    return piece.substr(1, piece.size() - 2);
  return std::nullopt;
}

// Where the "$[" at `at` closes: past the "]" that ends its brackets, or
// nothing within the first kMostBracket bytes.
constexpr size_t kMostBracket = 1024;
std::optional<size_t> bracket_arithmetic_end(std::string_view text, size_t at) {
  int level = 0;
  for (size_t i = at + 1; i < text.size() && i < at + kMostBracket; ++i) {
    if (text[i] == '[') ++level;
    if (text[i] == ']' && --level == 0) return i + 1;
  }
  return std::nullopt;
}

// The pieces with each "$[…]" the reader cut into a "$" and a bracket
// pattern ("$[x-1]") made one unknown piece again, as a shell that takes
// "$[" reads it.
WordPieces with_bracket_arithmetic(WordPieces pieces) {
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    WordPiece& dollar = pieces[i];
    const WordPiece& bracket = pieces[i + 1];
    if (dollar.kind != PieceKind::kLiteral || !dollar.text.ends_with('$') ||
        bracket.kind != PieceKind::kPattern || !bracket.text.starts_with('[') ||
        bracket_arithmetic_end("$" + bracket.text, 0) != bracket.text.size() + 1)
      continue;
    dollar.text.pop_back();
    pieces[i + 1] = {PieceKind::kUnknown, "$" + bracket.text};
    if (dollar.text.empty()) pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return pieces;
}

// The expression of an arithmetic expansion that is the whole piece
// ("$((0-1))", "$[0-1]"), or nothing.
std::optional<std::string_view> arithmetic_of(std::string_view piece) {
  if (piece.starts_with("$((") && piece.ends_with("))") && expansion_end(piece, 0) == piece.size())
    return piece.substr(3, piece.size() - 5);
  if (piece.starts_with("$[") && piece.find(']') == piece.size() - 1)
    return piece.substr(2, piece.size() - 3);
  return std::nullopt;
}

// What the variables of a line may hold and what its echo and printf
// commands write, read over the whole line in any order: assignments,
// the builtins that assign, loops, and read or mapfile given what the
// line prints. A variable the line never sets, or one also given what
// cannot be read, may hold any text.
class LineValues {
 public:
  LineValues(const ParsedCommand& parsed, std::string_view line) {
    for (const SimpleCommand& c : parsed.commands)
      if (const std::optional<std::string> text = printed_text(c))
        for (std::string_view word : utf8::split_white_space(*text)) add_printed(std::string(word));
    // The line's statements, and those of each script it hands a shell or
    // eval ("eval 'p=orvo'").
    std::vector<std::string_view> texts = {line};
    for (const ShellScript& script : parsed.scripts) texts.push_back(script.text);
    for (std::string_view text : texts) {
      const std::shared_ptr<const SplitText> split = split_kept(text);
      for (const Statement& statement : split->statements)
        for (const std::string& stage : statement) {
          // A value in single quotes is text: its "$" begins nothing.
          std::set<std::string> literal;
          for (const ShellWord& word : shell_words(stage))
            if (!word.expands && word.text.contains('$')) literal.insert(word.text);
          for (const auto& [name, value] : leading_assignments(stage)) {
            add(name, whole_substitution(stage, name, value));
            if (literal.contains(name + "=" + value) && !evaluated(parsed, name))
              literal_.emplace(name, value);
          }
          // What a here-string hands in is written as much as what echo prints.
          if (stage.contains("<<<"))
            for (const ShellWord& word : here_input(stage).strings) add_printed(word.text);
        }
    }
    // A script run by a shell of its own has parameters of its own: the
    // words it is handed, "$0" first. "$2" is one word where one list
    // gives the parameters and nothing may move them.
    std::vector<const ShellScript*> own;
    for (const ShellScript& script : parsed.scripts)
      if (!script.same_shell) own.push_back(&script);
    const bool sets = std::ranges::any_of(parsed.commands, [](const SimpleCommand& c) {
      return c.program == "set" && filling_of(c).has_value();
    });
    const bool numbered_words_hold =
        parameters_stay(parsed) &&
        (own.empty() || (own.size() == 1 && !own[0]->parameters.empty() && !sets));
    for (const ShellScript* script : own) {
      if (script->parameters.empty()) continue;
      for (const std::string& word : with_printed({script->parameters[0]}, script->parameters[0]))
        add("0", word);
      std::vector<std::vector<std::string>> given;
      for (size_t k = 1; k < script->parameters.size(); ++k)
        given.push_back(with_printed({script->parameters[k]}, script->parameters[k]));
      add_positional(given, numbered_words_hold);
    }
    std::vector<std::string> loops_over_parameters;
    for (std::string_view text : texts) add_arithmetic_writes(text);
    for (const SimpleCommand& c : parsed.commands) {
      for (const auto& [name, value] : declared(c)) add(name, value);
      // "let NAME=EXPRESSION" gives the expression's value.
      if (c.program == "let")
        for (const std::string& a : c.args)
          if (const auto assignment = arithmetic_assignment(a))
            add(assignment->first, "$((" + assignment->second + "))");
      for (const std::string& name : references(c)) references_.insert(name);
      // "printf -v NAME FORMAT …" sets NAME to what printf would write.
      if (c.program == "printf" && c.args.size() >= 3 && c.args[0] == "-v") {
        SimpleCommand writes;
        writes.program = "printf";
        writes.args.assign(c.args.begin() + 2, c.args.end());
        if (const std::optional<std::string> text = printed_text(writes)) add(c.args[1], *text);
      }
      const std::optional<Filling> filling = filling_of(c);
      if (!filling) continue;
      if (c.program == "set") {
        // Each word as a brace list may make it several ("set -- {1,-1}").
        std::vector<std::vector<std::string>> given;
        for (size_t k = c.args.size() - filling->words.size(); k < c.args.size(); ++k) {
          std::vector<std::string> made = settled_spellings(arg_pieces(c, k));
          given.push_back(with_printed(made.size() < 2 ? std::vector{c.args[k]} : made, c.args[k]));
        }
        add_positional(given, numbered_words_hold);
        continue;
      }
      for (const std::string& name : filling->names) {
        for (const std::string& word : filling->words) add(name, word);
        if (filling->input)
          for (const std::string& word : printed_) add(name, word);
        if (filling->positional) loops_over_parameters.push_back(name);
        if (filling->input || filling->positional) unsettled_[name] = true;
      }
    }
    // "for p; do …; done" goes over every word the parameters are given,
    // read as "$@" is.
    std::ranges::sort(loops_over_parameters);
    const auto repeated = std::ranges::unique(loops_over_parameters);
    loops_over_parameters.erase(repeated.begin(), repeated.end());
    if (const auto parameters = values_.find("@"); parameters != values_.end())
      for (const std::string& name : loops_over_parameters)
        for (const std::string& word : std::vector<std::string>(parameters->second))
          add(name, word);
    // What a reference is given, the variable it names holds, and so does
    // each one that variable names in turn.
    for (int step = 0; step < kMostDepth; ++step)
      for (const std::string& reference : references_) {
        const std::vector<std::string> held = values_[reference];
        for (const std::string& target : held) {
          const std::optional<std::string> name = whole_variable(target);
          if (!name || *name == reference) continue;
          for (const std::string& value : held)
            if (value != target) add(*name, value);
          if (unsettled_.contains(reference)) unsettled_[*name] = true;
        }
      }
  }

  // The values an arithmetic expression may have: a name or an expansion
  // in it is each value the line gives it, read as an expression of its
  // own; with `may_empty`, one the line leaves unsettled is also 0 (as a
  // name never set is), "${#p}" the length of each value. A comma's value
  // is its last part's, an assignment's the value assigned; what is not
  // read so is any text.
  std::vector<RunForm> arithmetic_forms(std::string_view expression, int depth,
                                        bool may_empty) const {
    const RunForm any{std::string(kAnyText), true};
    int level = 0;
    size_t from = 0;
    for (size_t i = 0; i < expression.size(); ++i) {
      if (expression[i] == '(') ++level;
      if (expression[i] == ')') --level;
      if (expression[i] == ',' && level == 0) from = i + 1;
    }
    expression = expression.substr(from);
    const std::optional<std::pair<std::string, std::string>> assignment =
        arithmetic_assignment(expression);
    if (assignment) expression = assignment->second;
    // The expression's text with each reference replaced, one text a
    // choice of values.
    std::vector<std::string> texts{""};
    bool some_any = false;
    const auto append = [&](std::string_view literal) {
      for (std::string& t : texts) t += literal;
    };
    for (size_t i = 0; i < expression.size();) {
      const char c = expression[i];
      size_t end = i + 1;
      std::string reference;
      std::string step;
      if (c >= '0' && c <= '9') {
        while (end < expression.size() && (is_name_char(expression[end]) || expression[end] == '#'))
          ++end;
      } else if (is_name_char(c)) {
        while (end < expression.size() && is_name_char(expression[end])) ++end;
        reference = "$" + std::string(expression.substr(i, end - i));
        // "--x" and "++x" give the value after the change, "x--" and "x++"
        // the one before.
        const std::string_view sign = expression.substr(i >= 2 ? i - 2 : 0, std::min<size_t>(i, 2));
        if ((sign == "--" || sign == "++") &&
            std::ranges::all_of(texts, [&](const std::string& t) { return t.ends_with(sign); })) {
          step = sign == "--" ? "-1" : "+1";
          for (std::string& t : texts) t.resize(t.size() - 2);
        } else if (expression.substr(end).starts_with("--") ||
                   expression.substr(end).starts_with("++")) {
          end += 2;
        }
      } else if (c == '$') {
        const std::optional<size_t> e = expansion_end(expression, i);
        if (!e) return {any};
        end = *e;
        reference = std::string(expression.substr(i, end - i));
      }
      if (reference.empty()) {
        append(expression.substr(i, end - i));
        i = end;
        continue;
      }
      // An assignment inside ("(x=-1)", "y + (x-=1)") is the value it
      // gives, up to the bracket or comma that ends it.
      std::vector<RunForm> given;
      if (c != '$' && step.empty()) {
        const size_t op = std::min(expression.find_first_not_of(" \t\n", end), expression.size());
        if (arithmetic_assignment(expression.substr(i, op + 4 - i))) {
          size_t value_end = op;
          for (int inside = 0; value_end < expression.size(); ++value_end) {
            const char v = expression[value_end];
            if ((v == ')' || v == ',') && inside == 0) break;
            inside += v == '(' ? 1 : v == ')' ? -1 : 0;
          }
          const auto assignment = arithmetic_assignment(expression.substr(i, value_end - i));
          end = value_end;
          given = assignment && depth < kMostDepth
                      ? arithmetic_forms(assignment->second, depth + 1, may_empty)
                      : std::vector<RunForm>{any};
        }
      }
      i = end;
      const bool length = reference.starts_with("${#") && reference.size() > 4;
      if (length) reference = "$" + reference.substr(3, reference.size() - 4);
      if (given.empty())
        given = piece_forms({PieceKind::kUnknown, reference}, depth + 1, may_empty);
      std::vector<std::string> choices;
      for (const RunForm& form : given) {
        if (form.any) {
          some_any = true;
          continue;
        }
        const std::string value = length              ? std::to_string(form.text.size())
                                  : form.text.empty() ? "0"
                                                      : "(" + form.text + ")";
        choices.push_back(step.empty() ? value : "(" + value + step + ")");
      }
      if (choices.empty() || texts.size() * choices.size() > kMostForms) return {any};
      if (choices.size() == 1) {
        append(choices[0]);
        continue;
      }
      std::vector<std::string> next;
      for (const std::string& t : texts)
        for (const std::string& choice : choices) next.push_back(t + choice);
      texts = std::move(next);
    }
    std::vector<RunForm> out;
    if (some_any) out.push_back(any);
    for (const std::string& t : texts) {
      const std::optional<long long> value = arithmetic_value(t);
      RunForm form = value ? RunForm{std::to_string(*value), false} : any;
      if (std::ranges::find(out, form) == out.end()) out.push_back(std::move(form));
    }
    return out;
  }

  // What xargs may hand on: the words the line prints.
  const std::vector<std::string>& printed() const { return printed_; }

  // The patterns a word of these pieces may be at run time; with
  // `may_empty`, a piece not settled may also be empty, as a variable left
  // unset or a command that prints nothing leaves it (read so for a
  // process number, "-1$x").
  std::vector<RunForm> forms(const WordPieces& pieces, int depth, bool may_empty = false) const {
    std::vector<RunForm> out{RunForm{}};
    for (const WordPiece& piece : pieces) {
      const std::vector<RunForm> options = piece_forms(piece, depth, may_empty);
      std::vector<RunForm> next;
      for (const RunForm& before : out)
        for (const RunForm& option : options) {
          if (next.size() >= kMostForms) return {RunForm{std::string(kAnyText), true}};
          next.push_back({before.text + option.text, before.any || option.any});
        }
      out = std::move(next);
    }
    return out;
  }

 private:
  // A value that begins an unquoted substitution the words of the stage
  // cut at a blank ("p=$(echo" of "p=$(echo x)"): the substitution whole,
  // as the stage writes it.
  static std::string whole_substitution(std::string_view stage, const std::string& name,
                                        const std::string& value) {
    if (!value.starts_with("$(") || value.ends_with(')')) return value;
    const size_t at = stage.find(name + "=" + value);
    if (at == std::string_view::npos) return value;
    const size_t from = at + name.size() + 1;
    const std::optional<size_t> end = expansion_end(stage, from);
    return end ? std::string(stage.substr(from, *end - from)) : value;
  }

  // What the text's arithmetic assigns ("((p=-1))", ": $((p-=1))", each
  // part of "((a=1, b=2))" and of "for ((i=0; …))"): the value of the
  // expression given.
  void add_arithmetic_writes(std::string_view text) {
    size_t looked = 0;
    for (size_t at = text.find("(("); at != std::string_view::npos && looked < kMostAdded;
         at = text.find("((", at + 2), ++looked) {
      int level = 0;
      size_t end = at;
      for (; end < text.size() && end < at + kMostBracket; ++end) {
        if (text[end] == '(') ++level;
        if (text[end] == ')' && --level == 0) break;
      }
      if (end >= text.size() || level != 0 || text[end - 1] != ')') continue;
      const std::string_view inner = text.substr(at + 2, end - at - 3);
      int depth = 0;
      size_t from = 0;
      for (size_t i = 0; i <= inner.size(); ++i) {
        if (i < inner.size() && inner[i] == '(') ++depth;
        if (i < inner.size() && inner[i] == ')') --depth;
        if (i < inner.size() && (depth > 0 || (inner[i] != ',' && inner[i] != ';'))) continue;
        if (const auto assignment = arithmetic_assignment(inner.substr(from, i - from)))
          add(assignment->first, "$((" + assignment->second + "))");
        from = i + 1;
      }
    }
  }

  // The positional parameters given these words, each one or (a brace
  // list's) several: with `numbered`, "$1" the first word's, "$2" the
  // second's, else each any of them. "$@" and "$*" stand for all the words
  // at once ("set -- -9 -1; kill \"$@\"" is "kill -9 -1"), split again where
  // a kill reads them.
  void add_positional(const std::vector<std::vector<std::string>>& given, bool numbered) {
    std::string all;
    size_t count = 0;
    for (const std::vector<std::string>& made : given)
      for (const std::string& word : made) {
        all += (all.empty() ? "" : " ") + word;
        ++count;
      }
    // All of them first, so that they stay read past the first few words.
    if (count > 1)
      for (const char* name : {"@", "*"}) add(name, all);
    // "$#" counts the words as written and as their lists make them; where
    // they may move, any number up to that.
    add("#", std::to_string(given.size()));
    for (size_t n = numbered ? count : 0; n <= count; ++n) add("#", std::to_string(n));
    for (size_t k = 0; k < given.size(); ++k)
      for (const std::string& word : given[k]) {
        for (const char* name : {"@", "*"}) add(name, word);
        // Past the ninth they are spelled "${10}", "${11}", ….
        if (numbered) add(std::to_string(k + 1), word);
        for (size_t n = 0; n < 9 && !numbered; ++n) add(std::to_string(n + 1), word);
      }
  }

  // The words a word may make, and where it holds a substitution, any
  // the line prints ("set -- $(echo 1 -1)", "sh -c … _ \"$(echo -1)\"").
  std::vector<std::string> with_printed(std::vector<std::string> made,
                                        const std::string& word) const {
    if (word.contains("$(") || word.contains('`'))
      made.insert(made.end(), printed_.begin(), printed_.end());
    return made;
  }

  void add_printed(std::string word) {
    if (printed_.size() < kMostForms && std::ranges::find(printed_, word) == printed_.end())
      printed_.push_back(std::move(word));
  }

  void add(const std::string& name, const std::string& value) {
    std::vector<std::string>& held = values_[name];
    if (std::ranges::find(held, value) != held.end()) return;
    if (held.size() < kMostForms)
      held.push_back(value);
    else
      unsettled_[name] = true;
  }

  std::vector<RunForm> piece_forms(const WordPiece& piece, int depth, bool may_empty) const {
    const RunForm any{std::string(kAnyText), true};
    const RunForm empty{"", false};
    const std::vector<RunForm> unknown =
        may_empty ? std::vector<RunForm>{any, empty} : std::vector<RunForm>{any};
    if (piece.kind == PieceKind::kLiteral) {
      // "$[-1]", text to a shell that does not take "$[", is its value to
      // one that does.
      std::vector<RunForm> out{{piece.text, false}};
      if (!may_empty || depth >= kMostDepth) return out;
      WordPieces parts;
      size_t from = 0;
      for (size_t at = piece.text.find("$["); at != std::string::npos;
           at = piece.text.find("$[", at + 2))
        if (const std::optional<size_t> end = bracket_arithmetic_end(piece.text, at);
            end && at >= from) {
          if (at > from) parts.push_back({PieceKind::kLiteral, piece.text.substr(from, at - from)});
          parts.push_back({PieceKind::kUnknown, piece.text.substr(at, *end - at)});
          from = *end;
        }
      if (parts.empty()) return out;
      if (from < piece.text.size()) parts.push_back({PieceKind::kLiteral, piece.text.substr(from)});
      for (RunForm& form : forms(parts, depth + 1, may_empty))
        if (std::ranges::find(out, form) == out.end()) out.push_back(std::move(form));
      return out;
    }
    if (piece.kind == PieceKind::kPattern) return {{unescaped(piece.text), false}};
    if (depth >= kMostDepth) return unknown;
    if (const std::optional<std::string_view> expression = arithmetic_of(piece.text))
      return arithmetic_forms(*expression, depth, may_empty);
    // An unknown piece may be several expansions side by side ("$p$q").
    const std::string_view text = piece.text;
    WordPieces parts;
    for (size_t i = 0; i < text.size();) {
      size_t end = text.size();
      if (text[i] == '`') {
        end = std::min(text.find('`', i + 1), text.size() - 1) + 1;
      } else if (text.substr(i).starts_with("$[")) {
        const std::optional<size_t> e = bracket_arithmetic_end(text, i);
        if (!e) return unknown;
        end = *e;
      } else if (const std::optional<size_t> e =
                     text[i] == '$' ? expansion_end(text, i) : std::nullopt) {
        end = *e;
      } else {
        return unknown;  // a home folder ("~"), or what an outer shell filled in
      }
      parts.push_back({PieceKind::kUnknown, std::string(text.substr(i, end - i))});
      i = end;
    }
    if (parts.size() != 1) return forms(parts, depth, may_empty);
    std::vector<RunForm> out;
    const auto add_forms = [&](const std::string& text, bool literal = false) {
      // A value that is one arithmetic expansion is read whole ("$[0-1]").
      const WordPieces pieces = literal               ? read_word_pieces(text, true)
                                : arithmetic_of(text) ? WordPieces{{PieceKind::kUnknown, text}}
                                                      : read_word_pieces(text);
      for (RunForm& form : forms(pieces, depth + 1, may_empty))
        if (out.size() < kMostForms && std::ranges::find(out, form) == out.end())
          out.push_back(std::move(form));
    };
    // "$#" is the count of the parameters, held as a variable's value.
    const std::optional<std::string> name =
        text == "$#" || text == "${#}" ? std::optional<std::string>("#") : whole_variable(text);
    if (name) {
      // Each variable is read once; one that holds itself ("p=x$p") holds
      // any text there.
      const std::pair<std::string, bool> key{*name, may_empty};
      if (const auto done = resolved_.find(key); done != resolved_.end()) return done->second;
      if (!resolving_.insert(*name).second) return unknown;
      const auto values = values_.find(*name);
      if (values == values_.end() || unsettled_.contains(*name)) out = unknown;
      if (values != values_.end())
        for (const std::string& value : values->second)
          add_forms(value, literal_.contains({*name, value}));
      resolving_.erase(*name);
      return resolved_[key] = out;
    }
    // A cut of the parameters ("${@:2}", "${@: -1}") gives some of their
    // words, or none ("${@:1:0}-1" is "-1"); "${!#}" and "${!n}" one that a
    // count or a variable names, or none past the last.
    const auto parameter_words = [&] {
      std::vector<RunForm> words = piece_forms({PieceKind::kUnknown, "$@"}, depth + 1, may_empty);
      if (text != "${@}" && text != "${*}" && std::ranges::find(words, empty) == words.end())
        words.push_back(empty);
      return words;
    };
    if (text.starts_with("${@") || text.starts_with("${*") || text.starts_with("${!#") ||
        (text.starts_with("${!") && text.size() > 3 && text[3] >= '0' && text[3] <= '9'))
      return parameter_words();
    // "${!n}" is the variable n names, "${!n:-w}" and "${!n%x}" an operator
    // on it.
    if (text.starts_with("${!") && text.ends_with('}') && text.size() > 4) {
      size_t end = 3;
      while (end < text.size() && is_name_char(text[end])) ++end;
      const std::string_view rest = text.substr(end);
      if (end > 3 && (rest == "}" || std::string_view(":-=+?%#/^,").contains(rest[0]))) {
        const std::string name(text.substr(3, end - 3));
        const auto values = values_.find(name);
        if (values == values_.end() || unsettled_.contains(name)) out = unknown;
        for (const std::string& value :
             values == values_.end() ? std::vector<std::string>{} : values->second)
          if (const std::optional<std::string> named = whole_variable("${" + value + "}"))
            for (RunForm& form :
                 piece_forms({PieceKind::kUnknown, "${" + *named + std::string(rest)}, depth + 1,
                             may_empty))
              if (out.size() < kMostForms && std::ranges::find(out, form) == out.end())
                out.push_back(std::move(form));
        return out;
      }
    }
    // "${p:-w}", "${2:-w}", "${p^^}", "${p%x}": what p holds, the word an
    // operator may give, or any text.
    if (text.starts_with("${") && text.size() > 2 && is_name_char(text[2])) {
      const bool digits = text[2] >= '0' && text[2] <= '9';
      size_t end = 2;
      while (end < text.size() &&
             (digits ? text[end] >= '0' && text[end] <= '9' : is_name_char(text[end])))
        ++end;
      out.push_back(any);
      if (may_empty && !never_empty(piece.text)) out.push_back(empty);
      // A removal, replacement or substring of a known value leaves the
      // words remote/shell/parameter_cuts.h reads.
      const std::string name(text.substr(2, end - 2));
      const std::optional<Cut> cut = cut_of(text, name);
      if (const auto values = values_.find(name); values != values_.end())
        for (const std::string& value : values->second) {
          const size_t first = out.size();
          add_forms(value);
          if (!cut) continue;
          std::vector<std::string> left;
          for (size_t f = first; f < out.size(); ++f)
            if (!out[f].any) cut_results(out[f].text, *cut, left, CutPlaces::kAnywhere);
          for (std::string& word : left)
            if (RunForm form{std::move(word), false};
                out.size() < kMostForms && std::ranges::find(out, form) == out.end())
              out.push_back(std::move(form));
        }
      const std::vector<std::string> given = expansion_forms(piece.text);
      for (size_t f = 1; f < given.size(); ++f) add_forms(given[f]);
      return out;
    }
    // A substitution of one echo or printf is what it writes, whole (in
    // quotes) or each word of it.
    if (const std::optional<std::string_view> command = substituted(piece.text)) {
      const ParsedCommand inner = parse_sh_new(*command);
      const std::optional<std::string> text =
          inner.commands.size() == 1 ? printed_text(inner.commands[0]) : std::nullopt;
      if (!text) return unknown;
      add_forms(*text);
      for (std::string_view word : utf8::split_white_space(*text)) add_forms(std::string(word));
      return out;
    }
    return unknown;
  }

  // A value in single quotes that eval reads again is no longer text.
  static bool evaluated(const ParsedCommand& parsed, const std::string& name) {
    return std::ranges::any_of(parsed.scripts, [&](const ShellScript& script) {
      return script.same_shell && names_variable(script.text, name);
    });
  }

  std::map<std::string, std::vector<std::string>> values_;
  std::set<std::string> references_;
  std::set<std::pair<std::string, std::string>> literal_;
  std::map<std::string, bool> unsettled_;
  std::vector<std::string> printed_;
  mutable std::map<std::pair<std::string, bool>, std::vector<RunForm>> resolved_;
  mutable std::set<std::string> resolving_;
};

// A pattern with a piece that may be any text that such a piece alone
// may make match any name (that of a process "x" whole): the line spells
// no target of its own there, and the pattern is read as written.
bool chosen_at_run_time(const RunForm& form, bool regex) {
  if (!form.any) return false;
  if (!regex) return kill_pattern_matches(form.text, "x");
  const KillRegex* read = read_regex(form.text);
  return !read || read->matches_whole("x");
}

// The commands of an eval's text where the outer line fills in part of an
// expansion the text reads again, as the parser's own reading of "eval rm
// -rf \$$b" does for a plain name, here with every value the line may give
// ("eval kill -9 \$$#" runs "kill -9 $2" after "set -- 1 -1"): each choice
// of the words' settled forms, joined by blanks, read as a line of its own.
std::vector<SimpleCommand> evaluated_commands(const SimpleCommand& eval, const LineValues& values) {
  std::vector<SimpleCommand> out;
  const auto refers_again = [](const WordPieces& pieces) {
    return std::ranges::any_of(pieces, [](const WordPiece& p) {
      return p.kind == PieceKind::kLiteral && p.text.contains('$');
    });
  };
  bool again = false;
  for (size_t k = 0; k < eval.args.size() && !again; ++k)
    again = std::ranges::any_of(arg_pieces(eval, k), refers_again);
  if (!again) return out;
  std::vector<std::string> texts{""};
  for (size_t k = 0; k < eval.args.size(); ++k) {
    std::vector<std::string> made;
    for (const WordPieces& pieces : arg_pieces(eval, k))
      for (const RunForm& form : values.forms(pieces, 0))
        if (!form.any && std::ranges::find(made, form.text) == made.end())
          made.push_back(form.text);
    if (made.empty() || texts.size() * made.size() > kMostForms) return out;
    std::vector<std::string> next;
    for (const std::string& text : texts)
      for (const std::string& word : made) next.push_back(text + (text.empty() ? "" : " ") + word);
    texts = std::move(next);
  }
  for (const std::string& text : texts)
    for (SimpleCommand& c : parse_sh_new(text).commands)
      if (made_at_run_time(c) && out.size() < kMostForms) out.push_back(std::move(c));
  return out;
}

}  // namespace

void add_run_time_patterns(ParsedCommand& parsed, std::string_view line) {
  const bool made = std::ranges::any_of(parsed.commands, [](const SimpleCommand& c) {
    return made_at_run_time(c) &&
           (c.via_xargs || std::ranges::any_of(c.args, [](const std::string& a) {
              return a.find_first_of("$`{") != std::string::npos;
            }));
  });
  if (!made) return;
  const LineValues values(parsed, line);
  // A shell that takes "$[" keeps what stands up to its "]" one word, where
  // the reader cut it at blanks and brackets ("$[ 0 - 1 ]", "$[(-1)]"): the
  // expressions of the line and its scripts that such a cut splits, for a
  // kill word that opens one.
  std::vector<std::string> bracketed;
  std::vector<std::string_view> texts = {line};
  for (const ShellScript& script : parsed.scripts) texts.push_back(script.text);
  size_t looked = 0;
  for (std::string_view text : texts)
    for (size_t at = text.find("$[");
         at != std::string_view::npos && looked < kMostAdded && bracketed.size() < kMostForms;
         at = text.find("$[", at + 2), ++looked)
      if (const std::optional<size_t> end = bracket_arithmetic_end(text, at)) {
        const std::string_view expression = text.substr(at + 2, *end - at - 3);
        if (expression.find_first_of(" \t\n()") != std::string_view::npos)
          bracketed.emplace_back(expression);
      }
  for (size_t k = 0, given = parsed.commands.size(); k < given; ++k)
    if (parsed.commands[k].program == "eval")
      for (SimpleCommand& c : evaluated_commands(parsed.commands[k], values))
        parsed.commands.push_back(std::move(c));
  std::vector<SimpleCommand> added;
  // Each command as it may run once: the same pattern given twice adds
  // nothing to read.
  std::set<std::pair<std::string, std::vector<std::string>>> seen;
  for (const SimpleCommand& c : parsed.commands) {
    if (!made_at_run_time(c)) continue;
    const std::vector<size_t> places = target_places(c);
    // Each form holds the command's other words and the one pattern it
    // puts in place of `k` (or after the words): the other patterns are
    // read in their own forms and in the command itself. kept_before[k]
    // is where in the other words the pattern of place k stands.
    std::vector<bool> is_place(c.args.size(), false);
    for (size_t k : places) is_place[k] = true;
    std::vector<std::string> kept;
    std::vector<size_t> kept_before(c.args.size() + 1);
    for (size_t j = 0; j < c.args.size(); ++j) {
      kept_before[j] = kept.size();
      if (!is_place[j]) kept.push_back(c.args[j]);
    }
    kept_before[c.args.size()] = kept.size();
    // Each pattern is put in each spot once, however many places give it.
    std::set<std::pair<size_t, std::string>> tried;
    const auto add = [&](size_t k, std::string pattern) {
      if (added.size() >= kMostAdded) return;
      const size_t at = kept_before[std::min(k, c.args.size())];
      if (!tried.emplace(at, pattern).second) return;
      SimpleCommand form;
      form.program = c.program;
      form.via_xargs = c.via_xargs;
      form.args.reserve(kept.size() + 1);
      form.args.insert(form.args.end(), kept.begin(),
                       kept.begin() + static_cast<std::ptrdiff_t>(at));
      // A kill's number may split into several words ("x='-9 -1'; kill $x").
      if (c.program == "kill" && utf8::split_white_space(pattern).size() > 1)
        for (std::string_view word : utf8::split_white_space(pattern)) form.args.emplace_back(word);
      else
        form.args.push_back(std::move(pattern));
      form.args.insert(form.args.end(), kept.begin() + static_cast<std::ptrdiff_t>(at), kept.end());
      if (seen.emplace(form.program, form.args).second) added.push_back(std::move(form));
    };
    const bool regex = reads_regex(c);
    // A process number is no pattern: one that may be any text names none;
    // so too a file dd writes.
    const auto counts = [&](const RunForm& form) {
      return c.program == "kill" || c.program == "dd" ? !form.any
                                                      : !chosen_at_run_time(form, regex);
    };
    const bool number = c.program == "kill";
    for (size_t k = 0; number && k < c.args.size(); ++k) {
      const size_t open = c.args[k].rfind("$[");
      if (open == std::string::npos || c.args[k].find(']', open) != std::string::npos) continue;
      for (const std::string& expression : bracketed)
        for (const RunForm& form : values.arithmetic_forms(expression, 0, true))
          if (!form.any) add(k, c.args[k].substr(0, open) + form.text);
    }
    for (size_t k : places)
      for (const WordPieces& pieces : arg_pieces(c, k))
        for (RunForm& form :
             values.forms(number ? with_bracket_arithmetic(pieces) : pieces, 0, number))
          if (form.text != c.args[k] && counts(form)) add(k, std::move(form.text));
    if (c.via_xargs)
      for (const std::string& word : values.printed())
        for (RunForm& form : values.forms(read_word_pieces(word), 0, number))
          if (counts(form)) add(c.args.size(), std::move(form.text));
  }
  parsed.commands.insert(parsed.commands.end(), std::make_move_iterator(added.begin()),
                         std::make_move_iterator(added.end()));
}

}  // namespace remote::danger
