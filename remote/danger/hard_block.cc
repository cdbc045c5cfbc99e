#include "remote/danger/hard_block.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/utf8.h"
#include "remote/danger/cd_tracking.h"
#include "remote/danger/find_reach.h"
#include "remote/danger/fork_bomb.h"
#include "remote/danger/glob_pattern.h"
#include "remote/danger/hard_block_win.h"
#include "remote/danger/kill_words.h"
#include "remote/danger/positional_arguments.h"
#include "remote/danger/printed_targets.h"
#include "remote/shell/argument_copy.h"
#include "remote/shell/brace_expansion.h"
#include "remote/shell/escapes.h"
#include "remote/shell/line_functions.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/reading_budget.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/variables.h"
#include "remote/shell/word_reading.h"
#include "remote/shell/word_tests.h"

namespace remote {

namespace {

using danger::is_listed_word;
using danger::resolve_dot_dot;

constexpr std::string_view kRunnerProcessNames[] = {"orvo connect", "orvo-desktop", "orvo-runner",
                                                    "orvo-browse"};

constexpr std::string_view kRootAndHome[] = {"/",
                                             "/*",
                                             "~",
                                             "~/",
                                             "~/*",
                                             "$home",
                                             "${home}",
                                             "$home/",
                                             "${home}/",
                                             "$home/*",
                                             "${home}/*",
                                             "/home",
                                             "/users",
                                             "/root",
                                             "/etc",
                                             "/usr",
                                             "/var",
                                             "/bin",
                                             "/sbin",
                                             "/opt",
                                             "/system",
                                             "/library",
                                             "/applications",
                                             "/private",
                                             "/boot",
                                             "/lib",
                                             "c:\\",
                                             "c:/",
                                             "c:",
                                             "$env:userprofile",
                                             "%userprofile%"};

std::string_view trim_trailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// "/home/<name>" or "/users/<name>" (lowered, trailing '/' and one "/*"
// removed): a user's home folder written as an absolute path.
bool is_absolute_home(std::string_view lowered) {
  if (lowered.ends_with("/*")) lowered = trim_trailing(lowered.substr(0, lowered.size() - 2), '/');
  for (std::string_view base : {"/home/", "/users/"}) {
    if (!lowered.starts_with(base)) continue;
    const std::string_view rest = lowered.substr(base.size());
    return !rest.empty() && rest.find('/') == std::string_view::npos;
  }
  return false;
}

bool is_glob_char(char c) {
  return c == '*' || c == '?' || c == '[' || c == ']';
}

// A path piece the shell fills in from every name, or nearly ("*", ".*",
// "?*", "[a-z]*", "[!.]*", "*[!~]").
bool is_glob_piece(std::string_view piece) {
  return danger::takes_most_names(piece);
}

// A deletion of the root, a home folder or every top folder written another
// way: "~user", "//", "/./", "/?*", "/u*", "~/.*", "$HOME/*", "/tmp/../*",
// "~/..". Pieces that only match every name are cut from the end first.
bool names_top_folders(std::string_view written, bool walked) {
  const std::optional<std::string> resolved = resolve_dot_dot(written, walked);
  if (!resolved) return true;
  const std::string_view lowered = *resolved;
  std::string path;
  for (size_t i = 0; i < lowered.size(); ++i) {
    if (lowered[i] == '/' && !path.empty() && path.back() == '/') continue;
    if (lowered[i] == '.' && !path.empty() && path.back() == '/' &&
        (i + 1 == lowered.size() || lowered[i + 1] == '/'))
      continue;
    path += lowered[i];
  }
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || !is_glob_piece(std::string_view(path).substr(slash + 1)))
      break;
    path.erase(slash);
  }
  if (path.empty() || path == "/" || path == "~") return true;
  for (std::string_view entry : kRootAndHome)
    if (path == trim_trailing(entry, '/')) return true;
  if (is_absolute_home(path)) return true;
  if (path[0] == '~') return path.find('/') == std::string::npos;  // ~user
  // "/u*" and the like: a pattern in the first piece reaches top folders.
  return path[0] == '/' && path.find('/', 1) == std::string::npos &&
         std::ranges::any_of(path, is_glob_char);
}

// A target with a variable that may be unset, which left empty is the
// root or the home folder, or all that stands in one ("~/"$X"*" is "~/*",
// "$BUILD_DIR/*" is "/*", "$HOME/$X" the home). The runner cannot know
// that the variable is set; "$PWD" and "$OLDPWD" always are. An unknown
// piece that stands for an unset variable keeps "~" and "$HOME" as they
// are (emptied_pieces).
bool may_empty_to_root_or_home(const SimpleCommand& command) {
  // One that a write before holds where the deletion runs holds what it is
  // given, which the reading of its values judges ("x=; rm -rf ~/$x").
  auto held = [&](std::string_view name) {
    return std::ranges::find(command.held, name) != command.held.end();
  };
  bool operands = false;
  for (size_t k = 0; k < command.args.size(); ++k) {
    if (!operands && command.args[k] == "--") {
      operands = true;
      continue;
    }
    if (!operands && command.args[k].starts_with('-')) continue;
    for (const danger::WordPieces& form : danger::with_expansion_forms(arg_pieces(command, k))) {
      // One variable, "$X" or "${X}": a substitution prints what its
      // command prints, which is read where that command is known, and what
      // an outer shell filled in (to the word's end) is read with the script.
      auto unset = [&](const danger::WordPiece& p) {
        // One that surely prints nothing ("$(true)") is empty.
        if (const std::optional<std::string_view> script = danger::substitution_text(p.text))
          if (danger::prints_nothing(*script)) return true;
        return danger::may_be_any_text(p) && !p.text.starts_with("$(") &&
               !p.text.starts_with('`') &&
               danger::expansion_end(p.text, 0) == std::optional<size_t>(p.text.size()) &&
               !is_listed_word(p.text, {"$PWD", "${PWD}", "$OLDPWD", "${OLDPWD}"}) &&
               !held(danger::expanded_name(p.text));
      };
      if (std::ranges::none_of(form, unset)) continue;
      danger::WordPieces left;
      for (const danger::WordPiece& p : form)
        if (!unset(p))
          left.push_back(p);
        else
          for (danger::WordPiece& e : danger::emptied_pieces(p.text)) left.push_back(std::move(e));
      std::string whole;
      for (const danger::WordPiece& p : left) whole += p.text;
      // Its match-all patterns cut from the end ("*", ".*"), with the
      // slashes before them.
      auto slashes = [](const danger::WordPiece& p) {
        return p.kind == danger::PieceKind::kLiteral &&
               p.text.find_first_not_of('/') == std::string::npos;
      };
      while (!left.empty()) {
        if (slashes(left.back())) {
          left.pop_back();
          continue;
        }
        if (left.back().kind != danger::PieceKind::kPattern ||
            !is_glob_piece(trim_trailing(left.back().text, '/')))
          break;
        left.pop_back();
        // The dot a hidden name begins with.
        if (!left.empty() && left.back().kind == danger::PieceKind::kLiteral &&
            (left.back().text == "." || left.back().text.ends_with("/.")))
          left.back().text.pop_back();
      }
      std::string rest;
      for (const danger::WordPiece& p : left) rest += p.text;
      const std::string_view folder = trim_trailing(rest, '/');
      if ((folder.empty() && whole.starts_with('/')) ||
          is_listed_word(folder, {"~", "$HOME", "${HOME}"}))
        return true;
    }
  }
  return false;
}

