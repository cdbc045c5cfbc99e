#include "remote/danger/printed_targets.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <ranges>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "base/strings.h"
#include "base/utf8.h"
#include "remote/danger/cd_tracking.h"
#include "remote/danger/find_reach.h"
#include "remote/danger/glob_pattern.h"
#include "remote/danger/hard_block.h"
#include "remote/shell/command.h"
#include "remote/shell/escapes.h"
#include "remote/shell/held_writes.h"
#include "remote/shell/input_copies.h"
#include "remote/shell/line_functions.h"
#include "remote/shell/parameter_cuts.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/positional_words.h"
#include "remote/shell/reading_budget.h"
#include "remote/shell/statements.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/variables.h"
#include "remote/shell/xargs_options.h"

namespace remote::danger {
namespace {

// Stands in a word wherever a command substitution was.
constexpr std::string_view kSubstitution = "$(\xE2\x80\xA6)";

// What the reading can only guess: that a variable holds an empty value
// the line gives it beside others (which of them a command meets is not
// settled), what any variable holds past the names it follows, or what a
// cut leaves of a variable past the values kept.
// `taken`: the reading takes such a guess; `made`: it did.
struct Guesses {
  bool taken = true;
  bool made = false;
};
thread_local Guesses t_guesses;

// The word is what a call past the budget leaves for a folder or a value
// (kAnyFolder): any folder, which the reading takes for the root only as
// a guess.
bool any_folder(std::string_view word) {
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
    word = word.substr(1, word.size() - 2);
  if (word != kAnyFolder || !t_guesses.taken) return false;
  t_guesses.made = true;
  return true;
}

// What printf writes: the format with its escapes applied and each
// conversion replaced by the next argument ("%c" its first character, "%b"
// with its escapes applied, a precision cuts it), used again while
// arguments are left. Past 64 KiB the arguments left are added as they are,
// so that a short line cannot make a long output.
std::string printf_output(const std::vector<std::string>& args) {
  constexpr size_t kMost = 64 * 1024;
  size_t k = 0;
  if (k < args.size() && args[k] == "-v") return "";  // into a variable
  if (k < args.size() && args[k] == "--") ++k;
  if (k >= args.size()) return "";
  const std::string_view format = args[k++];
  std::string out;
  auto next_argument = [&]() { return k < args.size() ? args[k++] : std::string(); };
  for (bool first = true; first || k < args.size(); first = false) {
    bool consumed = false;
    for (size_t i = 0; i < format.size();) {
      if (format[i] == '\\') {
        i = decode_escape(format, i, out);
        continue;
      }
      if (format[i] != '%') {
        out += format[i++];
        continue;
      }
      if (i + 1 < format.size() && format[i + 1] == '%') {
        out += '%';
        i += 2;
        continue;
      }
      // Flags, a width and a precision; a '*' takes an argument.
      size_t j = i + 1;
      std::optional<size_t> precision;
      auto number = [&](std::optional<size_t>* into) {
        size_t value = 0;
        for (; j < format.size() &&
               (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '*');
             ++j) {
          if (format[j] == '*') {
            (void)next_argument();
            value = 0;
          } else {
            value = std::min<size_t>(value * 10 + static_cast<size_t>(format[j] - '0'), 1 << 20);
          }
        }
        if (into) *into = value;
      };
      while (j < format.size() &&
             std::string_view("-+ #0").find(format[j]) != std::string_view::npos)
        ++j;
      number(nullptr);
      if (j < format.size() && format[j] == '.') {
        ++j;
        number(&precision);
      }
      const char conversion = j < format.size() ? format[j] : 's';
      std::string argument = next_argument();
      consumed = true;
      if (conversion == 'b') argument = decode_escapes(argument);
      if (conversion == 'c') argument = argument.substr(0, 1);
      if (precision && (conversion == 's' || conversion == 'b'))
        argument.resize(std::min(argument.size(), *precision));
      out += argument;
      i = j + 1;
    }
    if (!consumed) break;
    if (out.size() > kMost) {
      for (; k < args.size(); ++k) out += ' ' + args[k];
      break;
    }
  }
  return out;
}

// The words a text splits into at white space and NUL (as xargs splits its
// input, with or without -0), empty ones left out.
void add_split(std::string_view text, std::vector<std::string>& words) {
  std::string word;
  for (char c : text) {
    if (c == '\0' || std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
}

}  // namespace

std::optional<std::string> printed_text(const SimpleCommand& c) {
  if (c.program == "printf") return printf_output(c.args);
  if (c.program != "echo") return std::nullopt;
  size_t k = 0;
  while (k < c.args.size() && c.args[k].size() >= 2 && c.args[k][0] == '-' &&
         c.args[k].find_first_not_of("neE", 1) == std::string::npos)
    ++k;
  std::string out;
  for (; k < c.args.size(); ++k) out += (out.empty() ? "" : " ") + decode_escapes(c.args[k]);
  return out;
}

namespace {

// The command an xargs stage given no options runs, its first word on
// ("xargs sh -c 'rm -rf \"$1\"' _" is "sh -c …").
std::optional<std::string_view> after_plain_xargs(std::string_view stage) {
  while (!stage.empty() && std::isspace(static_cast<unsigned char>(stage.front())))
    stage.remove_prefix(1);
  if (!stage.starts_with("xargs") || stage.size() < 7 ||
      !std::isspace(static_cast<unsigned char>(stage[5])))
    return std::nullopt;
  stage.remove_prefix(6);
  while (!stage.empty() && std::isspace(static_cast<unsigned char>(stage.front())))
    stage.remove_prefix(1);
  if (stage.empty() || stage.front() == '-') return std::nullopt;
  return stage;
}

// What the stages of a statement write on to the next, where the line
// tells: what echo or printf prints, and what a program that copies its
// input writes: its here-string, else what the stage before it wrote. Output
// made as the line runs is not known here.
struct Written {
  std::vector<std::string> texts;
  // Beside each stage: which of the texts it writes, and whether it copies.
  std::vector<std::optional<size_t>> text;
  std::vector<bool> copy;
};

Written written_on(const Statement& statement) {
  Written out;
  for (size_t k = 0; k < statement.size(); ++k) {
    const std::shared_ptr<const ParsedCommand> parsed = parse_sh_kept(statement[k]);
    std::optional<std::string> own;
    bool copy = false;
    std::optional<size_t> handed_on;
    if (!parsed->commands.empty()) {
      const SimpleCommand& c = parsed->commands.back();
      own = printed_text(c);
      copy = !own && copies_input(c.program, c.args);
      if (copy) {
        const HereInput input = here_input(statement[k]);
        if (!input.strings.empty()) {
          const ShellWord& word = input.strings.back();
          if (!word.expands || (!word.text.contains("$(") && !word.text.contains('`')))
            own = word.text;
        } else if (k > 0) {
          handed_on = out.text.back();
        }
      }
    }
    if (own && !own->contains(kSubstitution)) {
      handed_on = out.texts.size();
      out.texts.push_back(std::move(*own));
    }
    out.text.push_back(handed_on);
    out.copy.push_back(copy);
  }
  return out;
}

// How many process substitutions of one stage are read.
constexpr size_t kMostSubstitutions = 16;

// A process substitution of one echo or printf is a file that holds what
// it prints: the stage as it runs with that as its input ("sh < <(echo
// X)", and "bash <(echo X)", a shell that reads it as its script), and
// after source or ".", what is printed as a line of its own; the first
// such substitution of the stage.
void add_substituted_scripts(const std::string& stage, std::vector<std::string>& out) {
  size_t read = 0;
  for (size_t at = stage.find("<("); at != std::string::npos && read < kMostSubstitutions;
       at = stage.find("<(", at + 2), ++read) {
    size_t end = std::string::npos;
    for (size_t i = at + 1, level = 0; i < stage.size() && end == std::string::npos; ++i) {
      if (stage[i] == '(') ++level;
      if (stage[i] == ')' && --level == 0) end = i;
    }
    if (end == std::string::npos) return;
    const ParsedCommand inner = parse_sh_new(std::string_view(stage).substr(at + 2, end - at - 2));
    if (inner.commands.size() != 1) continue;
    const std::optional<std::string> text = printed_text(inner.commands[0]);
    if (!text || text->contains(kSubstitution)) continue;
    std::string before = stage.substr(0, at);
    while (!before.empty() && std::isspace(static_cast<unsigned char>(before.back())))
      before.pop_back();
    if (before.ends_with('<')) before.pop_back();
    out.push_back(before + ' ' + stage.substr(end + 1) + " <<< " + single_quoted(*text));
    std::string_view program = stage;
    program.remove_prefix(std::min(program.find_first_not_of(" \t"), program.size()));
    program = program.substr(0, program.find_first_of(" \t<"));
    if (program == "source" || program == ".") out.push_back(*text);
    // One at a time: the stage read again reads the next.
    return;
  }
}

}  // namespace

std::vector<std::string> stages_given_what_is_printed(std::string_view command) {
  std::vector<std::string> out;
  const std::shared_ptr<const SplitText> split = split_kept(command);
  for (const Statement& statement : split->statements) {
    for (const std::string& stage : statement) add_substituted_scripts(stage, out);
    if (statement.size() < 2) continue;
    const Written written = written_on(statement);
    for (size_t k = 1; k < statement.size(); ++k) {
      // A copy does nothing with what it is handed but write it on.
      if (!written.text[k - 1] || written.copy[k]) continue;
      const std::string& text = written.texts[*written.text[k - 1]];
      out.push_back(statement[k] + " <<< " + single_quoted(text));
      if (const std::optional<std::string_view> run = after_plain_xargs(statement[k])) {
        std::string line(*run);
        std::vector<std::string> words;
        add_split(text, words);
        for (const std::string& word : words) line += ' ' + single_quoted(word);
        out.push_back(std::move(line));
      }
    }
  }
  return out;
}

namespace {

// The paths a command prints, as far as its words tell; none for any other
// command.
std::vector<std::string> printed_paths(const SimpleCommand& c) {
  std::vector<std::string> paths;
  const std::string& p = c.program;
  if (p == "find") {
    for (const std::string& start : find_start_folders(c.args))
      if (!start.empty()) paths.push_back(start);
  } else if (const std::optional<std::string> text = printed_text(c)) {
    add_split(*text, paths);
  } else if (p == "pwd") {
    paths.emplace_back(".");
  } else if (p == "realpath" || p == "readlink" || p == "dirname" ||
             (p == "ls" && short_flag_with(c.args, 'd'))) {
    for (const std::string& a : collect_non_flag_args(c.args)) {
      if (a.empty()) continue;
      paths.push_back(p == "dirname" ? folder_above(a) : a);
    }
  }
  return paths;
}

// The folders a listing command lists the entries of: its words that are
// no option, or where it stands when there are none or an option may take
// one of them as its value ("ls -I x", "du -d 1 ~"). Nothing for any other
// command.
std::vector<std::string> listed_folders(const SimpleCommand& c) {
  struct Lister {
    std::string_view program;
    std::string_view valued;  // short options that take the next word
  };
  static constexpr Lister kListers[] = {
      {"ls", "ITw"},           {"dir", "ITw"},        {"vdir", "ITw"},   {"du", "BdtX"},
      {"tree", "LPIoHT"},      {"stat", "ct"},        {"exa", "LIs"},    {"eza", "LIs"},
      {"fd", "tedEcjx"},       {"fdfind", "tedEcjx"}, {"locate", "dln"}, {"plocate", "dln"},
      {"compgen", "AGWXPSFC"}, {"rg", "gtTej"}};
  const auto lister = std::ranges::find(kListers, c.program, &Lister::program);
  // rg lists files only with --files; otherwise it writes lines it found.
  if (c.program == "rg" && std::ranges::find(c.args, "--files") == c.args.end()) return {};
  // "ls -d" writes the paths it is given (printed_paths).
  if (lister == std::end(kListers) ||
      (is_listed_word(c.program, {"ls", "dir", "vdir"}) && short_flag_with(c.args, 'd')))
    return {};
  std::vector<std::string> folders = collect_non_flag_args(c.args);
  const bool valued = std::ranges::any_of(c.args, [&](const std::string& a) {
    return a.starts_with("--") ? a.find('=') == std::string::npos
                               : a.size() >= 2 && a[0] == '-' &&
                                     lister->valued.find(a.back()) != std::string_view::npos;
  });
  if (folders.empty() || valued) folders.emplace_back(".");
  return folders;
}

bool is_deletion(const std::string& program) {
  return is_listed_word(program, {"rm", "rd", "del", "rmdir", "remove-item", "unlink", "shred"});
}

// A word that is a substitution and nothing more but separators and
// patterns: "$(…)", "$(…)/", "$(…)/*".
bool is_whole_substitution(std::string_view word) {
  if (!word.starts_with(kSubstitution)) return false;
  word.remove_prefix(kSubstitution.size());
  return word.find_first_not_of("/*.") == std::string_view::npos;
}

// A statement whose first stage closes a group or a loop ("} | xargs …",
// "done | xargs …"): the statements before it feed its pipe too.
bool closes_a_group(std::string_view stage) {
  const std::string_view t = utf8::trim(stage);
  for (std::string_view closer : {"}", ")", "done", "fi", "esac"})
    if (t.starts_with(closer) &&
        (t.size() == closer.size() || !std::isalnum(static_cast<unsigned char>(t[closer.size()]))))
      return true;
  return false;
}

// The commands of a stage that is a subshell ("(cd ~; rm -rf *) 2>&1"),
// between its parentheses, without the bodies of its here-documents,
// which are data; nothing for any other stage ("((…))" is arithmetic).
std::optional<std::string> subshell_text(std::string_view stage) {
  const std::string_view t = utf8::trim(stage);
  if (!t.starts_with('(') || t.starts_with("((")) return std::nullopt;
  return without_heredoc_bodies(find_closing_paren(collect_chars(t), 1).inner);
}

// What the commands seen so far print: the root, a home folder or a
// folder below one, which a deletion with -r takes whole, or a walk of all
// below one (find), which feeds a deletion without -r as well. Split at
// blanks (xargs without -0, a substitution), any path below the root or a
// home may give it: "~/ x" holds "~/"; split at NUL only, a path is itself.
// It may also print an option that makes a deletion recursive ("echo -rf ~"),
// or the names of the entries of such a folder elsewhere ("ls ~"), which
// reach them where a deletion writes a folder before each ("rm -rf ~/{}").
struct Feeds {
  bool path = false;
  bool whole_path = false;
  bool walk = false;
  bool options = false;
  bool names = false;

  void add(const Feeds& other) {
    path = path || other.path;
    whole_path = whole_path || other.whole_path;
    walk = walk || other.walk;
    options = options || other.options;
    names = names || other.names;
  }
  bool feed(bool recursive, bool nul, bool prefixed) const {
    if (!recursive && !options) return walk;
    return (nul ? whole_path : path) || (names && prefixed);
  }
};

// The words a text splits into at blanks.
std::vector<std::string> words_at_blanks(std::string_view text) {
  std::vector<std::string> out;
  for (size_t from = text.find_first_not_of(" \t\n"); from != std::string_view::npos;) {
    const size_t blank = text.find_first_of(" \t\n", from);
    out.emplace_back(text.substr(from, blank - from));
    from = text.find_first_not_of(" \t\n", blank);
  }
  return out;
}

Feeds with_feeds(Feeds feeds, const Feeds& more) {
  feeds.add(more);
  return feeds;
}

// A folder's path without the steps that stay in place: "~/", ".//" and
// "./." are "~" and ".".
std::string without_still_steps(std::string_view path) {
  std::string out = path.starts_with('/') ? "/" : "";
  for (std::string_view piece : collect_split(path, '/')) {
    if (piece.empty() || (piece == "." && !out.empty())) continue;
    if (!out.empty() && out != "/") out += '/';
    out += piece;
  }
  return out.empty() ? "." : out;
}

// What basename writes: the last name of each path it is given (of the
// first alone without -a, -s or --multiple, the second being a suffix).
// Those are the entries of the folders above them, which a deletion
// reaches where the line stands in such a folder, or where it writes the
// folder before each name.
Feeds basename_feeds(const SimpleCommand& c, const Whereabouts& here) {
  const bool multiple = std::ranges::any_of(c.args, [](const std::string& a) {
    return a == "--multiple" || a.starts_with("--suffix") ||
           (a.size() >= 2 && a[0] == '-' && a[1] != '-' &&
            a.find_first_of("as") != std::string::npos);
  });
  std::vector<std::string> paths = collect_non_flag_args(c.args);
  if (!multiple && paths.size() > 1) paths.resize(1);
  Feeds feeds;
  const std::string standing = without_still_steps(here.from_here("."));
  for (const std::string& path : paths) {
    const std::string folder = here.from_here(folder_above(path));
    if (!targets_root_or_home({folder}, false, true)) continue;
    if (without_still_steps(folder) == standing) feeds.path = feeds.whole_path = true;
    feeds.names = true;
  }
  return feeds;
}

// What a command prints, with the relative folders it starts from read as
// from where the line stands ("cd ~; find . | xargs rm -f").
Feeds feeds_of(const SimpleCommand& c, const Whereabouts& here) {
  const std::vector<std::string> listed = listed_folders(c);
  if (!listed.empty()) {
    // Its entries, each of which a deletion takes whole: the folder's
    // content, every name of it. ls and its kind write names alone, which
    // are the entries where the line stands in the folder, or a pattern
    // named them.
    const bool bare = is_listed_word(c.program, {"ls", "dir", "vdir", "exa", "eza"});
    Feeds feeds;
    for (const std::string& folder : listed) {
      if (!targets_root_or_home({here.from_here(folder)}, false, true)) continue;
      const bool here_or_pattern =
          without_still_steps(here.from_here(folder)) == without_still_steps(here.from_here(".")) ||
          folder.find_first_of("*?[") != std::string::npos;
      if (bare && !here_or_pattern) {
        feeds.names = true;
      } else {
        feeds.path = feeds.whole_path = true;
        // These write every file below too.
        feeds.walk = feeds.walk ||
                     is_listed_word(c.program, {"tree", "fd", "fdfind", "locate", "plocate", "rg"});
      }
    }
    return feeds;
  }
  if (c.program == "basename") return basename_feeds(c, here);
  std::vector<std::string> paths = printed_paths(c);
  Feeds feeds;
  const bool find = c.program == "find";
  if (!find)
    feeds.options = is_recursive_delete(paths) || may_hold_option(paths) ||
                    std::ranges::any_of(paths, [](const std::string& p) {
                      return p.starts_with("--r") || p.starts_with("--R");
                    });
  // Relative paths, "$PWD" and what pwd prints, as from where the line stands.
  for (std::string& p : paths) p = here.from_here(p);
  if (!targets_root_or_home(paths, false, find)) return feeds;
  if (!find) {
    feeds.path = feeds.whole_path = true;
    return feeds;
  }
  // A find prints everything it walks, or what its tests select, which
  // may hold the start folder itself.
  const FindEffects effects = find_effects(c.args, {}, c.pieces);
  if (effects.prints_other || effects.prints == FindReach::kEverything) return {true, true, true};
  feeds.path = effects.prints != FindReach::kNone;
  // Every folder, each whole to a recursive deletion.
  if (effects.prints == FindReach::kEveryFolder) {
    feeds.whole_path = true;
    return feeds;
  }
  feeds.whole_path = effects.prints == FindReach::kSelected &&
                     may_take_guarded_start(c.args, paths, false, true, c.pieces);
  return feeds;
}

// The input delimiter xargs reads as NUL: "\0", "\000", "\x00", ...
bool is_nul_delimiter(std::string_view d) {
  return is_listed_word(d, {"\\0", "\\00", "\\000", "\\x0", "\\x00"});
}

// An xargs in the stage splits its input at NUL only: the last of its
// options -0 (--null) and -d (--delimiter) asks for that. Its options are
// read to the command it runs; one this reading does not know, or a word
// the shell may still turn into other words, leaves the separator
// unknown, which counts as splitting at blanks. `replace` gets the text its
// -I, -i or --replace stands each input for ("{}" when none is given).
bool splits_at_nul(std::string_view stage, std::string& replace) {
  replace = "{}";
  const std::vector<ShellWord> words = shell_words(stage);
  auto it = std::ranges::find_if(words, [](const ShellWord& w) {
    return !w.expands && (w.text == "xargs" || w.text.ends_with("/xargs"));
  });
  if (it == words.end()) return false;
  bool nul = false;
  // An option's value: the rest of its word, or the next word; nothing
  // when the shell may make that several words. A value the shell fills
  // in is no delimiter that is known.
  auto value = [&](std::string_view rest) -> std::optional<std::string> {
    if (!rest.empty()) return std::string(rest);
    if (++it == words.end() || it->splits) return std::nullopt;
    return it->expands ? "?" : it->text;
  };
  for (++it; it != words.end(); ++it) {
    if (it->expands) return false;
    const std::string_view w = it->text;
    // A redirection ("2>/dev/null", "> log") may stand among the options.
    const std::string_view op = w.substr(std::min(w.find_first_not_of("0123456789"), w.size()));
    if (op.starts_with('<') || op.starts_with('>') || op.starts_with("&>")) {
      // An operator alone has its target in the next word.
      if (op.find_first_not_of("<>&|") == std::string_view::npos && it + 1 != words.end()) ++it;
      continue;
    }
    if (w == "--") break;
    if (w.size() < 2 || w[0] != '-') break;  // the command it runs
    if (w[1] == '-') {
      const size_t equals = w.find('=');
      const XargsOption* option = xargs_long_option(w.substr(2, equals - 2));
      if (!option || (option->value == OptionValue::kNone && equals != std::string_view::npos))
        return false;
      const std::string_view attached =
          equals == std::string_view::npos ? std::string_view() : w.substr(equals + 1);
      std::optional<std::string> given;
      if (option->value == OptionValue::kRequired) {
        given = value(attached);
        if (!given) return false;
      }
      if (option->letter == '0') nul = true;
      if (option->letter == 'd') nul = is_nul_delimiter(*given);
      if (option->letter == 'i' && !attached.empty()) replace = attached;
      continue;
    }
    for (size_t i = 1; i < w.size(); ++i) {
      const XargsOption* option = xargs_short_option(w[i]);
      if (!option) return false;
      if (option->letter == '0') nul = true;
      if (option->value == OptionValue::kRequired) {
        const std::optional<std::string> given = value(w.substr(i + 1));
        if (!given) return false;
        if (option->letter == 'd') nul = is_nul_delimiter(*given);
        if (option->letter == 'I') replace = *given;
        break;
      }
      if (option->letter == 'i' && i + 1 < w.size()) replace = w.substr(i + 1);
      if (option->value == OptionValue::kJoined) break;  // the rest of the word, when any
    }
  }
  return nul;
}

// A target of the deletion writes a folder before what it is handed
// ("~/{}", "~/$f", "$HOME/$f"; `replace` is what xargs fills in, "{}" or
// the text its -I names).
bool prefixes_targets(const SimpleCommand& c, const std::string& replace) {
  return std::ranges::any_of(collect_non_flag_args(c.args), [&](const std::string& a) {
    const size_t braces = replace.empty() ? std::string::npos : a.rfind(replace);
    const size_t dollar = a.rfind('$');
    const size_t at = braces == std::string::npos   ? dollar
                      : dollar == std::string::npos ? braces
                                                    : std::max(braces, dollar);
    return at != std::string::npos && at > 0;
  });
}

// The deletion takes what it is handed as whole names: xargs adds them as
// words of their own, or puts each where its replace text is a target
// alone; a target is a variable and nothing more ("$f", "${a[@]}").
bool takes_names_whole(const SimpleCommand& c, bool by_xargs, const std::string& replace) {
  const std::vector<std::string> targets = collect_non_flag_args(c.args);
  if (by_xargs && std::ranges::none_of(c.args, [&](const std::string& a) {
        return !replace.empty() && a.contains(replace);
      }))
    return true;
  return std::ranges::any_of(targets, [&](const std::string& a) {
    if (by_xargs && a == replace) return true;
    std::string_view v = a;
    if (!v.starts_with('$')) return false;
    v.remove_prefix(1);
    const bool braced = v.starts_with('{');
    if (braced) {
      if (!v.ends_with('}')) return false;
      v = v.substr(1, v.size() - 2);
      if (v.ends_with("[@]") || v.ends_with("[*]")) v.remove_suffix(3);
    }
    return v == "@" || v == "*" || (!v.empty() && std::ranges::all_of(v, is_name_char));
  });
}

// A target that names every entry where the deletion runs: ".", "*", "./*",
// ".[!.]*".
bool names_everything_here(const std::string& target) {
  std::string_view t = target;
  while (t.starts_with("./")) t.remove_prefix(2);
  while (t.starts_with('/')) t.remove_prefix(1);
  return t.empty() || t == "." || takes_most_names(t);
}

// A deletion that takes its targets from another command's output.
bool takes_printed_targets(const SimpleCommand& c) {
  return is_deletion(c.program) &&
         (c.via_xargs || std::ranges::any_of(collect_non_flag_args(c.args), is_whole_substitution));
}

// What words or lines hold as paths, each cut at blanks and read from
// where the line stands.
Feeds handed_text(const std::vector<std::string>& texts, const Whereabouts& here) {
  std::vector<std::string> words;
  for (const std::string& t : texts) {
    draw(t.size());
    add_split(t, words);
  }
  for (std::string& w : words) w = here.from_here(w);
  Feeds feeds;
  if (!words.empty() && targets_root_or_home(words, false)) feeds.path = feeds.whole_path = true;
  return feeds;
}

// What a read or mapfile is handed: the lines whole, cut into the parts a
// delimiter may leave, and cut anywhere (a count of characters).
struct Handed {
  Feeds whole;
  Feeds cut;
  Feeds counted;
  void add(const Handed& other) {
    whole.add(other.whole);
    cut.add(other.cut);
    counted.add(other.counted);
  }
};

// What a cut may leave of a path (remote/shell/parameter_cuts.h), where a
// '~' a cut leaves at the front that did not begin the value is a name,
// not the home ("x/~" cut to "~").
// A replacement or a substring may also leave any of the words a cut at
// its slashes does: its value may be one the line does not show ("read d"),
// its pattern may match otherwise (extglob, nocasematch), and what it
// leaves may split where it stands unquoted. Where the value is `exact`
// (one the line surely gives, which no IFS splits) and plain text, the
// word the shell makes is all it leaves ("build/" with "build" replaced
// by "dist" is "dist/"), a replacement's letters matched in either case.
void path_cut_results(const std::string& value, const Cut& cut, std::vector<std::string>& out,
                      bool exact = false) {
  const size_t first = out.size();
  const bool plain = std::ranges::all_of(value, [](char c) {
    return c > ' ' && c < 0x7f && !std::string_view("~$`\\'\"*?[").contains(c);
  });
  cut_results(value, cut, out, exact && plain ? CutPlaces::kExact : CutPlaces::kSlashes);
  if ((cut.op == '/' || cut.op == ':') && !(exact && plain)) {
    Cut wide;
    wide.op = cut.op;
    wide.longest = cut.longest;
    cut_results(value, wide, out, CutPlaces::kSlashes);
  }
  if (value.starts_with('~')) return;
  for (size_t k = first; k < out.size(); ++k)
    if (out[k].starts_with('~')) out[k] = "./" + out[k];
}

// Each expansion of the variable in the word gives its value whole, or a
// default where it is empty ("$d", "${d}", "${d:-x}"): none is a cut of it
// ("${d#x}") or another word where it is set ("${d:+x}"), which may be
// empty where the value is not.
bool whole_uses(std::string_view word, std::string_view name) {
  for (size_t at = word.find('$'); at != std::string_view::npos; at = word.find('$', at + 1)) {
    std::string_view rest = word.substr(at + 1);
    const bool brace = rest.starts_with('{');
    if (brace) rest.remove_prefix(1);
    // "${!name}" is the variable the value names, which no test of the
    // value settles.
    if (brace && rest.starts_with('!') && rest.substr(1).starts_with(name)) return false;
    if (!rest.starts_with(name)) continue;
    rest.remove_prefix(name.size());
    if (!brace || (!rest.empty() && is_name_char(rest[0]))) continue;
    if (!rest.starts_with('}') && !rest.starts_with(":-") && !rest.starts_with(":=") &&
        !rest.starts_with('-') && !rest.starts_with('='))
      return false;
  }
  return true;
}

// The variables a loop fills in, with what each may hold: "for NAME in
// WORDS" holds each word (a pattern: the names it takes; a substitution:
// what its commands print, cut at blanks), "read NAME…" the lines piped
// in. Past a number of them every later one holds what any of them does.
// The command fills variables from what it is handed on its input.
bool reads_handed_input(const SimpleCommand& c) {
  const std::optional<Filling> filling = filling_of(c);
  return filling && filling->input && c.program != "for" && c.program != "select";
}

class LoopVariables {
 public:
  // Follows a for, select, read, mapfile or set command (true); false for
  // any other. `so_far` is what the commands before it in its stage and the
  // stages piped into it print; `handed_in` what a redirection hands a read
  // or mapfile: a here-string, a here-document, what the loop around it is
  // fed.
  // A read that splits at a set IFS or reads to a delimiter may get any
  // part of those lines; one that counts characters, any start of one.
  // `filled`: the variables that hold a value that is not empty there.
  bool follow(const SimpleCommand& c, const Feeds& so_far, const Handed& handed_in,
              const Whereabouts& here, const std::vector<std::string>& filled) {
    const std::optional<Filling> filling = filling_of(c);
    if (!filling) return false;
    Feeds holds;
    // A substitution among the words ("set -- "$(…)"") holds what the
    // commands before it print, as a loop's list does.
    if (filling->input || std::ranges::any_of(filling->words, [](const std::string& w) {
          return w.contains(kSubstitution);
        }))
      holds = so_far;
    if (reads_handed_input(c)) {
      holds.add(handed_in.whole);
      if (filling->cut || (ifs_ && c.program == "read")) holds.add(handed_in.cut);
      if (filling->counted) holds.add(handed_in.counted);
    }
    if (filling->positional) holds.add(held_by("$@"));
    Feeds before_words = holds;
    // A loop's list: a variable that may be empty, quoted, may give the
    // loop's variable its empty value; unquoted, no word.
    bool empty = false;
    holds.add(words_hold(filling->words, here,
                         c.program == "for" || c.program == "select" ? &empty : nullptr, filled));
    for (const std::string& w : filling->words) holds.add(split_by(w));
    std::vector<std::string> names = filling->names;
    // Past the ninth, those the line names ("${10}").
    if (c.program == "set") names.insert(names.end(), far_names_.begin(), far_names_.end());
    for (const std::string& name : names) {
      // "set -- a b" gives "$2" only b where nothing may move them.
      const std::span<const std::string> own = c.program == "set"
                                                   ? positional_words(filling->words, name, stay_)
                                                   : std::span<const std::string>(filling->words);
      if (own.size() == filling->words.size()) {
        add(name, holds);
        if (empty) add_empty(name);
      } else {
        Feeds one = before_words;
        one.add(words_hold({own.begin(), own.end()}, here));
        add(name, one);
      }
      for (const std::string& w : own) keep_value(name, w);
      if (filling->positional)
        for (size_t k = 1; k < parameters_.size(); ++k) keep_value(name, parameters_[k]);
    }
    return true;
  }

  // The positional parameters of a shell's script: $0 the first word after
  // it, the others the rest, and what xargs or find hands on after them
  // (`handed`, which is also $0 when no word is given). A word made of a
  // substitution's output holds what the substitutions of the stage print
  // (`printed`).
  void bind(const ShellScript& script, const Feeds& handed, const Feeds& printed,
            const Whereabouts& here) {
    const std::vector<std::string>& words = script.parameters;
    auto hold = [&](std::vector<std::string> given) {
      // A word with blanks splits where the script leaves it unquoted
      // ("rm -rf $1" handed "/ x"): each of its fields too.
      std::vector<std::string> fields;
      for (const std::string& word : given)
        if (word.find_first_of(" \t\n") != std::string::npos)
          for (std::string_view field : utf8::split_white_space(word)) fields.emplace_back(field);
      given.insert(given.end(), fields.begin(), fields.end());
      Feeds holds;
      for (const std::string& w : given)
        if (w.contains(kSubstitution) && !below_substitution(w)) holds.add(printed);
      holds.add(words_hold(std::move(given), here));
      return holds;
    };
    Feeds zero = words.empty() ? Feeds{} : hold({words.front()});
    Feeds others = words.size() < 2 ? Feeds{} : hold({words.begin() + 1, words.end()});
    if (script.handed) {
      others.add(handed);
      if (words.empty()) zero.add(handed);
    }
    add("0", zero);
    add("@", others);
    add("*", others);
    // Past the ninth they are spelled "${10}", "${11}", …; where nothing
    // may move them, "$1" to "$9" are their own word or what is handed on.
    const std::vector<std::string> given =
        words.size() < 2 ? std::vector<std::string>{} : std::vector(words.begin() + 1, words.end());
    for (size_t k = 1; k <= std::max<size_t>(9, words.size()); ++k) {
      const std::string name = std::to_string(k);
      const std::span<const std::string> own = positional_words(given, name, stay_ && !script.each);
      if (own.size() == given.size()) {
        add(name, others);
        continue;
      }
      Feeds one = own.empty() ? Feeds{} : hold({own.begin(), own.end()});
      if (script.handed) one.add(handed);
      add(name, one);
    }
    // The words themselves, for what a removal or replacement leaves of them.
    parameters_ = words;
    any_cut_.clear();
  }

  // The line surely leaves the variable empty: it gives it no value but
  // the empty one.
  bool surely_empty(std::string_view name) const {
    return std::ranges::find(empty_, name) != empty_.end() && !given_.contains(std::string(name));
  }

  // The word names the variable whole only where an expansion after it
  // that the line does not surely leave empty is empty ("$B/$T/$K" is
  // "$B//" where T and K are).
  bool whole_where_empty(std::string_view word, std::string_view name) const {
    std::string named;
    for (size_t at = 0; at < word.size();) {
      const std::optional<size_t> end =
          word[at] == '$' && at > 0 ? expansion_end(word, at) : std::nullopt;
      const std::string_view other =
          end ? expanded_name(word.substr(at, *end - at)) : std::string_view();
      if (end && other != name && !surely_empty(other)) {
        named += 'x';
        at = *end;
      } else {
        named += word[at++];
      }
    }
    return named != word && !names_variable(named, name);
  }

  // The empty value of the variable begins a path in the word, or is all
  // that is left of it ("$d/x", "\"$d\"$e", "${d%/}").
  static bool begins_path(std::string_view word, std::string_view name) {
    std::string unquoted;
    std::ranges::remove_copy(word, std::back_inserter(unquoted), '"');
    if (!unquoted.starts_with('$') || !names_variable(unquoted, name)) return false;
    const std::string_view rest = std::string_view(unquoted).substr(1);
    if (!rest.starts_with(name) && !rest.starts_with("{" + std::string(name))) return false;
    const std::optional<size_t> end = expansion_end(unquoted, 0);
    return end && (*end == unquoted.size() || std::string_view("/$`").contains(unquoted[*end]));
  }

  // What the variables a word names may hold. A removal or replacement of
  // one ("${1%x}", "${d#*/}", "${1/x/}", "${1:2}") may leave any folder
  // above a path it holds, or what the pattern cuts from a value the line
  // gives it or a word of a script's parameters.
  Feeds held_by(const std::string& word) const { return held_by(word, 0, {}, nullptr, false); }
  // The same where the variables `filled` names hold a value that is not
  // empty (SimpleCommand::held).
  Feeds held_by(const std::string& word, const std::vector<std::string>& filled) const {
    return held_by(word, 0, filled, nullptr, false);
  }
  // The same for a word a command is given, where a replacement or
  // substring of a variable the line spells out (spell_out) leaves the
  // words the shell makes of its values.
  Feeds argument_holds(const std::string& word, const std::vector<std::string>& filled) const {
    return held_by(word, 0, filled, nullptr, true);
  }

  // The variables whose every replacement and substring in the line's
  // command words cuts a value a write before it spells out as plain text
  // (SimpleCommand::spelled): the values the line gives them are all they
  // hold there.
  void spell_out(std::set<std::string> names) { spelled_ = std::move(names); }

  // The variable holds a value that is not empty where the variables
  // `filled` names do, or where a test found it so.
  bool filled_here(const std::string& name, const std::vector<std::string>& filled) const {
    return guarded_.contains(name) || std::ranges::find(filled, name) != filled.end();
  }

  // The variable is tested for a value that is not empty where the
  // statements that follow run ("[ -n \"$d\" ] && …"), until they give it
  // another: an empty value the line gave it reaches nothing there.
  void guard(const std::string& name) { guarded_.insert(name); }
  void unguard(const std::string& name) { guarded_.erase(name); }
  void clear_tests() { guarded_.clear(); }
  // Those the line gives an empty value.
  const std::vector<std::string>& empty_names() const { return empty_; }

 private:
  // `empty`, where given, is set where the word is one variable that may
  // hold an empty value, which is then not read as the root.
  Feeds held_by(const std::string& word, int depth, const std::vector<std::string>& filled,
                bool* empty, bool argument) const {
    Feeds out;
    if (word.find('$') == std::string::npos) return out;
    // "${!X}" may name any of them, and the variable each name X was given
    // names ("b=HOME; … ${!b}"); a reference ("declare -n r=d") holds what
    // the variable it names holds where it is used.
    const bool indirect = word.find("${!") != std::string::npos;
    if (links_lost_ && (indirect || !references_.empty())) {
      for (const auto& [name, holds] : named_) out.add(holds);
      out.path = out.whole_path = true;
    }
    constexpr int kDeepest = 3;
    for (const auto& [key, targets] : links_) {
      // "${!b}/cache" is below what it names, as "${b}/cache" is below b;
      // with an operator ("${!b:-x}", "${!b%/}", "${!b:0:1}") it is that
      // value cut or defaulted, read as the named variable with that
      // operator. "${!b[@]}" and "${!b*}" give names, not values.
      std::string direct = word;
      std::vector<std::string> operators;
      const std::string opening = "${!" + key.name;
      if (key.indirect)
        for (size_t at = direct.find(opening); at != std::string::npos;
             at = direct.find(opening, at + 1)) {
          const size_t after = at + opening.size();
          if (after >= direct.size() || is_name_char(direct[after]) ||
              std::string_view("[*@").contains(direct[after]))
            continue;
          direct.erase(at + 2, 1);
          const std::optional<size_t> end = expansion_end(direct, at);
          if (end && *end > after && operators.size() < kDeepest)
            operators.push_back(direct.substr(after - 1, *end - after + 1));
        }
      const bool used =
          depth < kDeepest && (!key.indirect || direct != word) && names_variable(direct, key.name);
      if (!used) continue;
      if (operators.empty()) operators.emplace_back("}");
      for (const std::string& target : targets)
        for (const std::string& op : operators) {
          const std::string spelled = "${" + target + op;
          out.add(held_by(spelled, depth + 1, filled, nullptr, false));
          if (targets_root_or_home({spelled}, false)) out.path = out.whole_path = true;
        }
    }
    // The first characters of the names the word may use, to pass over
    // the variables it surely does not name ("${010}" may be "$10").
    std::bitset<256> firsts;
    for (size_t at = word.find('$'); at != std::string::npos; at = word.find('$', at + 1)) {
      const size_t from = at + (word.compare(at + 1, 1, "{") == 0 ? 2 : 1);
      if (from < word.size()) firsts.set(static_cast<unsigned char>(word[from]));
    }
    if (firsts.test('0'))
      for (char d = '1'; d <= '9'; ++d) firsts.set(static_cast<unsigned char>(d));
    for (const auto& [name, holds] : named_) {
      if (!indirect && ((!name.empty() && !firsts.test(static_cast<unsigned char>(name[0]))) ||
                        !names_variable(word, name)))
        continue;
      // That a piece after it is empty is a guess where the line may leave
      // it so but does not surely: "$B/$T" is below B as "/boot/$T" is
      // below "/boot".
      if (!indirect && whole_where_empty(word, name)) {
        if (!t_guesses.taken) continue;
        t_guesses.made = true;
      }
      out.add(holds);
      // An empty value is the root where a path goes on from it ("$d/"),
      // and "rm -rf ''" is refused as it; elsewhere ("$d x") that is a
      // guess.
      if (std::ranges::find(empty_, name) != empty_.end() &&
          !(filled_here(name, filled) && whole_uses(word, name)) &&
          (t_guesses.taken || !given_.contains(name))) {
        t_guesses.made = t_guesses.made || given_.contains(name);
        const bool path = begins_path(word, name);
        if (empty && whole_variable(word) == name) {
          *empty = true;
        } else if (t_guesses.taken || path) {
          t_guesses.made = t_guesses.made || !path;
          out.path = out.whole_path = true;
        }
      }
      const std::optional<Cut> cut = cut_of(word, name);
      if (!cut) continue;
      if (holds.path || holds.walk) out.path = out.whole_path = true;
      if (cut_reaches(name, *cut, argument && spelled_.contains(name)))
        out.path = out.whole_path = true;
    }
    // Past the names followed, what any of them holds is a guess.
    if (more_ && t_guesses.taken) {
      t_guesses.made = t_guesses.made || beyond_.path || beyond_.walk;
      out.add(beyond_);
    }
    return out;
  }

 public:
  bool any() const { return !named_.empty() || more_ || !links_.empty(); }

  // The words of the stage to come that a shell splits at blanks, as
  // written ("$v" unquoted), where a value the line gives may split.
  // `only_unquoted_`: those of them the stage never writes quoted.
  void splitting(std::string_view stage) {
    unquoted_.clear();
    only_unquoted_.clear();
    if (split_.empty() && empty_.empty()) return;
    std::set<std::string> quoted;
    for (ShellWord& w : shell_words(stage)) {
      if (!w.splits && w.expands) quoted.insert(w.text);
      if (w.splits) unquoted_.insert(std::move(w.text));
    }
    std::ranges::set_difference(unquoted_, quoted,
                                std::inserter(only_unquoted_, only_unquoted_.end()));
  }

  // What a word of the stage holds split: the words the values of the
  // variable it is ("$v", "${v}") split into, where it stands unquoted.
  Feeds split_by(const std::string& word) const {
    if (!unquoted_.contains(word)) return {};
    const std::string_view name = expanded_name(word);
    if (name.empty() || word.size() != name.size() + (word.starts_with("${") ? 3 : 1)) return {};
    const auto split = split_.find(std::string(name));
    return split == split_.end() ? split_beyond_ : split->second;
  }

  // The line gives IFS a value: a word a variable holds may split into
  // any of its parts.
  void split_at_ifs(bool ifs) { ifs_ = ifs_ || ifs; }
  bool splits_at_ifs() const { return ifs_; }
  // Nothing on the line may move the positional parameters.
  void settle_parameters(bool stay) { stay_ = stay; }
  // The numbered parameters past the ninth the line names ("${10}",
  // "${011%/}"), the first few, which a "set" fills as it does "$1".
  void name_far_parameters(std::string_view line) {
    constexpr size_t kMostFar = 16;
    for (size_t at = line.find("${"); at != std::string_view::npos && far_names_.size() < kMostFar;
         at = line.find("${", at + 2)) {
      const size_t end = line.find_first_not_of("0123456789", at + 2);
      if (end == std::string_view::npos || end == at + 2) continue;
      const std::optional<size_t> n = parameter_number(line.substr(at + 2, end - at - 2));
      if (n && *n > 9 && *n != std::numeric_limits<size_t>::max())
        far_names_.insert(std::to_string(*n));
    }
  }

  // The assignments a stage begins with ("d=$(dirname "$f")"): each holds
  // what its value names, and what the stage's substitutions print.
  void assign(const std::vector<std::pair<std::string, std::string>>& assignments,
              const Feeds& printed, const Whereabouts& here) {
    for (const auto& [name, value] : assignments) assign(name, value, printed, here);
  }

  // The variables a command sets with words of its own ("export X=~",
  // "declare -n X=HOME", ": ${X:=~}", "printf -v X %s ~"); true when it
  // does nothing else that a deletion may be fed. `stage` is the text the
  // command stands in.
  bool declare(const SimpleCommand& c, const Feeds& printed, const Whereabouts& here,
               std::string_view stage) {
    // "printf -v NAME", "printf -vNAME", "printf -v NAME[i]".
    if (c.program == "printf" && !c.args.empty() && c.args[0].starts_with("-v") &&
        (c.args[0].size() > 2 || c.args.size() >= 2)) {
      const bool joined = c.args[0].size() > 2;
      const std::string& target = joined ? c.args[0].substr(2) : c.args[1];
      const std::vector<std::string> rest(c.args.begin() + (joined ? 1 : 2), c.args.end());
      Feeds holds = handed_text({printf_output(rest)}, here);
      for (const std::string& a : rest) {
        holds.add(held_by(a));
        // What the stage's substitutions print ("printf -v d %s "$(…)"").
        if (a.contains(kSubstitution)) holds.add(printed);
      }
      add(target.substr(0, target.find('[')), holds);
      return true;
    }
    std::optional<std::vector<std::pair<std::string, std::string>>> written;
    for (const auto& [name, value] : declared(c)) {
      // The reader hands a substitution in a builtin's word on as a
      // stand-in: its text as written tells what it runs ("$(pwd)").
      if (!value.contains(kSubstitution)) {
        assign(name, value, printed, here);
        continue;
      }
      if (!written) written = environment_assignments(stage);
      const auto it = std::ranges::find(std::ranges::reverse_view(*written), name,
                                        &std::pair<std::string, std::string>::first);
      assign(name, it == written->rend() ? value : it->second, printed, here);
    }
    for (const std::string& name : references(c)) {
      if (references_.size() < kMostNames)
        references_.push_back(name);
      else
        every_reference_ = true;
    }
    for (const auto& [name, value] : declared(c))
      if (value.starts_with('$') && std::ranges::find(references_, name) != references_.end())
        link(name, value.substr(1), false);
    return is_listed_word(c.program, {"export", "declare", "typeset", "local", "readonly"});
  }

 private:
  static constexpr size_t kMostNames = 64;

  void assign(const std::string& name, const std::string& given, const Feeds& printed,
              const Whereabouts& here) {
    // A name made a reference earlier ("declare -n r; r=HOME") refers to
    // the variable its value names.
    const bool reference = std::ranges::find(references_, name) != references_.end();
    const std::string value = reference ? "$" + given : any_folder(given) ? "/" : given;
    if (reference) link(name, given, false);
    bool empty = value.empty();
    Feeds holds = held_by(value, 0, {}, &empty, false);
    // Used unquoted, it splits at blanks ("v=\"a /\"; set -- $v"): each
    // word of the value may be one it stands for there, where an empty
    // value is no word at all ("v=\"$t $e\"").
    // Past a number of names, every later one splits into what any of them
    // may.
    bool none = false;
    if (value.find_first_of(" \t\n") != std::string::npos)
      (split_.size() < kMostNames || split_.contains(name) ? split_[name] : split_beyond_)
          .add(words_hold(words_at_blanks(value), here, &none));
    if (every_reference_) holds.add(held_by("$" + given));
    link(name, given, true);
    if (ifs_) {
      holds.add(handed_text(value_field_parts(value), here));
      // What a substitution other than echo or printf prints is not read,
      // nor whether what one prints ends or begins with a delimiter: that
      // the value splits into a part of its own text is a guess.
      if (t_guesses.taken && (value.find("$(") != std::string::npos || value.contains('`'))) {
        const Feeds guessed = handed_text(field_parts(value, false), here);
        if (guessed.path || guessed.walk) {
          t_guesses.made = true;
          holds.add(guessed);
        }
      }
    }
    // The home with a piece after it that may be empty ("~/$f") may be
    // the home itself.
    if (value.starts_with('~') || value.starts_with("$HOME") || value.starts_with("${HOME}")) {
      std::string emptied;
      bool any = false;
      for (const WordPiece& piece : read_word_pieces(value)) {
        const bool empties = may_be_any_text(piece);
        any = any || empties;
        emptied += empties ? emptied_text(piece.text) : piece.text;
      }
      if (any && targets_root_or_home({here.from_here(emptied)}, false))
        holds.path = holds.whole_path = true;
    }
    if ((value.find("$(") != std::string::npos || value.find('`') != std::string::npos) &&
        !below_substitution(value))
      holds.add(printed);
    if (!value.empty() && targets_root_or_home({here.from_here(value)}, false))
      holds.path = holds.whole_path = true;
    add(name, holds);
    if (empty)
      add_empty(name);
    else
      given_.insert(name);
    keep_value(name, value);
  }

  // A value the line gives a variable as written, for what a removal or
  // replacement leaves of it. The values kept are bounded in number and
  // size for the whole line, as a script read again copies them; past
  // that, any cut of a variable given another value may leave anything.
  void keep_value(const std::string& name, const std::string& value) {
    constexpr size_t kMostValues = 256;
    constexpr size_t kMostBytes = 8192;
    if (!named_.contains(name)) return;
    Values& kept = values_[name];
    if (kept.unbounded) return;
    if (kept_count_ >= kMostValues || kept_bytes_ + value.size() > kMostBytes) {
      kept.unbounded = true;
      kept.words.clear();
    } else {
      kept.words.push_back(value);
      ++kept_count_;
      kept_bytes_ += value.size();
    }
    for (auto it = any_cut_.lower_bound({name, '\0', false, false});
         it != any_cut_.end() && std::get<0>(it->first) == name;)
      it = any_cut_.erase(it);
  }

  // What words hold: a pattern, the names it takes, and each of them.
  // `empty`, where given, for a loop's list: set where a word may be the
  // empty value of a variable (quoted), which unquoted is no word at all.
  Feeds words_hold(std::vector<std::string> words, const Whereabouts& here, bool* empty = nullptr,
                   const std::vector<std::string>& filled = {}) const {
    Feeds holds;
    for (const std::string& w : words) {
      const std::optional<std::string> whole = empty ? whole_variable(w) : std::nullopt;
      holds.add(whole && only_unquoted_.contains(w) ? held_by(w, 0, {*whole}, nullptr, false)
                                                    : held_by(w, 0, filled, empty, false));
    }
    for (std::string& w : words) w = here.from_here(w);
    if (targets_root_or_home(words, false)) holds.path = holds.whole_path = true;
    return holds;
  }

  // The variable may hold an empty value: a word naming it reaches what
  // that leaves where it is not known to hold another (held_by); past the
  // names followed, the root.
  void add_empty(const std::string& name) {
    if (!named_.contains(name))
      beyond_.path = beyond_.whole_path = true;
    else if (std::ranges::find(empty_, name) == empty_.end())
      empty_.push_back(name);
  }

  void add(const std::string& name, const Feeds& holds) {
    if (name.empty() || (!std::ranges::all_of(name, is_name_char) && name != "@" && name != "*"))
      return;
    guarded_.erase(name);
    if (named_.size() >= kMostNames && !named_.contains(name)) {
      more_ = true;
      beyond_.add(holds);
      return;
    }
    named_[name].add(holds);
  }

  // Whether a cut of the variable `name` may leave the root, a home folder
  // or a top folder, tried on the values the line gives it and, for a
  // positional parameter, on the words a script is given: "0" is the first
  // of them, every other one any of the rest. A plain pattern is tried on
  // the first few values, while a bound on the values tried for the whole
  // line lasts; past them, and for any other pattern, each cut is taken (and
  // remembered until the variable gets another value). `spelled`: the
  // values the line gives it are all it holds (spell_out), where a
  // replacement of plain text with no blank, or a substring at whole
  // numbers, leaves of each plain one only the word the shell makes, and
  // no IFS the line sets splits it.
  bool cut_reaches(const std::string& name, const Cut& cut, bool spelled) const {
    constexpr size_t kMostTried = 16;
    const bool zero = name == "0";
    const bool positional =
        zero || name == "@" || name == "*" || std::ranges::all_of(name, is_digit);
    size_t from = 0, to = 0;
    if (positional) {
      from = zero ? 0 : 1;
      to = zero ? std::min<size_t>(1, parameters_.size()) : parameters_.size();
      if (from > to) from = to;
    }
    const auto kept = values_.find(name);
    const Values* own = kept == values_.end() ? nullptr : &kept->second;
    // Past the values kept, any cut may leave anything: a guess.
    if (own && own->unbounded) {
      if (!t_guesses.taken) return false;
      t_guesses.made = true;
      return true;
    }
    const size_t count = to - from + (own ? own->words.size() : 0);
    if (count == 0) return false;
    const bool exact =
        spelled && !ifs_ &&
        ((cut.op == '/' && cut.literal && cut.body.find_first_of(" \t\n") == std::string::npos) ||
         (cut.op == ':' && cut.offset));
    auto reaches = [&](const Cut& c) {
      std::vector<std::string> left;
      for (size_t k = from; k < to; ++k) path_cut_results(parameters_[k], c, left);
      if (own)
        for (const std::string& w : own->words) path_cut_results(w, c, left, exact);
      std::erase(left, std::string());
      return !left.empty() && targets_root_or_home(left, false);
    };
    if ((cut.literal || exact) && count <= kMostTried && count <= tries_left_) {
      tries_left_ -= count;
      return reaches(cut);
    }
    const CutKey key{name, cut.op, cut.steps, cut.longest};
    if (const auto known = any_cut_.find(key); known != any_cut_.end()) return known->second;
    Cut wide;
    wide.op = cut.op;
    wide.steps = cut.steps;
    wide.longest = cut.longest;
    const bool any = reaches(wide);
    any_cut_[key] = any;
    return any;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Records that `name` names the variable `target` (a plain name): as a
  // reference, or (`indirect`) as the value "${!name}" looks up.
  void link(const std::string& name, const std::string& target, bool indirect) {
    if (target.empty() || !std::ranges::all_of(target, is_name_char) || is_digit(target[0])) return;
    // A few names each: past them a reference or an indirection may name
    // any variable, the home too.
    constexpr size_t kMostLinked = 16;
    if (links_.size() >= kMostNames && !links_.contains({name, indirect})) {
      links_lost_ = true;
      return;
    }
    std::vector<std::string>& names = links_[{name, indirect}];
    if (std::ranges::find(names, target) != names.end()) return;
    if (names.size() < kMostLinked)
      names.push_back(target);
    else
      links_lost_ = true;
  }

  struct LinkKey {
    std::string name;
    bool indirect;
    auto operator<=>(const LinkKey&) const = default;
  };

  std::map<std::string, Feeds> named_;
  // Those the line gives an empty value (a few, as they are named), and
  // those a test finds not empty where the statements being read run.
  std::vector<std::string> empty_;
  // Those an assignment gives a value that may not be empty.
  std::set<std::string> given_;
  std::set<std::string> guarded_;
  std::set<std::string> far_names_;
  // What the values of each variable split into at blanks hold, and the
  // words of the stage being read that split.
  std::map<std::string, Feeds> split_;
  Feeds split_beyond_;
  std::set<std::string> unquoted_;
  std::set<std::string> only_unquoted_;
  // The words a script's positional parameters are given ($0 first), and
  // whether any cut of them reaches a top folder, by operator.
  std::vector<std::string> parameters_;
  struct Values {
    std::vector<std::string> words;
    bool unbounded = false;
  };
  std::map<std::string, Values> values_;
  std::set<std::string> spelled_;
  size_t kept_count_ = 0;
  size_t kept_bytes_ = 0;
  // Whether any cut of a variable reaches a top folder, by name, operator
  // and the cut of steps it may be.
  using CutKey = std::tuple<std::string, char, bool, bool>;
  mutable std::map<CutKey, bool> any_cut_;
  mutable size_t tries_left_ = 4096;
  Feeds beyond_;
  bool more_ = false;
  bool ifs_ = false;
  bool stay_ = false;
  std::vector<std::string> references_;
  std::map<LinkKey, std::vector<std::string>> links_;
  bool links_lost_ = false;
  // Past a number of references any name may be one.
  bool every_reference_ = false;
};

// A statement with a stage that begins a loop ("while read f", "cat x |
// while read f", "for d in …", "select d in …").
bool opens_loop(const Statement& statement) {
  for (const std::string& stage : statement) {
    if (!stage.contains("while") && !stage.contains("until") && !stage.contains("for") &&
        !stage.contains("select"))
      continue;
    for (const ShellWord& w : shell_words(stage)) {
      if (is_listed_word(w.text, {"do", "then", "else", "{", "!", "if", "elif"})) continue;
      if (is_listed_word(w.text, {"while", "until", "for", "select"})) return true;
      break;
    }
  }
  return false;
}

// A statement with a stage that opens a group ("{ read -r d; } <<< x",
// "( read -r d; … ) <<< x").
bool opens_group(const Statement& statement) {
  return std::ranges::any_of(statement, [](const std::string& stage) {
    const std::vector<ShellWord> words = shell_words(stage);
    return !words.empty() && (words.front().text == "{" || words.front().text.starts_with('('));
  });
}

// A statement whose first stage is a loop's "done".
bool closes_loop(const Statement& statement) {
  const std::string_view t = utf8::trim(statement.front());
  return t.starts_with("done") &&
         (t.size() == 4 || !std::isalnum(static_cast<unsigned char>(t[4])));
}

// The statements of a line with what the reading needs ahead of them:
// beside each, the "done" of the loop it opens, and what its here-strings
// and here-documents hand in (the bodies follow the line, one after
// another).
struct Statements {
  // Each with the operator that ends it (split_statements).
  std::shared_ptr<const SplitText> split;
  const std::vector<Statement>& list;
  const std::vector<std::string>& ends;
  std::vector<std::optional<size_t>> done;
  std::vector<std::vector<std::string>> handed;
  // The same as a shell reads it: each here-string a line, and the lines
  // of each here-document's body with the operators in them.
  std::vector<std::string> scripts;
  // Beside each statement in a group that is handed input: the statement
  // that closes the group.
  std::vector<std::optional<size_t>> grouped;

  explicit Statements(std::string_view text)
      : split(split_kept(text)), list(split->statements), ends(split->ends) {
    done.resize(list.size());
    handed.resize(list.size());
    scripts.resize(list.size());
    grouped.resize(list.size());
    // Beside a statement that closes a group handed input: where it opens.
    std::vector<std::optional<size_t>> opened(list.size());
    std::vector<size_t> open;
    std::vector<size_t> groups;
    size_t body_from = 0;
    for (size_t index = 0; index < list.size(); ++index) {
      if (closes_loop(list[index]) && !open.empty()) {
        done[open.back()] = index;
        open.pop_back();
      }
      if (opens_loop(list[index])) open.push_back(index);
      const std::string_view first = utf8::trim(list[index].front());
      const bool closes_group = first.starts_with('}') || first.starts_with(')');
      if (opens_group(list[index])) groups.push_back(index);
      for (const std::string& stage : list[index]) {
        if (!stage.contains("<<")) continue;
        const HereInput input = here_input(stage);
        for (const ShellWord& w : input.strings) {
          handed[index].push_back(w.text);
          scripts[index] += w.text + "\n";
          // Inside a substitution the word may end before its ')'
          // ("d=$(cat <<< /)").
          if (w.text.ends_with(')') && stage.contains("$("))
            handed[index].push_back(w.text.substr(0, w.text.size() - 1));
        }
        for (const std::string& delimiter : input.delimiters) {
          body_from = std::max(body_from, index + 1);
          for (; body_from < list.size(); ++body_from) {
            std::string line;
            for (const std::string& s : list[body_from]) line += (line.empty() ? "" : "|") + s;
            if (utf8::trim(line) == delimiter) break;
            const std::string_view end = ends[body_from];
            scripts[index] +=
                line + (end.empty() || end == "\n" ? "\n" : " " + std::string(end) + " ");
            handed[index].push_back(std::move(line));
          }
          ++body_from;
        }
      }
      // What a group is handed, the reads inside it are handed too; those
      // of a group inside it that is handed input of its own read that.
      if (closes_group && !groups.empty()) {
        if (!handed[index].empty()) {
          for (size_t k = index; k-- > groups.back();) {
            if (opened[k]) {
              k = *opened[k];  // that group's statements are marked
              continue;
            }
            grouped[k] = index;
          }
          opened[index] = groups.back();
        }
        groups.pop_back();
      }
    }
  }
};

// The statements of a long text, kept for the verdict: a refusal that
// rests on a guess reads the same text again.
std::shared_ptr<const Statements> statements_of(std::string_view text) {
  auto& kept = KeptByText<Statements>::here();
  if (text.size() < kLongText) return std::make_shared<const Statements>(text);
  if (std::shared_ptr<const Statements> found = kept.find(text)) {
    draw(text.size());
    return found;
  }
  auto statements = std::make_shared<const Statements>(text);
  kept.keep(text, statements);
  return statements;
}

// The variables the reader of the whole line finds holding a value that is
// not empty where each of its commands runs (SimpleCommand::held), by the
// command's words; where the same words stand more than once, those held at
// each. A reading of a part of the line, which reads its commands again,
// looks them up here; and whether a test there is the shell's own.
class HeldAt {
 public:
  HeldAt(const ParsedCommand& parsed, std::string_view line)
      : tests_are_builtin_(!may_redefine_tests(line)) {
    for (const SimpleCommand& c : parsed.commands) {
      const auto [at, fresh] = held_.try_emplace(words_of(c), c.held);
      if (!fresh)
        std::erase_if(at->second, [&](const std::string& name) {
          return std::ranges::find(c.held, name) == c.held.end();
        });
    }
  }

  const std::vector<std::string>& at(const SimpleCommand& c) const {
    static const std::vector<std::string> kNone;
    if (held_.empty()) return kNone;
    const auto found = held_.find(words_of(c));
    return found == held_.end() ? kNone : found->second;
  }
  bool tests_are_builtin() const { return tests_are_builtin_; }

 private:
  static std::vector<std::string> words_of(const SimpleCommand& c) {
    std::vector<std::string> words{c.program};
    words.insert(words.end(), c.args.begin(), c.args.end());
    return words;
  }

  std::map<std::vector<std::string>, std::vector<std::string>> held_;
  bool tests_are_builtin_;
};

// A statement that is a test, alone, that a variable is not empty: "[ -n
// \"$d\" ]", "[ \"$d\" ]", "test -n \"$d\"" and "test \"$d\"" with the word in
// double quotes (unquoted, an empty value is no word, and "[ -n ]" is
// true), "[[ -n $d ]]" and "[[ $d ]]"; after the reserved words that begin
// a group, a loop's body or a branch. `branch`: the test of an if or elif.
struct NotEmptyTest {
  std::string name;
  bool branch = false;
};

std::optional<NotEmptyTest> not_empty_test(const Statement& statement) {
  if (statement.size() != 1) return std::nullopt;
  const std::vector<std::string> all = words_at_blanks(statement.front());
  std::span<const std::string> words(all);
  while (!words.empty() && is_listed_word(words.front(), {"then", "do", "else", "{"}))
    words = words.subspan(1);
  NotEmptyTest test;
  if (!words.empty() && is_listed_word(words.front(), {"if", "elif"})) {
    test.branch = true;
    words = words.subspan(1);
  }
  if (words.empty()) return std::nullopt;
  const bool brackets = words.front() == "[" || words.front() == "[[";
  if (brackets && words.back() != (words.front() == "[" ? "]" : "]]")) return std::nullopt;
  if (!brackets && words.front() != "test") return std::nullopt;
  const bool splits = words.front() != "[[";
  std::span<const std::string> operands = words.subspan(1, words.size() - (brackets ? 2 : 1));
  if (operands.size() == 2 && operands.front() == "-n") operands = operands.subspan(1);
  if (operands.size() != 1) return std::nullopt;
  std::string_view word = operands.front();
  const bool quoted = word.size() >= 2 && word.starts_with('"') && word.ends_with('"');
  if (quoted) word = word.substr(1, word.size() - 2);
  if (splits && !quoted) return std::nullopt;
  const std::optional<std::string> name = whole_variable(word);
  if (!name || std::isdigit(static_cast<unsigned char>(name->front())) ||
      !std::ranges::all_of(*name, is_name_char))
    return std::nullopt;
  test.name = *name;
  return test;
}

// One reading of a line, or of a script a shell is handed in it, which
// starts from what the reading around it knows: where the line stands and
// what its variables hold.
class Reading {
 public:
  Reading(Whereabouts here, LoopVariables variables, int level, const HeldAt* held_at)
      : here_(std::move(here)),
        variables_(std::move(variables)),
        level_(level),
        held_at_(held_at) {}

  // Whether the text deletes what it prints.
  bool deletes(std::string_view text);

 private:
  // What a statement's here-strings and here-documents hand in, and what
  // the commands of its first stage print ("done < <(ls -d ~/*)"), read
  // where the line stands now: a loop is handed what its "done" gives as
  // it begins.
  Feeds loop_input(const std::string& stage, const std::vector<std::string>& handed) const {
    Feeds feeds = here_feeds(handed);
    const std::shared_ptr<const ParsedCommand> model = parse_sh_kept(stage);
    for (const SimpleCommand& c : model->commands) {
      feeds.add(feeds_of(c, here_));
      for (const std::string& a : c.args) {
        const Feeds held = variables_.held_by(a);
        if (held.path || held.walk) feeds.path = feeds.whole_path = true;
        feeds.names = feeds.names || held.names;
      }
    }
    return feeds;
  }

  // What here-strings and here-document lines hold as paths, with the
  // variables they name ("<<< "$d"").
  Feeds here_feeds(const std::vector<std::string>& texts) const {
    Feeds feeds = handed_text(texts, here_);
    for (const std::string& t : texts) {
      const Feeds held = variables_.held_by(t);
      if (held.path || held.walk) feeds.path = feeds.whole_path = true;
      feeds.names = feeds.names || held.names;
    }
    return feeds;
  }

  // What the same texts hold cut into their parts (`counted`: any start
  // of them too).
  Feeds cut_feeds(const std::vector<std::string>& texts, bool counted) const {
    std::vector<std::string> parts;
    for (const std::string& t : texts) {
      std::vector<std::string> more = field_parts(t, counted);
      parts.insert(parts.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
    }
    return handed_text(parts, here_);
  }

  Handed handed_by(const std::vector<std::string>& texts) const {
    return {here_feeds(texts), cut_feeds(texts, false), cut_feeds(texts, true)};
  }

  Whereabouts here_;
  LoopVariables variables_;
  // In a script xargs or find hands paths to: what they hand on, which
  // stands where "{}" stood ("d={}").
  Feeds handed_;
  bool cd_to_held_ = false;
  // How many shells deep the text is handed.
  int level_ = 0;
  const HeldAt* held_at_ = nullptr;
};

bool Reading::deletes(std::string_view command) {
  // Past the verdict's budget nothing more is read; the verdict says so.
  if (!draw(command.size())) return false;
  Feeds before;  // the statements so far
  const std::shared_ptr<const Statements> kept_statements = statements_of(command);
  const Statements& statements = *kept_statements;
  // What each loop the reading is in is handed, with those around it.
  std::vector<std::pair<size_t, Handed>> loops;
  variables_.split_at_ifs(sets_ifs(command));
  const std::shared_ptr<const AssignedValues> kept_assigned =
      command.contains('$') ? kept_line_assignments(command)
                            : std::make_shared<const AssignedValues>();
  const AssignedValues& assigned = *kept_assigned;
  size_t plain_left = 4096;
  // A variable a test found not empty, for the command after it alone:
  // the next on the test's and-list, or the first of the branch an if's
  // test opens ("if [ -n "$d" ]; then rm -rf "$d"; fi"). What that command
  // does may empty it again.
  std::optional<std::string> tested;
  std::optional<std::string> after_then;
  std::optional<NotEmptyTest> test;
  for (size_t index = 0; index < statements.list.size(); ++index) {
    if (budget_spent()) return false;
    const Statement& statement = statements.list[index];
    if (tested) variables_.unguard(*tested);
    tested = std::exchange(after_then, std::nullopt);
    if (test && !test->branch && statements.ends[index - 1] == "&&" &&
        (index < 2 || statements.ends[index - 2] != "||"))
      tested = test->name;
    if (test && test->branch && is_listed_word(statements.ends[index - 1], {";", "\n"})) {
      const std::vector<std::string> words = words_at_blanks(statement.front());
      if (!words.empty() && words.front() == "then") {
        // "then" alone: the next statement holds the first command.
        if (words.size() == 1 && statement.size() == 1)
          after_then = test->name;
        else
          tested = test->name;
      }
    }
    if (tested) variables_.guard(*tested);
    test = held_at_->tests_are_builtin() ? not_empty_test(statement) : std::nullopt;
    while (!loops.empty() && loops.back().first < index) loops.pop_back();
    if (const std::optional<size_t> done = statements.done[index]) {
      Handed input = loops.empty() ? Handed{} : loops.back().second;
      input.whole.add(loop_input(statements.list[*done].front(), statements.handed[*done]));
      input.cut.add(cut_feeds(statements.handed[*done], false));
      input.counted.add(cut_feeds(statements.handed[*done], true));
      loops.emplace_back(*done, input);
    }
    // What its reads are handed: by the loops around it, by its own
    // here-strings and here-documents, and by those of the group it is in;
    // worked out where a command of it reads its input (read, mapfile).
    Handed handed_in = loops.empty() ? Handed{} : loops.back().second;
    if (std::ranges::any_of(statement, [](const std::string& stage) {
          return std::ranges::any_of(parse_sh_kept(stage)->commands, reads_handed_input);
        })) {
      handed_in.add(handed_by(statements.handed[index]));
      if (const std::optional<size_t> closer = statements.grouped[index])
        handed_in.add(handed_by(statements.handed[*closer]));
    }
    // This statement's stages so far; after a closing group or loop, the
    // statements before it too.
    Feeds earlier = closes_a_group(statement.front()) ? before : Feeds{};
    bool handed = false;  // the stage reads what the stages before it wrote
    for (const std::string& stage : statement) {
      // A subshell's commands are read as the line's, from where it stands;
      // what they change ends at its ')'.
      std::optional<Reading> outside;
      if (const std::optional<std::string> inner = subshell_text(stage)) {
        if (level_ + 1 < kMaxParseDepth) {
          Reading sub(here_, variables_, level_ + 1, held_at_);
          // A test before the subshell finds nothing of what runs inside.
          sub.variables_.clear_tests();
          sub.handed_ = handed_;
          sub.cd_to_held_ = cd_to_held_;
          if (sub.deletes(*inner)) return true;
        }
        outside.emplace(*this);
      }
      struct Restore {
        std::optional<Reading>& saved;
        Reading& reading;
        ~Restore() {
          if (saved) {
            reading.here_ = std::move(saved->here_);
            reading.variables_ = std::move(saved->variables_);
            reading.cd_to_held_ = saved->cd_to_held_;
          }
        }
      } restore{outside, *this};
      // What comes before a command in its own stage: its substitutions, or
      // the start of a pipe in a script it was handed in.
      Feeds in_stage;
      // With it what a value given a substitution holds where a set IFS
      // splits it: the parts of what echo or printf prints.
      Feeds split_printed;
      const std::shared_ptr<const ParsedCommand> kept_model = parse_sh_kept(stage);
      const ParsedCommand& model = *kept_model;
      // Each script the stage hands a shell is read as a line of its own,
      // from where the line stands, with the variables so far and those
      // the stage hands it, and with its positional parameters.
      bool handed_script = false;
      std::optional<LoopVariables> with_stage;
      // Whether xargs splits what it hands on at NUL only, and what it puts
      // the paths in place of: read once for the whole stage.
      std::optional<std::pair<bool, std::string>> nul_split;
      auto at_nul = [&]() -> const std::pair<bool, std::string>& {
        if (!nul_split) {
          std::string replace;
          const bool nul = splits_at_nul(stage, replace);
          nul_split.emplace(nul, std::move(replace));
        }
        return *nul_split;
      };
      // What the first k commands of the stage print, at k, as far as needed.
      std::vector<Feeds> printed_upto;
      // The assignments the stage hands its scripts, read once for all.
      std::optional<std::vector<std::pair<std::string, std::string>>> stage_assigns;
      // The scopes of the scripts read here as lines of their own: where
      // an empty value reaches in their commands, that reading judges,
      // with the tests the script makes.
      std::set<uint32_t> read_apart;
      for (const ShellScript& script : model.scripts) {
        if (budget_spent()) return false;
        handed_script = handed_script || script.handed;
        if (script.depth != 1 || level_ + 1 >= kMaxParseDepth) continue;
        if (script.commands_before < model.commands.size()) {
          const auto& scopes = model.commands[script.commands_before].place.scopes;
          const auto own = std::ranges::find_if(scopes, [](const CommandPlace::Scope& scope) {
            return scope.kind == CommandPlace::Kind::kScript ||
                   scope.kind == CommandPlace::Kind::kEval;
          });
          if (own != scopes.end()) read_apart.insert(own->id);
        }
        if (!with_stage) {
          with_stage = variables_;
          with_stage->clear_tests();
          if (!stage_assigns) stage_assigns = environment_assignments(stage);
          with_stage->assign(*stage_assigns, {}, here_);
        }
        // xargs or find hands its paths to it: split at NUL only, each is
        // a path whole.
        Feeds to_script = earlier;
        if (script.handed && at_nul().first) to_script.path = to_script.whole_path;
        // What the substitutions among its words print: the commands
        // recorded before the script's own.
        Feeds printed;
        if (std::ranges::any_of(script.parameters,
                                [](const std::string& w) { return w.contains(kSubstitution); })) {
          for (; printed_upto.size() <= std::min(script.commands_before, model.commands.size());)
            printed_upto.push_back(
                printed_upto.empty()
                    ? Feeds{}
                    : with_feeds(printed_upto.back(),
                                 feeds_of(model.commands[printed_upto.size() - 1], here_)));
          printed = printed_upto[std::min(script.commands_before, model.commands.size())];
        }
        Reading inner(here_, *with_stage, level_ + 1, held_at_);
        inner.variables_.bind(script, to_script, printed, here_);
        if (script.handed) inner.handed_ = to_script;
        // A shell that runs a here-document: its body follows the line.
        std::string text = script.text;
        if (text.empty() && stage.contains("<<")) text = statements.scripts[index];
        if (inner.deletes(text)) return true;
        // What eval's script assigns and where it goes stay for the line.
        if (script.same_shell) {
          variables_ = std::move(inner.variables_);
          here_ = std::move(inner.here_);
          cd_to_held_ = cd_to_held_ || inner.cd_to_held_;
          with_stage.reset();
        }
      }
      variables_.splitting(stage);
      for (const SimpleCommand& c : model.commands) {
        // The variables that hold a value that is not empty where it runs.
        const bool apart = std::ranges::any_of(
            c.place.scopes,
            [&](const CommandPlace::Scope& scope) { return read_apart.contains(scope.id); });
        const std::vector<std::string>& filled = apart ? variables_.empty_names() : held_at_->at(c);
        // What the loop variables it names hold, cut at blanks or lines.
        Feeds held;
        if (variables_.any())
          for (const std::string& a : c.args) {
            held.add(variables_.argument_holds(a, filled));
            held.add(variables_.split_by(a));
            // dirname writes the folder above its path: the variable's own
            // value where the path goes one step below it ("$d/y").
            if (c.program == "dirname") held.add(variables_.held_by(folder_above(a)));
          }
        // After a cd to a folder a variable holds, "*" and "." may be its content.
        if (cd_to_held_ && is_deletion(c.program) && is_recursive_delete(c.args) &&
            std::ranges::any_of(collect_non_flag_args(c.args), names_everything_here))
          return true;
        // Or to what a substitution of its stage prints ("cd "$(echo ~)"").
        // Or to any folder, where a call past the budget may leave it.
        if (is_listed_word(c.program, {"cd", "pushd", "chdir"}) &&
            (held.path || std::ranges::any_of(c.args, any_folder) ||
             (in_stage.path && std::ranges::any_of(c.args, [](const std::string& a) {
                return a.contains(kSubstitution);
              }))))
          cd_to_held_ = true;
        // A variable's plain value after a folder ("x=root; rm -rf /$x"),
        // for as many words as a line of ordinary length holds.
        if (is_deletion(c.program) && is_recursive_delete(c.args))
          for (const std::string& a : collect_non_flag_args(c.args)) {
            // Not an empty one where the variable holds another, nor, where
            // the reading takes no guess, one beside others the line gives.
            const std::string name(
                expanded_name(std::string_view(a).substr(std::min(a.find('$'), a.size()))));
            const auto given = assigned.find(name);
            AssignedValues others;
            const bool empty_too = given != assigned.end() &&
                                   std::ranges::find(given->second, "") != given->second.end();
            const bool guess = empty_too && std::ranges::any_of(given->second, [](const auto& v) {
                                 return !v.empty();
                               });
            t_guesses.made = t_guesses.made || guess;
            if (empty_too && ((guess && !t_guesses.taken) || apart ||
                              (variables_.filled_here(name, filled) && whole_uses(a, name)))) {
              std::ranges::remove_copy(given->second, std::back_inserter(others[name]), "");
            }
            for (const std::string& value :
                 assigned_values(others.empty() ? assigned : others, a)) {
              if (plain_left == 0) break;
              --plain_left;
              if (targets_root_or_home({here_.from_here(value)}, false)) return true;
            }
          }
        // A find starts from the paths a variable or xargs hands it, or
        // what a substitution of its stage prints (in a script xargs hands
        // paths to, what stands where "{}" stood), or from the folder a cd
        // to such a path went to.
        if (c.program == "find" &&
            find_from_handed_starts_deletes(c, [&](const std::string& start) {
              if (variables_.argument_holds(start, filled).path) return true;
              if (is_whole_substitution(start) && in_stage.path) return true;
              if (cd_to_held_ && names_everything_here(start)) return true;
              const std::string& replace = at_nul().second;
              return c.via_xargs && !replace.empty() && start.contains(replace) &&
                     with_feeds(in_stage, earlier).path;
            }))
          return true;
        if (takes_printed_targets(c) ||
            (is_deletion(c.program) && (held.path || held.walk || held.names))) {
          Feeds fed = in_stage;
          fed.add(held);
          // In a script xargs hands on, what it puts where "{}" stood.
          const bool whole_substitution =
              std::ranges::any_of(collect_non_flag_args(c.args), is_whole_substitution);
          const bool fed_script = handed_script && whole_substitution;
          // Piped into, a substitution may read what the pipe hands in
          // ("echo ~ | rm -rf "$(cat)"").
          if (c.via_xargs || fed_script || (handed && whole_substitution)) fed.add(earlier);
          const bool by_xargs = c.via_xargs || fed_script;
          const bool nul = by_xargs && at_nul().first;
          const std::string& replace = by_xargs ? at_nul().second : "{}";
          if (fed.feed(is_recursive_delete(c.args), nul, prefixes_targets(c, replace))) return true;
          // Names of a home's or the root's entries, whole, where the line
          // may stand in such a folder.
          if (fed.names && is_recursive_delete(c.args) && takes_names_whole(c, by_xargs, replace) &&
              (here_.at_root_or_home() || here_.from_here(".") == "."))
            return true;
        }
        Feeds so_far = in_stage;
        so_far.add(earlier);
        if (variables_.follow(c, so_far, handed_in, here_, filled) ||
            variables_.declare(c, with_feeds(in_stage, split_printed), here_, stage) ||
            here_.follow(c, false))
          continue;
        in_stage.add(feeds_of(c, here_));
        if (variables_.splits_at_ifs())
          if (const std::optional<std::string> text = printed_text(c))
            split_printed.add(handed_text(field_parts(*text, false), here_));
        // The text that stands where xargs or find put a path ("$(…)").
        if (c.program == kSubstitution.substr(2, kSubstitution.size() - 3)) in_stage.add(handed_);
        // What a command writes from the paths a variable holds may be any
        // folder above one of them ("dirname "$f"").
        if (held.path || held.walk) in_stage.path = in_stage.whole_path = true;
        in_stage.names = in_stage.names || held.names;
      }
      // A command may print what a here-string or here-document hands it
      // ("d=$(cat <<< /)", "cat <<< "$d" | xargs rm -rf").
      if (stage.contains("<<")) in_stage.add(here_feeds(statements.handed[index]));
      // Where xargs or find put a path, quotes around it keep nothing
      // literal: "d='{}'" holds the path too.
      if (stage.contains(kSubstitution)) in_stage.add(handed_);
      variables_.assign(leading_assignments(stage), with_feeds(in_stage, split_printed), here_);
      // What a stage writes from the paths it is handed is not known: it
      // may be any folder above one of them ("dirname", "sed"), whole.
      // Names may get their folder written before them there ("sed 's|^|~/|'").
      if (handed && (earlier.path || earlier.walk || earlier.names))
        earlier.path = earlier.whole_path = true;
      earlier.add(in_stage);
      handed = true;
    }
    before.add(earlier);
  }
  // What a test found holds no further than the text.
  if (tested) variables_.unguard(*tested);
  return false;
}

// The variables whose every replacement or substring ("${X/a/b}", "${X:1}")
// the line's commands are given cuts a value a write before it spells out
// (SimpleCommand::spelled).
std::set<std::string> spelled_cuts(const ParsedCommand& parsed) {
  std::set<std::string> spelled, other;
  for (const SimpleCommand& c : parsed.commands)
    for (size_t k = 0; k < c.args.size(); ++k)
      for (const WordPieces& form : c.args[k].contains("${") ? arg_pieces(c, k) : WordForms{})
        for (const WordPiece& p : form) {
          const std::string_view name = expanded_name(p.text);
          const size_t op = 2 + name.size();
          // A default ("${X:-w}") cuts nothing.
          if (p.kind != PieceKind::kUnknown || !p.text.starts_with("${") || name.empty() ||
              op + 1 >= p.text.size() ||
              (p.text[op] != '/' &&
               (p.text[op] != ':' || std::string_view("-=+?").contains(p.text[op + 1]))))
            continue;
          (std::ranges::find(c.spelled, name) != c.spelled.end() ? spelled : other).emplace(name);
        }
  for (const std::string& name : other) spelled.erase(name);
  return spelled;
}

}  // namespace

bool deletes_printed_root_or_home(std::string_view command, const ParsedCommand& parsed) {
  // Only a deletion the line runs may reach anything (find's -delete too).
  auto deletes = [](const SimpleCommand& c) {
    return is_deletion(c.program) || c.program == "find";
  };
  if (std::ranges::none_of(parsed.commands, deletes)) return false;
  // A loop, a deletion that a variable may feed, a cd to what a substitution
  // prints, or a script given parameters.
  const bool loops = std::ranges::any_of(parsed.commands, [&](const SimpleCommand& c) {
    return is_listed_word(c.program, {"for", "select", "read", "mapfile", "readarray", "set"}) ||
           ((deletes(c) || is_listed_word(c.program, {"cd", "pushd", "chdir"})) &&
            std::ranges::any_of(c.args, [](const std::string& a) { return a.contains('$'); }));
  });
  const bool given = std::ranges::any_of(parsed.scripts, [](const ShellScript& script) {
    return script.handed || !script.parameters.empty();
  });
  if (!loops && !given && std::ranges::none_of(parsed.commands, [](const SimpleCommand& c) {
        return takes_printed_targets(c) || (c.program == "find" && c.via_xargs);
      }))
    return false;
  const HeldAt held_at(parsed, command);
  const auto reading = [&] {
    LoopVariables variables;
    variables.settle_parameters(parameters_stay(parsed));
    variables.spell_out(spelled_cuts(parsed));
    variables.name_far_parameters(command);
    return Reading(Whereabouts(command, &parsed.scripts), std::move(variables), 0, &held_at)
        .deletes(command);
  };
  // A refusal that rests on a guess: read again without the guesses, the
  // line is refused only where something else surely reaches the root or
  // a home, and is otherwise left unread.
  const Guesses outer = std::exchange(t_guesses, {});
  bool refused = reading();
  if (refused && t_guesses.made) {
    t_guesses = {.taken = false};
    refused = reading();
    if (!refused) leave_unread();
  }
  t_guesses = outer;
  return refused;
}

}  // namespace remote::danger