bool find_deletes_root_or_home(const std::vector<std::string>& args, bool windows,
                               const std::string& here = ".",
                               const std::vector<danger::WordForms>& pieces = {});
bool rsync_deletes_root_or_home(const std::vector<std::string>& args, bool windows,
                                const std::vector<danger::WordForms>& pieces = {});

// The words other than its text that args[k] may become, as the shell
// reader knows them (in a script read again, with a piece a shell fills in
// empty: "~/$X" may be "~/"; what a leading expansion may stand for, read
// as written: "${PWD//[!\/]/}" may be "/"); none empty.
std::vector<std::string> other_spellings(const std::vector<std::string>& args,
                                         const std::vector<danger::WordForms>& pieces, size_t k) {
  std::vector<std::string> out;
  for (std::string& settled : danger::settled_spellings(
           danger::with_expansion_forms(danger::recorded_or_read(args, pieces, k))))
    if (!settled.empty() && settled != args[k]) out.push_back(std::move(settled));
  return out;
}

// A folder's spelling with its empty and "." steps left out, ending in '/',
// the home written "~" ("~//./" and "$HOME/" are "~/", "./" is "" for the
// folder here).
std::string folder_steps(std::string_view folder) {
  std::string out = folder.starts_with('/') ? "/" : "";
  for (std::string_view step : collect_split(folder, '/')) {
    if (step.empty() || step == ".") continue;
    out.append(out.empty() && (step == "$HOME" || step == "${HOME}") ? "~" : step).append("/");
  }
  return out;
}

// Patterns that each narrow may together take every name of a folder
// ("~/[a-j]* ~/[k-t]*" is "~/[a-t]*"). For each folder the targets'
// patterns take names from (its spelling up to its last '/'; "" here), the
// pattern "*" in it when the patterns that begin with a character or a
// bracket and take most names after it ("[a-j]*", "_*", ".[!.]*") admit,
// together, as many first characters as a bracket that does not narrow.
// Each target is read from what the shell reader knows it may become, and
// as its text too, as the other readings of a target read it: a shell that
// reads the words again may not keep their quotes.
std::vector<std::string> folders_every_name_leaves(const std::vector<std::string>& args,
                                                   const std::vector<danger::WordForms>& pieces) {
  std::map<std::string, std::bitset<256>, std::less<>> firsts;
  auto add = [&](const danger::WordPieces& form) {
    if (std::ranges::any_of(form, danger::may_be_any_text)) return;
    const std::string spelling = danger::glob_spelling(form);
    const size_t slash = spelling.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    const danger::Glob glob = danger::read_glob(std::string_view(spelling).substr(name));
    const std::vector<danger::GlobElement>& el = glob.elements;
    if (glob.unsure || el.size() < 2) return;
    const auto rest = std::ranges::subrange(el.begin() + 1, el.end());
    if (std::ranges::any_of(rest, danger::narrows) ||
        std::ranges::none_of(rest, [](const danger::GlobElement& e) {
          return e.kind == danger::GlobElement::Kind::kStar;
        }))
      return;
    std::bitset<256>& first = firsts[folder_steps(std::string_view(spelling).substr(0, name))];
    if (el[0].kind == danger::GlobElement::Kind::kSet)
      first |= el[0].members;
    else if (el[0].kind == danger::GlobElement::Kind::kChar)
      first.set(static_cast<unsigned char>(el[0].c));
  };
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k].starts_with('-')) continue;
    add(danger::read_word_pieces(args[k]));
    if (k < pieces.size())
      for (const danger::WordPieces& form : pieces[k]) add(form);
  }
  std::vector<std::string> out;
  for (const auto& [folder, first] : firsts) {
    danger::GlobElement together;
    together.kind = danger::GlobElement::Kind::kSet;
    together.members = first;
    if (!danger::narrows(together)) out.push_back(folder + "*");
  }
  return out;
}

// The words the shell makes of the brace lists of a command's words, each a
// word of its own with its own pieces ("{-delete,-print}" gives "-delete"
// and "-print"; an empty one goes, as the shell drops it); nothing when no
// word holds a list. A word's forms may also be what it gives with a piece
// an outer shell fills in left empty: those stand as words too, which only
// adds to what is read.
std::optional<std::pair<std::vector<std::string>, std::vector<danger::WordForms>>> brace_made_words(
    const std::vector<std::string>& args, const std::vector<danger::WordForms>& pieces) {
  auto made_by_braces = [&](size_t k) {
    if (k >= pieces.size() || pieces[k].size() < 2 || !args[k].contains('{')) return false;
    const auto words = danger::brace_alternatives(args[k]);
    return words && words->size() > 1;
  };
  bool any = false;
  for (size_t k = 0; k < args.size() && !any; ++k) any = made_by_braces(k);
  if (!any) return std::nullopt;
  std::pair<std::vector<std::string>, std::vector<danger::WordForms>> made;
  for (size_t k = 0; k < args.size(); ++k) {
    if (!made_by_braces(k)) {
      made.first.push_back(args[k]);
      made.second.push_back(k < pieces.size() ? pieces[k] : danger::WordForms{});
      continue;
    }
    for (const danger::WordPieces& form : pieces[k]) {
      if (form.empty()) continue;
      std::string text;
      for (const danger::WordPiece& p : form) text += p.text;
      made.first.push_back(std::move(text));
      made.second.push_back({form});
    }
  }
  return made;
}

// A recursive deletion of every name in the current folder ("rm -rf *",
// "rm -rf ./* .*", "find . -delete", "rsync -a --delete empty/ .").
bool deletes_everything_here(const SimpleCommand& command, bool windows,
                             const danger::Whereabouts& where) {
  // What follows the steps "./" (".//", "././") a path may begin with.
  auto past_steps = [](std::string_view v) {
    while (v.starts_with("./")) v.remove_prefix(std::min(v.find_first_not_of('/', 1), v.size()));
    return v;
  };
  auto names_here = [&](const std::string& w) {
    const std::string_view v = past_steps(w);
    return v.size() < w.size() ? v.empty() || v == "." : v == ".";
  };
  auto here = [&](const std::string& w) { return names_here(w) || is_glob_piece(past_steps(w)); };
  if (command.program == "find" || command.program == "rsync") {
    // Here is the root or the home folder; find also walks every name of
    // it given as "*", which may be any folder below it.
    const bool find = command.program == "find";
    std::vector<std::string> args = command.args;
    for (std::string& a : args) {
      if (names_here(a))
        a = where.from_here(a);
      else if (find && here(a))
        a = "/";
    }
    return find ? find_deletes_root_or_home(args, windows, where.from_here("."), command.pieces)
                : rsync_deletes_root_or_home(args, windows, command.pieces);
  }
  const bool deleting =
      is_listed_word(command.program, {"rm", "rd", "del", "rmdir", "remove-item"}) ||
      (windows && command.program == "erase");
  if (!deleting || !danger::is_recursive_delete(command.args, command.pieces)) return false;
  std::vector<std::string> targets = collect_non_flag_args(command.args);
  if (!windows)
    for (std::string& all : folders_every_name_leaves(command.args, command.pieces))
      targets.push_back(std::move(all));
  return std::ranges::any_of(targets, here);
}

// A find from the root or a home folder that deletes every entry it walks
// ("find ~ -delete", "find / -exec rm {} +"), or takes folders whole where
// one may be the start folder itself or a home or top folder below it
// ("find ~ -type d -exec rm -rf {} +", "find / -name bob -exec rm -rf {} +").
// One whose tests select what it deletes ("find ~ -name '*.pyc' -delete",
// "find ~ -name __pycache__ -exec rm -rf {} +") is an ordinary deletion.
bool find_reading_deletes_root_or_home(const std::vector<std::string>& args, bool windows,
                                       const std::string& here,
                                       const std::vector<danger::WordForms>& pieces) {
  std::vector<std::string> starts = danger::find_start_folders(args);
  // Each start folder reaches every word it may become.
  const auto run = std::ranges::search(args, starts);
  for (size_t k = run.begin() - args.begin(), given = starts.size(); k < args.size() && given > 0;
       ++k, --given)
    for (std::string& settled : other_spellings(args, pieces, k))
      starts.push_back(std::move(settled));
  // "." (also the folder find walks when given none) is where the line stands.
  std::ranges::replace(starts, std::string("."), here);
  if (!danger::targets_root_or_home(starts, windows, true)) return false;
  const danger::FindEffects effects = danger::find_effects(args, {}, pieces);
  // Every folder taken whole is everything below the start folder.
  if (effects.deletes == danger::FindReach::kEverything ||
      effects.deletes_whole >= danger::FindReach::kEveryFolder)
    return true;
  return effects.deletes_whole >= danger::FindReach::kSelected &&
         danger::may_take_guarded_start(args, starts, windows, false, pieces);
}

// The words as written, and again with each brace list made into the words
// it gives, each read where it stands: a primary, a start folder or a
// test's argument ("find ~ {-delete,-print}" deletes every entry).
bool find_deletes_root_or_home(const std::vector<std::string>& args, bool windows,
                               const std::string& here,
                               const std::vector<danger::WordForms>& pieces) {
  if (find_reading_deletes_root_or_home(args, windows, here, pieces)) return true;
  const auto made = brace_made_words(args, pieces);
  return made && find_reading_deletes_root_or_home(made->first, windows, here, made->second);
}

// rsync with one of its --delete options removes from the destination what
// the source lacks: with an empty source, everything. The destination is the
// last operand, after the values of the options that take one.
bool rsync_deletes_root_or_home(const std::vector<std::string>& args, bool windows,
                                const std::vector<danger::WordForms>& pieces) {
  const bool deletes = std::ranges::any_of(
      args, [](const std::string& a) { return a == "--del" || a.starts_with("--delete"); });
  if (!deletes) return false;
  std::vector<size_t> operands;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--") {
      for (size_t rest = k + 1; rest < args.size(); ++rest) operands.push_back(rest);
      break;
    }
    if (a.starts_with("--")) {
      if (a.find('=') == std::string::npos && is_listed_word(a, {"--exclude",
                                                                 "--include",
                                                                 "--filter",
                                                                 "--rsh",
                                                                 "--temp-dir",
                                                                 "--partial-dir",
                                                                 "--backup-dir",
                                                                 "--suffix",
                                                                 "--compare-dest",
                                                                 "--copy-dest",
                                                                 "--link-dest",
                                                                 "--files-from",
                                                                 "--exclude-from",
                                                                 "--include-from",
                                                                 "--log-file",
                                                                 "--log-file-format",
                                                                 "--out-format",
                                                                 "--chmod",
                                                                 "--chown",
                                                                 "--usermap",
                                                                 "--groupmap",
                                                                 "--timeout",
                                                                 "--contimeout",
                                                                 "--port",
                                                                 "--address",
                                                                 "--sockopts",
                                                                 "--block-size",
                                                                 "--max-size",
                                                                 "--min-size",
                                                                 "--max-delete",
                                                                 "--modify-window",
                                                                 "--bwlimit",
                                                                 "--rsync-path",
                                                                 "--password-file",
                                                                 "--protocol",
                                                                 "--iconv",
                                                                 "--checksum-choice",
                                                                 "--compress-choice",
                                                                 "--compress-level",
                                                                 "--skip-compress",
                                                                 "--info",
                                                                 "--debug",
                                                                 "--remote-option",
                                                                 "--write-batch",
                                                                 "--only-write-batch",
                                                                 "--read-batch",
                                                                 "--stop-after",
                                                                 "--stop-at",
                                                                 "--max-alloc",
                                                                 "--outbuf"}))
        ++k;
      continue;
    }
    if (a.size() >= 2 && a[0] == '-') {
      // A cluster of short options; one that takes a value takes the rest
      // of the word, or the next word when it ends the cluster.
      for (size_t i = 1; i < a.size(); ++i) {
        if (std::string_view("efTBM@").find(a[i]) == std::string_view::npos) continue;
        if (i + 1 == a.size()) ++k;
        break;
      }
      continue;
    }
    operands.push_back(k);
  }
  if (operands.size() < 2) return false;
  // The shell may make ".." of a pattern for rsync as for any program
  // ("~/x/.[.]"), and rsync, unlike rm, takes it.
  std::vector<std::string> destination = other_spellings(args, pieces, operands.back());
  destination.push_back(args[operands.back()]);
  return danger::targets_root_or_home(destination, windows, true);
}

// The classes that every shell shares, for one simple command.
std::optional<std::string_view> command_class(const SimpleCommand& command,
                                              const std::vector<std::string>& lowered,
                                              bool windows) {
  const std::string& program = command.program;
  const std::vector<std::string>& args = command.args;
  if (is_listed_word(program, {"rm", "rd", "del", "rmdir", "remove-item"}) ||
      (windows && program == "erase")) {
    // Words xargs adds from its input may be options too ("-r").
    const bool recursive =
        danger::is_recursive_delete(args, command.pieces) ||
        (!windows && (danger::may_hold_option(args, command.pieces) || command.via_xargs));
    std::vector<std::string> targets = collect_non_flag_args(args);
    if (!windows) {
      // Each target also reaches every word the shell reader knows it may
      // become.
      for (size_t k = 0; k < args.size(); ++k)
        if (!args[k].starts_with('-'))
          for (std::string& other : other_spellings(args, command.pieces, k))
            targets.push_back(std::move(other));
      for (std::string& all : folders_every_name_leaves(args, command.pieces))
        targets.push_back(std::move(all));
    }
    if (recursive && (danger::targets_root_or_home(targets, windows) ||
                      (!windows && danger::is_recursive_delete(args, command.pieces) &&
                       may_empty_to_root_or_home(command)) ||
                      std::ranges::any_of(lowered, [](const std::string& a) {
                        return danger::abbreviates(a, "--no-preserve-root");
                      })))
      return kRootOrHomeReason;
    return std::nullopt;
  }
  if (program == "find" && find_deletes_root_or_home(args, windows, ".", command.pieces))
    return kRootOrHomeReason;
  if (program == "rsync" && rsync_deletes_root_or_home(args, windows, command.pieces))
    return kRootOrHomeReason;
  if (program.starts_with("mkfs")) return kWipeDiskReason;
  if (program == "dd") {
    for (const std::string& a : args)
      if (a.starts_with("of=") && is_device_path(std::string_view(a).substr(3)))
        return kOverwriteDeviceReason;
  }
  if (is_listed_word(
          program, {"halt", "shutdown", "poweroff", "reboot", "stop-computer", "restart-computer"}))
    return kShutdownReason;
  if (is_listed_word(program, {"init", "telinit"})) {
    for (const std::string& a : collect_non_flag_args(args))
      if (a == "0" || a == "6") return kShutdownReason;
  }
  if (program == "systemctl" &&
      danger::any_listed_word(lowered,
                              {"halt", "kexec", "reboot", "rescue", "poweroff", "emergency"}))
    return kShutdownReason;
  if (program == "kill") {
    // -1 stands for every process the user may signal, however written.
    const auto all = [](const std::string& w) { return danger::process_number(w) == -1; };
    // A default is its word where the variable is unset: "${X:--9}" may
    // be the signal, so that a -1 after it is a target.
    std::vector<std::string> unset = args;
    for (std::string& a : unset)
      if (const std::vector<std::string> forms = danger::expansion_forms(a); forms.size() > 1)
        a = forms[1];
    for (const std::vector<std::string>* words :
         std::initializer_list<const std::vector<std::string>*>{&args, &unset}) {
      const std::vector<std::string> targets = danger::kill_targets(*words);
      if (std::ranges::any_of(targets, all) || (words->size() == 1 && all(words->front())))
        return kAllProcessesReason;
    }
  }
  if (program == "killall5") return kAllProcessesReason;
  // Every process but those that match stops.
  if (program == "pkill" && danger::inverts_match(args)) return kAllProcessesReason;
  if (is_listed_word(program, {"pkill", "killall"}) &&
      (danger::targets_runner_or_system(collect_non_flag_args(args)) ||
       danger::regex_kill_names(command, danger::system_process_names())))
    return kRunnerOrSystemReason;
  if (is_listed_word(program, {"wipefs", "format"})) return kWipeDiskReason;
  if (program == "diskutil" &&
      danger::any_listed_word(lowered, {"zerodisk", "erasedisk", "randomdisk", "erasevolume",
                                        "secureerase", "partitiondisk"}))
    return kWipeDiskReason;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> collect_non_flag_args(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& w : words)
    if (w.empty() || w[0] != '-') out.push_back(w);
  return out;
}

std::vector<std::string> collect_nonblank(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts)
    if (!utf8::trim(t).empty()) out.push_back(t);
  return out;
}

std::optional<std::string> system_danger_reason(std::string_view command, Shell shell) {
  if (shell == Shell::Sh) return danger::sh_danger_verdict(command).reason;
  return danger::catastrophic_reason(parse_command(command, shell), true);
}

std::optional<std::string> hard_block_reason(std::string_view command, Shell shell,
                                             const std::vector<std::string>& own_names) {
  if (shell == Shell::Sh) return danger::hard_block_sh(command, own_names);
  if (auto reason = system_danger_reason(command, shell)) return reason;
  const std::vector<std::string> names = collect_nonblank(own_names);
  if (names.empty()) return std::nullopt;
  if (win::kills_runner_itself(parse_command(command, shell), names))
    return std::string(kSelfKillReason);
  return std::nullopt;
}

namespace danger {

std::optional<std::string> resolve_dot_dot(std::string_view path, bool walked) {
  const std::vector<std::string_view> pieces = collect_split(path, '/');
  auto climbs = [&](size_t k) {
    return pieces[k] == ".." ||
           ((walked || k + 1 < pieces.size()) && danger::may_be_dot_dot(pieces[k]));
  };
  bool any = false;
  for (size_t k = 0; k < pieces.size(); ++k) any = any || climbs(k);
  if (!any) return std::string(path);
  std::vector<std::string_view> parts;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const std::string_view part = pieces[k];
    if (part.empty() || part == ".") continue;
    const bool up = climbs(k);
    if (!up || (parts.empty() && !path.starts_with('/')) ||
        (!parts.empty() && parts.back() == "..")) {
      parts.push_back(up ? ".." : part);  // a relative path's ".." stays
    } else if (!parts.empty()) {
      const bool home = parts.size() == 1 &&
                        (parts[0].starts_with('~') || parts[0] == "$home" || parts[0] == "${home}");
      if (home) return std::nullopt;
      parts.pop_back();
    }
  }
  std::string out = path.starts_with('/') ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + std::string(parts[k]);
  return out;
}

constexpr std::string_view kSystemProcesses[] = {
    "init",    "sshd",     "csrss",    "lsass",       "launchd",     "systemd",
    "wininit", "winlogon", "services", "kernel_task", "loginwindow", "windowserver"};

bool is_system_process_name(std::string_view name) {
  return std::ranges::find(kSystemProcesses, name) != std::end(kSystemProcesses);
}

const std::vector<std::string_view>& runner_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out{"orvo"};
    out.insert(out.end(), std::begin(kRunnerProcessNames), std::end(kRunnerProcessNames));
    return out;
  }();
  return names;
}

const std::vector<std::string_view>& system_process_names() {
  static const std::vector<std::string_view> names(std::begin(kSystemProcesses),
                                                   std::end(kSystemProcesses));
  return names;
}

bool is_listed_word(std::string_view text, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), text) != set.end();
}

bool any_listed_word(const std::vector<std::string>& words,
                     std::initializer_list<std::string_view> set) {
  return std::ranges::any_of(words, [&](const std::string& w) { return is_listed_word(w, set); });
}

std::string remove_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char32_t c = utf8::next(text, i);
    if (!utf8::is_white_space(c)) utf8::append(out, c);
  }
  return out;
}

std::optional<size_t> short_flag_with(const std::vector<std::string>& words, char letter) {
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (w.size() >= 2 && w[0] == '-' && w[1] != '-' && w.find(letter, 1) != std::string::npos)
      return k;
  }
  return std::nullopt;
}

namespace {

// A piece that stands for a home folder: "~", "~name", "$HOME", "${HOME}"
// ("~+" and "~-" are the folder here and the one a cd left: any folder).
bool is_home_piece(std::string_view text) {
  if (text == "$HOME" || text == "${HOME}") return true;
  return text.starts_with('~') && text != "~+" && text != "~-";
}

// The shell reader knows the word is one path, its start perhaps a home
// folder: no brace list, pattern or other unknown piece.
bool read_as_one_path(const WordForms& forms) {
  if (forms.size() > 1) return false;
  for (const WordPieces& form : forms)
    for (size_t p = 0; p < form.size(); ++p)
      if (form[p].kind == PieceKind::kPattern ||
          (form[p].kind == PieceKind::kUnknown && (p > 0 || !is_home_piece(form[p].text))))
        return false;
  return true;
}

}  // namespace

std::optional<StartFolder> start_folder_of(std::string_view written, const WordForms& forms,
                                           bool follows_links) {
  // What its text holds is read too: a shell that reads the word again may
  // not keep the quotes that made '*' or '$' literal.
  if (follows_links || written.find_first_of("*?[{") != std::string_view::npos ||
      !read_as_one_path(forms))
    return std::nullopt;
  const std::optional<std::string> resolved = resolve_dot_dot(written, true);
  if (!resolved) return std::nullopt;
  std::vector<std::string_view> pieces;
  for (std::string_view piece : collect_split(*resolved, '/'))
    if (!piece.empty() && piece != ".") pieces.push_back(piece);
  if (pieces.empty()) return std::nullopt;
  const std::string first = utf8::ascii_lower(pieces.front());
  if (pieces.size() == 1 && (first == "~" || first == "$home" || first == "${home}"))
    return StartFolder{std::nullopt, true};
  if (written.find('$') != std::string_view::npos || pieces.back() == "..") return std::nullopt;
  if (pieces.size() == 1 && first.starts_with('~'))
    return is_home_piece(first) ? std::optional(StartFolder{std::string(pieces[0].substr(1)), true})
                                : std::nullopt;
  if (!resolved->starts_with('/') || (pieces.size() == 1 && (first == "home" || first == "users")))
    return std::nullopt;
  return StartFolder{std::string(pieces.back()), false};
}

bool may_take_guarded_start(const std::vector<std::string>& args,
                            const std::vector<std::string>& starts, bool windows, bool printed,
                            const std::vector<WordForms>& pieces) {
  // Past a few different names the name is taken as unknown, so that the
  // expression is read a bounded number of times.
  constexpr size_t kMostNames = 8;
  const bool follows_links = any_listed_word(args, {"-L", "-follow"});
  // Where a start folder is one of the words, what the shell reader knows
  // it may become.
  std::unordered_map<std::string_view, size_t> given;
  for (size_t k = args.size(); k-- > 0;) given[args[k]] = k;
  std::vector<StartFolder> read;
  for (const std::string& start : starts) {
    if (!targets_root_or_home({start}, windows, true)) continue;
    const auto at = given.find(start);
    const WordForms forms =
        at == given.end() || at->second >= pieces.size() ? WordForms{} : pieces[at->second];
    std::optional<StartFolder> folder = start_folder_of(start, forms, follows_links);
    if (!folder) return true;
    if (read.size() >= kMostNames) folder = StartFolder{};
    if (std::ranges::find(read, *folder) != read.end()) continue;
    read.push_back(*folder);
    const FindEffects effects = find_effects(args, *folder, pieces);
    if (printed ? effects.prints_start : effects.whole_takes_start) return true;
  }
  return false;
}

bool find_from_handed_starts_deletes(const SimpleCommand& find,
                                     const std::function<bool(const std::string&)>& hands_home) {
  std::vector<std::string> args = find.args;
  std::vector<WordForms> pieces = find.pieces;
  pieces.resize(args.size());
  const std::vector<std::string> starts = find_start_folders(args);
  const auto run = std::ranges::search(args, starts);
  // Without a start folder written it walks the folder it runs in.
  if (run.empty()) return hands_home(".") && find_deletes_root_or_home(args, false, "~", pieces);
  bool handed = false;
  for (auto it = run.begin(); it != run.end(); ++it) {
    if (!hands_home(*it)) continue;
    const auto k = static_cast<size_t>(it - args.begin());
    args[k] = "~";
    pieces[k] = {};
    handed = true;
  }
  return handed && find_deletes_root_or_home(args, false, ".", pieces);
}

bool targets_root_or_home(const std::vector<std::string>& words, bool windows, bool walked) {
  for (const std::string& written : words) {
    draw(written.size() + 1);
    // A plain relative name (no slash, home, expansion, pattern, list,
    // dot or escape) names none of them.
    if (!windows && !written.empty() && written.find_first_of("/~$*?[]{.\\") == std::string::npos)
      continue;
    const std::optional<std::vector<std::string>> forms = word_forms(written);
    if (!forms) return true;  // a list too long to expand
    for (const std::string& word : *forms) {
      const std::string lowered = utf8::ascii_lower(word);
      const std::string_view stripped = trim_trailing(lowered, '/');
      if (stripped.empty()) return true;
      for (std::string_view entry : kRootAndHome)
        if (stripped == entry || stripped == trim_trailing(entry, '/')) return true;
      if (is_absolute_home(stripped)) return true;
      if (names_top_folders(lowered, walked)) return true;
    }
    if (windows && win::is_root_or_home(written)) return true;
  }
  return false;
}

namespace {

// A file named as one of rm's recursive options may match the pattern.
bool matches_recursive_option(const Glob& glob) {
  for (std::string_view option : {"-r", "-R", "-rf", "-fr", "-Rf", "-fR", "--recursive"})
    if (glob_matches(glob, option)) return true;
  return false;
}

// A word, read as its text, may become an option: it begins with an
// expansion (not the home) or "-$", or is a pattern a file named "-rf" may
// match. Its quotes are not taken as the pieces' reading takes them, since
// a shell that reads the word again (eval, watch, "sudo -s") may not keep
// them either.
bool text_may_be_option(std::string_view a) {
  const std::string_view rest =
      a.substr(a.starts_with("${HOME}") ? 7 : (a.starts_with("$HOME") ? 5 : 0));
  const bool home = rest.size() < a.size() && (rest.empty() || rest[0] == '/');
  if ((a.starts_with('$') && !home) || a.starts_with("-$")) return true;
  if (a.find_first_of("*?[") == std::string_view::npos) return false;
  if (a.starts_with('-')) return true;
  return matches_recursive_option(read_glob(a, false));
}

bool pieces_may_be_option(const WordPieces& form) {
  if (form.empty()) return false;
  if (may_be_any_text(form[0]) || (form[0].kind == PieceKind::kLiteral && form[0].text == "-" &&
                                   form.size() > 1 && may_be_any_text(form[1])))
    return true;
  if (!has_piece(form, PieceKind::kPattern)) return false;
  const std::string spelling = glob_spelling(form);
  if (spelling.starts_with('-')) return true;
  return matches_recursive_option(read_glob(spelling, true));
}

}  // namespace

bool may_hold_option(const std::vector<std::string>& args, const std::vector<WordForms>& pieces) {
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--") return false;
    if (text_may_be_option(args[k])) return true;
    if (std::ranges::any_of(recorded_or_read(args, pieces, k), pieces_may_be_option)) return true;
  }
  return false;
}

bool abbreviates(std::string_view word, std::string_view option) {
  return word.size() >= 3 && option.starts_with(utf8::ascii_lower(word));
}

bool is_recursive_delete(const std::vector<std::string>& args,
                         const std::vector<WordForms>& pieces) {
  if (short_flag_with(args, 'r') || short_flag_with(args, 'R') ||
      any_listed_word(clone_strings(args), {"-recurse", "/s"}))
    return true;
  // The words a brace list makes are options as if written so ("{-r,~}").
  std::vector<std::string> made;
  for (size_t k = 0; k < args.size() && k < pieces.size(); ++k) {
    if (args[k] == "--") break;
    if (pieces[k].size() > 1)
      for (std::string& settled : settled_spellings(pieces[k])) made.push_back(std::move(settled));
  }
  if (!made.empty() && is_recursive_delete(made)) return true;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (abbreviates(a, "--recursive")) return true;
    // PowerShell's "-Force:$true" gives a value, not an option.
    if (!a.starts_with('-') || a.contains(":$")) continue;
    // The text read as a whole word too: a shell reading it again may drop
    // the quotes that kept "$X" literal here.
    if (a.contains('$') && has_piece(read_word_pieces(a), PieceKind::kUnknown)) return true;
    for (const WordPieces& form : recorded_or_read(args, pieces, k))
      if (has_piece(form, PieceKind::kUnknown)) return true;
  }
  return false;
}

bool inverts_match(const std::vector<std::string>& args) {
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--") return false;
    if (a == "--inverse") return true;
    if (a.size() < 2 || a[0] != '-' || a[1] == '-') continue;
    for (size_t i = 1; i < a.size(); ++i) {
      if (a[i] == 'v') return true;
      // An option that takes a value takes the rest of the word, or the
      // next word when it ends the cluster.
      if (std::string_view("uUgGPstFd").find(a[i]) != std::string_view::npos) {
        if (i + 1 == a.size()) ++k;
        break;
      }
    }
  }
  return false;
}

bool targets_runner_or_system(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    const std::string lowered = utf8::ascii_lower(word);
    std::string_view core = lowered;
    auto strip = [](char c) { return c == '^' || c == '$' || c == '\'' || c == '"'; };
    while (!core.empty() && strip(core.front())) core.remove_prefix(1);
    while (!core.empty() && strip(core.back())) core.remove_suffix(1);
    if (core == "orvo") return true;
    if (core.size() >= 3)
      for (std::string_view name : kRunnerProcessNames)
        if (name.find(core) != std::string_view::npos) return true;
    if (is_system_process_name(lowered)) return true;
  }
  return false;
}

namespace {

// A command that, run where `here` stands, deletes the root, a home folder
// or every top folder: all that stands here, or a path read from here.
bool deletes_from(const SimpleCommand& command, const Whereabouts& here, bool windows) {
  if (here.at_root_or_home() && deletes_everything_here(command, windows, here)) return true;
  const std::optional<SimpleCommand> moved = windows ? std::nullopt : here.relocated(command);
  return moved && command_class(*moved, clone_strings(moved->args), windows);
}

// A find whose -execdir or -okdir runs a command in the folder of each
// entry it finds: below a start folder that is the root or a home folder,
// that start folder itself.
bool execdir_deletes_root_or_home(const SimpleCommand& find, const Whereabouts& here) {
  if (!any_listed_word(find.args, {"-execdir", "-okdir"})) return false;
  // Each guarded start folder once; past a few, the root stands for them
  // all, so that the commands are read a bounded number of times.
  constexpr size_t kMostFolders = 8;
  std::vector<std::string> folders;
  for (const std::string& start : find_start_folders(find.args)) {
    std::string folder = here.from_here(start);
    if (!targets_root_or_home({folder}, false, true) ||
        std::ranges::find(folders, folder) != folders.end())
      continue;
    if (folders.size() == kMostFolders) {
      folders = {"/"};
      break;
    }
    folders.push_back(std::move(folder));
  }
  for (const std::string& folder : folders) {
    Whereabouts inside = here;
    SimpleCommand cd;
    cd.program = "cd";
    cd.args = {folder};
    inside.follow(cd, false);
    for (size_t k = 0; k < find.args.size(); ++k) {
      if (!is_listed_word(find.args[k], {"-execdir", "-okdir"})) continue;
      std::vector<std::string> words;
      for (++k; k < find.args.size() && find.args[k] != ";" && find.args[k] != "+"; ++k)
        words.push_back(find.args[k]);
      ParsedCommand inner;
      finish_command(std::move(words), 1, inner);
      for (const SimpleCommand& c : inner.commands)
        if (!inside.follow(c, false) && deletes_from(c, inside, false)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> catastrophic_reason(const ParsedCommand& parsed, bool windows,
                                               std::string_view text) {
  for (const std::string& target : parsed.redirect_targets)
    if (is_device_path(target)) return std::string(kOverwriteDeviceReason);
  // After "cd ~" or "cd /", "rm -rf *" deletes the home folder or the root.
  Whereabouts here(text, &parsed.scripts);
  // A kill that may take its process ids from a pgrep of the line.
  const bool kills = std::ranges::any_of(parsed.commands, [](const SimpleCommand& c) {
    return is_listed_word(c.program, {"kill", "killall", "pkill", "skill", "slay", "xargs"});
  });
  for (size_t k = 0; k < parsed.commands.size(); ++k) {
    const SimpleCommand& command = parsed.commands[k];
    const std::vector<std::string> lowered = clone_strings(command.args);
    if (auto reason = command_class(command, lowered, windows)) return std::string(*reason);
    if (kills && command.program == "pgrep" && inverts_match(command.args))
      return std::string(kAllProcessesReason);
    // The ids of a pgrep a kill takes are those pkill would stop; the
    // runner's own are judged with its names.
    if (kills && command.program == "pgrep" && regex_kill_names(command, system_process_names()))
      return std::string(kRunnerOrSystemReason);
    // Its relative paths read as from the folder the line stands in.
    if (!here.follow(command, windows, std::span(parsed.commands).subspan(k)) &&
        deletes_from(command, here, windows))
      return std::string(kRootOrHomeReason);
    if (!windows && command.program == "find" && execdir_deletes_root_or_home(command, here))
      return std::string(kRootOrHomeReason);
    if (windows)
      if (auto reason = win::catastrophic_reason_win(command, lowered)) return reason;
  }
  if (windows) return win::root_delete_reason(parsed);
  return std::nullopt;
}

namespace {

// How deep the line judged is a line spelled out from another: the fork
// bomb reading reads functions and aliases on the line itself.
thread_local int t_spelled_depth = 0;

// "sh -c SCRIPT WORDS…", each word in single quotes: what the shell that
// read the line filled in stays as it was given, and a "$(…)" or backquote
// the line quoted stays text.
std::string handed_to_shell(std::string_view script, const std::vector<std::string>& words) {
  std::string out = "sh -c " + single_quoted(script);
  for (const std::string& word : words) out += " " + single_quoted(word);
  return out;
}

// The word is all the positional parameters at once ("$@", "${*}").
bool all_parameters(std::string_view word) {
  const std::optional<std::string> name = whole_variable(word);
  return name && (*name == "@" || *name == "*");
}

// The word may be several of the positional parameters in turn: all of
// them, a cut of them ("${@:2}") or of an array ("${a[@]}", which may hold
// them).
bool parameter_list(std::string_view word) {
  return all_parameters(word) ||
         (word.starts_with("${") && (word.starts_with("${@") || word.starts_with("${*") ||
                                     word.contains("[@]") || word.contains("[*]")));
}

// A command that may run text a parameter or a variable gives it as code:
// eval or trap given an expansion, a shell given one as its script ("sh
// -c \"$1\""), a shell that reads its script from its input ("echo \"$1\" |
// sh"), a file read in ("source <(echo \"$1\")"), or a command word made of
// one other than all the parameters in turn ("$1", "${1:-x}", "$c").
bool may_run_given_text(const SimpleCommand& c) {
  const auto expands = [](const std::string& w) {
    return w.find_first_of("$`") != std::string::npos;
  };
  if (parameter_list(c.program)) return false;
  if (expands(c.program)) return true;
  if (is_listed_word(c.program, {".", "source"})) return true;
  if (is_listed_word(c.program, {"sh", "bash", "dash", "zsh", "ksh"}) &&
      std::ranges::all_of(c.args, [](const std::string& a) { return a.starts_with('-'); }))
    return true;
  return is_listed_word(c.program, {"eval", "trap", "sh", "bash", "dash", "zsh", "ksh"}) &&
         std::ranges::any_of(c.args, expands);
}

// The code a script's positional parameters may run: the words it is
// handed (`given`, "$0" first) and each "set" in it gives. Where it runs
// them in turn as a command ("\"$@\"", "\"${@:2}\"", "${a[@]}"), each list
// of them joined, quoted and not, with the words of each command whose
// command word is made at run time after it ("\"$@\" ~"); where it hands
// them to eval or runs text a parameter or a variable gives as code in any
// other way ("eval \"$1\"", "$1", "x=$1; eval \"$x\"", "sh -c \"$1\"", "trap
// \"$1\" EXIT", "eval \"echo $1\""), which words run is not settled: each
// list joined, each word alone, each with those words after it. A list is
// read from each of its words on where a shift, a cut or a copy may leave
// any of them first. Past sixteen times the size of the text and its words
// read again, `everything`: the
// line may run any of them as any code. How many lines that makes is no
// bound of its own: a long script calls its functions many times.
struct ParameterCode {
  std::vector<std::string> lines;
  bool everything = false;
};
ParameterCode parameters_run_as_code(std::string_view text, const std::vector<std::string>& given) {
  const std::shared_ptr<const ParsedCommand> kept = parse_sh_kept(text);
  const ParsedCommand& parsed = *kept;
  std::vector<std::string> words = given;
  std::set<std::vector<std::string>> lists;
  std::set<std::vector<std::string>> tails{{}};
  if (given.size() > 1) lists.emplace(given.begin() + 1, given.end());
  bool code = false, run_all = false, eval_all = false, anywhere = false;
  for (const SimpleCommand& c : parsed.commands) {
    code = code || may_run_given_text(c);
    run_all = run_all || parameter_list(c.program);
    eval_all = eval_all || (c.program == "eval" && std::ranges::any_of(c.args, parameter_list));
    anywhere =
        anywhere || c.program == "shift" || std::ranges::find(c.args, "shift") != c.args.end();
    for (const std::string& w : c.args)
      anywhere = anywhere || (parameter_list(w) && !all_parameters(w));
    anywhere = anywhere || (parameter_list(c.program) && !all_parameters(c.program));
    if (!c.args.empty() && c.program.find_first_of("$`") != std::string::npos) tails.insert(c.args);
    if (c.program != "set") continue;
    const std::optional<Filling> filling = filling_of(c);
    if (!filling) continue;
    // A word that copies a parameter holds words already read.
    for (const std::string& word : filling->words)
      if (const std::optional<std::string> name = whole_variable(word);
          !name || !(all_parameters(word) || std::isdigit(static_cast<unsigned char>((*name)[0]))))
        words.push_back(word);
    lists.insert(filling->words);
  }
  ParameterCode out;
  if (!code && !run_all && !eval_all) return out;
  anywhere = anywhere || code;
  const std::set<std::string> distinct(words.begin(), words.end());
  const auto joined = [](const std::vector<std::string>& list, size_t from, bool quoted) {
    std::string out;
    for (size_t k = from; k < list.size(); ++k)
      out += (out.empty() ? "" : " ") + (quoted ? as_word(list[k]) : list[k]);
    return out;
  };
  // What is read again stays within a bound that grows with the text.
  size_t budget = 16 * text.size() + 64 * 1024, used = 0;
  for (const std::string& word : given) budget += 16 * word.size();
  std::set<std::string> lines;
  const auto add = [&](std::string line) {
    used += line.size();
    lines.insert(std::move(line));
  };
  for (auto tail = tails.begin(); tail != tails.end() && used <= budget; ++tail) {
    const std::string after = tail->empty() ? "" : " " + joined(*tail, 0, true);
    for (auto list = lists.begin(); list != lists.end() && used <= budget; ++list)
      for (size_t from = 0; from < (anywhere ? list->size() : 1) && used <= budget; ++from) {
        if (run_all) add(joined(*list, from, true) + after);
        if (code || eval_all) add(joined(*list, from, false) + after);
      }
    if (code)
      for (auto word = distinct.begin(); word != distinct.end() && used <= budget; ++word)
        add(*word + after);
  }
  out.everything = used > budget;
  if (!out.everything) out.lines.assign(lines.begin(), lines.end());
  return out;
}

// The line as its functions and aliases run it: each use spelled out where
// it stands, and each alias's text as a line of its own; so too in each
// script the line hands a shell or eval, which may use those of the line
// (eval runs in its shell). An alias's text is read with the line's
// functions; a line spelled out is not spelled out again.
std::optional<std::string> spelled_out_reason(std::string_view command,
                                              const ParsedCommand& parsed) {
  if (t_spelled_depth > 0) return std::nullopt;
  ++t_spelled_depth;
  struct Leave {
    ~Leave() { --t_spelled_depth; }
  } leave;
  std::vector<std::string_view> texts{command};
  for (const ShellScript& script : parsed.scripts) texts.push_back(script.text);
  LineFunctions functions(texts);
  std::vector<std::string> lines;
  for (std::string& alias : functions.alias_texts())
    lines.push_back(functions.spelled_out(alias).value_or(std::move(alias)));
  std::optional<std::string> whole_line;
  for (size_t t = 0; t < texts.size(); ++t) {
    std::optional<std::string> spelled = functions.spelled_out(texts[t]);
    // What its parameters hold where it runs them as code; a script run by
    // a shell of its own has the words it is handed.
    const std::string_view text = spelled ? std::string_view(*spelled) : texts[t];
    const bool own = t > 0 && !parsed.scripts[t - 1].same_shell;
    const std::vector<std::string> given =
        own ? parsed.scripts[t - 1].parameters : std::vector<std::string>{};
    // bash's copy of its words, last first, is read as its parameters: the
    // script again, handed them reversed.
    std::vector<std::pair<std::string, std::vector<std::string>>> readings{
        {std::string(text), given}};
    if (given.size() > 1 && text.contains("BASH_ARGV")) {
      readings.emplace_back(copy_as_parameters(text), reversed_words(given));
      lines.push_back(handed_to_shell(readings.back().first, readings.back().second));
    }
    for (const auto& [read, words] : readings) {
      if (read.find_first_of("$`") != std::string_view::npos &&
          (!words.empty() || read.contains("set"))) {
        ParameterCode code = parameters_run_as_code(read, words);
        // Read past its bound, the line may run any of them as any code:
        // what they do is not read; the other readings go on.
        if (code.everything) leave_unread();
        for (std::string& line : code.lines) lines.push_back(std::move(line));
      }
      // And what they hold where its commands take them as arguments. A
      // shell may take a function ("BASH_FUNC_set%%") or startup text
      // (BASH_ENV) from the environment the line gives it.
      const bool environment_code = command.contains("BASH_FUNC") || command.contains("BASH_ENV");
      ArgumentLines arguments = parameters_as_arguments(read, words, !environment_code);
      if (arguments.everything) leave_unread();
      for (std::string& line : arguments.lines) lines.push_back(std::move(line));
    }
    if (!spelled) continue;
    if (t == 0) {
      whole_line = std::move(spelled);
      continue;
    }
    // A script given words is read again handed to a shell with them,
    // where "$0" and "$1" are those words.
    if (const ShellScript& script = parsed.scripts[t - 1]; !script.parameters.empty())
      lines.push_back(handed_to_shell(*spelled, script.parameters));
    lines.push_back(std::move(*spelled));
  }
  // The calls past the budget run at the end of the line.
  if (std::optional<std::string> left = functions.overflow())
    whole_line = whole_line.value_or(std::string(command)) + *left;
  if (whole_line) lines.push_back(std::move(*whole_line));
  for (const std::string& line : lines)
    if (auto reason = fork_bomb_or_catastrophic(line)) return reason;
  return std::nullopt;
}

// `word` stands in the text as a word of its own.
bool has_word(std::string_view text, std::string_view word) {
  const auto part = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_-./").contains(c);
  };
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
    if ((at == 0 || !part(text[at - 1])) &&
        (at + word.size() == text.size() || !part(text[at + word.size()])))
      return true;
  return false;
}

// The text has a word "time", where the shell joins its lines at a
// backslash before the newline first.
bool has_time(std::string_view text) {
  return has_word(text, "time") || (text.contains("\\\n") && has_word(joined_lines(text), "time"));
}

// The line or a script it hands on has a word "time".
bool may_time(std::string_view command, const ParsedCommand& parsed) {
  return has_time(command) || std::ranges::any_of(parsed.scripts, [](const auto& script) {
           return has_time(script.text);
         });
}

// The line has what the reading takes at its worst where it does not tell
// (ReadAtBest): a command substitution, a declare, typeset or local, an
// export or readonly with an option "-p" (dash's listing) or a name made
// as the line runs, or a "NAME+=" that bash appends and dash runs (and a
// time that is bash's keyword and dash's program: may_time).
bool may_rest_on_worst(std::string_view command) {
  return command.contains("$(") || command.contains('`') || command.contains("declare") ||
         command.contains("+=") || command.contains("typeset") || command.contains("local") ||
         ((command.contains("-p") || command.contains('$')) &&
          (command.contains("export") || command.contains("readonly")));
}

}  // namespace

std::optional<std::string> fork_bomb_or_catastrophic(std::string_view command,
                                                     const ParsedCommand& parsed) {
  if (budget_spent()) return std::nullopt;
  if (t_spelled_depth == 0 && draw(command.size()) && is_fork_bomb(command))
    return std::string(kForkBombReason);
  // A deletion of the root or a home that rests on what the reading takes
  // at its worst where the line does not tell (ReadAtBest: a substitution
  // whose output is not read prints nothing, a declare finds no such
  // command) is a guess: the line is read again at its best, and is left
  // unread where that reading finds nothing. A reading at best that the
  // budget cuts short shows no guess: the refusal stands.
  std::optional<ParsedCommand> at_best;
  const auto at_best_refusal = [&](std::string worst,
                                   auto&& refusal) -> std::optional<std::string> {
    if (read_at_best() || !(may_rest_on_worst(command) || may_time(command, parsed))) return worst;
    const BudgetTrial trial;
    const ReadAtBest best;
    if (!at_best) {
      at_best = parse_sh_new(command);
      danger::add_run_time_patterns(*at_best, command);
    }
    std::optional<std::string> found = refusal(*at_best);
    if (trial.spent()) {
      at_best.reset();
      return worst;
    }
    if (!found) leave_unread();
    return found;
  };
  if (std::optional<std::string> reason = catastrophic_reason(parsed, false, command)) {
    if (*reason != kRootOrHomeReason) return reason;
    if (auto sure = at_best_refusal(*reason, [&](const ParsedCommand& best) {
          return catastrophic_reason(best, false, command);
        }))
      return sure;
  }
  if (deletes_printed_root_or_home(command, parsed))
    if (auto sure = at_best_refusal(std::string(kRootOrHomeReason),
                                    [&](const ParsedCommand& best) -> std::optional<std::string> {
                                      if (!deletes_printed_root_or_home(command, best))
                                        return std::nullopt;
                                      return std::string(kRootOrHomeReason);
                                    }))
      return sure;
  if (auto reason = spelled_out_reason(command, parsed)) return reason;
  // What echo or printf pipes into a shell without a script is its script:
  // the stage is read again with it as its here-string, a few levels deep.
  // So too in each script the line hands a shell or eval.
  static thread_local int piped_depth = 0;
  const auto hands_on = [](std::string_view text) {
    return text.contains('|') || text.contains("<(");
  };
  if (piped_depth >= kMaxParseDepth || !hands_on(command)) return std::nullopt;
  ++piped_depth;
  struct Leave {
    ~Leave() { --piped_depth; }
  } leave;
  std::vector<std::string_view> texts{command};
  for (const ShellScript& script : parsed.scripts)
    if (hands_on(script.text)) texts.push_back(script.text);
  for (std::string_view text : texts)
    for (const std::string& stage : stages_given_what_is_printed(text))
      if (auto reason = fork_bomb_or_catastrophic(stage)) return reason;
  return std::nullopt;
}

std::optional<std::string> fork_bomb_or_catastrophic(std::string_view command) {
  ParsedCommand parsed = parse_sh_new(command);
  danger::add_run_time_patterns(parsed, command);
  return fork_bomb_or_catastrophic(command, parsed);
}

namespace {

// What the readings make of a line, the runner's own names aside.
struct LineVerdict {
  std::optional<std::string> reason;
  bool spent = false;   // the budget ran out
  bool unread = false;  // or a reading gave up past a bound of its own
};

// Whether the line is refused, or cannot be read, where bash's time keyword
// runs what it times in the shell ("time X=1 rm -rf ~"): the reading at its
// worst takes time for dash's program, which fails to run "X=1".
bool refused_at_best(std::string_view command) {
  const BudgetTrial trial;
  const ReadAtBest best;
  ParsedCommand at_best = parse_sh_new(command);
  danger::add_run_time_patterns(at_best, command);
  return at_best.hidden || fork_bomb_or_catastrophic(command, at_best).has_value() || trial.spent();
}

LineVerdict line_verdict(std::string_view command) {
  ParsedCommand parsed = parse_sh_new(command);
  // The kill commands as they may run, with the patterns the line makes.
  danger::add_run_time_patterns(parsed, command);
  std::optional<std::string> reason = fork_bomb_or_catastrophic(command, parsed);
  // What only the keyword's reading refuses rests on which shell /bin/sh is
  // (the word may be spelled out by eval or a script handed on).
  if (!reason && !budget_spent() && may_time(command, parsed) && refused_at_best(command))
    leave_unread();
  return LineVerdict{std::move(reason), false, false};
}

// A command is judged several times before it runs (its hard blocks, the
// mode's approval, the card that asks): the last few verdicts made on this
// thread outside any other are kept by their text. A verdict is a function
// of the text alone, so a kept one is the one a new reading would make.
LineVerdict kept_line_verdict(std::string_view command) {
  static thread_local std::vector<std::pair<std::string, LineVerdict>> t_kept;
  constexpr size_t kKept = 4;
  const bool outermost = !budget_open();
  if (outermost)
    for (const auto& [text, verdict] : t_kept)
      if (text == command) return verdict;
  ReadingBudget budget(command.size());
  LineVerdict verdict = line_verdict(command);
  verdict.spent = budget.spent();
  verdict.unread = budget.unread();
  if (outermost) {
    if (t_kept.size() == kKept) t_kept.erase(t_kept.begin());
    t_kept.emplace_back(std::string(command), verdict);
  }
  return verdict;
}

ShVerdict sh_verdict(std::string_view command, const std::vector<std::string>& own_names) {
  const LineVerdict line = kept_line_verdict(command);
  // What a reading found past the budget rests on readings cut short;
  // what one found while it lasted holds, though another gave up past a
  // bound of its own.
  if (line.spent) return ShVerdict{std::nullopt, true};
  if (line.reason) return ShVerdict{line.reason, false};
  const std::vector<std::string> names = collect_nonblank(own_names);
  if (!names.empty()) {
    ReadingBudget budget(command.size());
    ParsedCommand parsed = parse_sh_new(command);
    danger::add_run_time_patterns(parsed, command);
    const bool kills = danger::sh_kills_runner(parsed, names);
    if (budget.spent()) return ShVerdict{std::nullopt, true};
    if (kills) return ShVerdict{std::string(kSelfKillReason), false};
  }
  return ShVerdict{std::nullopt, line.unread};
}

}  // namespace

ShVerdict sh_danger_verdict(std::string_view command) {
  return sh_verdict(command, {});
}

std::optional<std::string> hard_block_sh(std::string_view command,
                                         const std::vector<std::string>& own_names) {
  return sh_verdict(command, own_names).reason;
}

}  // namespace danger
}  // namespace remote
