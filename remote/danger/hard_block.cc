#include "remote/danger/hard_block.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "base/utf8.h"
#include "remote/danger/find_reach.h"
#include "remote/danger/glob_pattern.h"
#include "remote/danger/hard_block_win.h"
#include "remote/danger/kill_words.h"
#include "remote/danger/printed_targets.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/program_name.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/word_pieces.h"
#include "remote/shell/word_tests.h"

namespace remote {

namespace {

using danger::is_listed_word;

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

// The path with ".." worked out on its text ("/tmp/../*" is "/*"); nothing
// when it climbs above a home folder written as "~" or "$home" ("~/..").
// A pattern that may stand for ".." climbs too, except as the last piece
// of a path that is not walked: rm leaves a last ".." alone.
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

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool find_deletes_root_or_home(const std::vector<std::string>& args, bool windows,
                               const std::string& here = ".",
                               const std::vector<bool>& literal_dollars = {});
bool rsync_deletes_root_or_home(const std::vector<std::string>& args, bool windows);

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
    return find ? find_deletes_root_or_home(args, windows, where.from_here("."),
                                            command.literal_dollars)
                : rsync_deletes_root_or_home(args, windows);
  }
  const bool deleting =
      is_listed_word(command.program, {"rm", "rd", "del", "rmdir", "remove-item"}) ||
      (windows && command.program == "erase");
  if (!deleting || !danger::is_recursive_delete(command.args)) return false;
  const std::vector<std::string> targets = collect_non_flag_args(command.args);
  return std::ranges::any_of(targets, here);
}

// A find from the root or a home folder that deletes every entry it walks
// ("find ~ -delete", "find / -exec rm {} +"), or takes folders whole where
// one may be the start folder itself or a home or top folder below it
// ("find ~ -type d -exec rm -rf {} +", "find / -name bob -exec rm -rf {} +").
// One whose tests select what it deletes ("find ~ -name '*.pyc' -delete",
// "find ~ -name __pycache__ -exec rm -rf {} +") is an ordinary deletion.
bool find_deletes_root_or_home(const std::vector<std::string>& args, bool windows,
                               const std::string& here, const std::vector<bool>& literal_dollars) {
  std::vector<std::string> starts = danger::find_start_folders(args);
  // "." (also the folder find walks when given none) is where the line stands.
  std::ranges::replace(starts, std::string("."), here);
  if (!danger::targets_root_or_home(starts, windows, true)) return false;
  const danger::FindEffects effects = danger::find_effects(args, {}, literal_dollars);
  // Every folder taken whole is everything below the start folder.
  if (effects.deletes == danger::FindReach::kEverything ||
      effects.deletes_whole >= danger::FindReach::kEveryFolder)
    return true;
  return effects.deletes_whole >= danger::FindReach::kSelected &&
         danger::may_take_guarded_start(args, starts, windows, false, literal_dollars);
}

// rsync with one of its --delete options removes from the destination what
// the source lacks: with an empty source, everything. The destination is the
// last operand, after the values of the options that take one.
bool rsync_deletes_root_or_home(const std::vector<std::string>& args, bool windows) {
  const bool deletes = std::ranges::any_of(
      args, [](const std::string& a) { return a == "--del" || a.starts_with("--delete"); });
  if (!deletes) return false;
  std::vector<std::string> operands;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                      args.end());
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
    operands.push_back(a);
  }
  // The shell may make ".." of a pattern for rsync as for any program
  // ("~/x/.[.]"), and rsync, unlike rm, takes it.
  return operands.size() >= 2 && danger::targets_root_or_home({operands.back()}, windows, true);
}

// The classes that every shell shares, for one simple command.
std::optional<std::string_view> command_class(const SimpleCommand& command,
                                              const std::vector<std::string>& lowered,
                                              bool windows) {
  const std::string& program = command.program;
  const std::vector<std::string>& args = command.args;
  if (is_listed_word(program, {"rm", "rd", "del", "rmdir", "remove-item"}) ||
      (windows && program == "erase")) {
    const bool recursive =
        danger::is_recursive_delete(args) || (!windows && danger::may_hold_option(args));
    if (recursive && (danger::targets_root_or_home(collect_non_flag_args(args), windows) ||
                      std::ranges::any_of(lowered, [](const std::string& a) {
                        return danger::abbreviates(a, "--no-preserve-root");
                      })))
      return kRootOrHomeReason;
    return std::nullopt;
  }
  if (program == "find" && find_deletes_root_or_home(args, windows, ".", command.literal_dollars))
    return kRootOrHomeReason;
  if (program == "rsync" && rsync_deletes_root_or_home(args, windows)) return kRootOrHomeReason;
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
    const std::vector<std::string> targets = danger::kill_targets(args);
    if (std::ranges::find(targets, "-1") != targets.end() || (args.size() == 1 && args[0] == "-1"))
      return kAllProcessesReason;
  }
  if (program == "killall5") return kAllProcessesReason;
  // Every process but those that match stops.
  if (program == "pkill" && danger::inverts_match(args)) return kAllProcessesReason;
  if (is_listed_word(program, {"pkill", "killall"}) &&
      danger::targets_runner_or_system(collect_non_flag_args(args)))
    return kRunnerOrSystemReason;
  if (is_listed_word(program, {"wipefs", "format"})) return kWipeDiskReason;
  if (program == "diskutil" &&
      danger::any_listed_word(lowered, {"zerodisk", "erasedisk", "randomdisk", "erasevolume",
                                        "secureerase", "partitiondisk"}))
    return kWipeDiskReason;
  return std::nullopt;
}

bool is_function_name_char(char c) {
  return !utf8::is_white_space(static_cast<unsigned char>(c)) &&
         std::string_view("(){}|&;<>'\"`$").find(c) == std::string_view::npos;
}

// A fork bomb under any name: a function whose body starts itself at least
// twice, in a pipe or in the background ("bomb(){ bomb|bomb& };bomb",
// "function f { f & f; }"). `compact` is the line without white space, so
// "function f {" reads "functionf{".
bool has_self_spawning_function(std::string_view compact) {
  for (size_t brace = compact.find('{'); brace != std::string_view::npos;
       brace = compact.find('{', brace + 1)) {
    const bool parens = brace >= 2 && compact.substr(brace - 2, 2) == "()";
    const size_t end = parens ? brace - 2 : brace;
    size_t start = end;
    while (start > 0 && is_function_name_char(compact[start - 1])) --start;
    std::string_view name = compact.substr(start, end - start);
    if (name.starts_with("function"))
      name.remove_prefix(8);
    else if (!parens)
      continue;  // a brace group, not a function
    if (name.empty()) continue;
    int level = 0;
    size_t close = brace;
    for (; close < compact.size(); ++close) {
      if (compact[close] == '{') ++level;
      if (compact[close] == '}' && --level == 0) break;
    }
    const std::string_view body = compact.substr(brace + 1, close - brace - 1);
    if (body.find_first_of("|&") == std::string_view::npos) continue;
    int calls = 0;
    for (size_t at = body.find(name); at != std::string_view::npos; at = body.find(name, at + 1)) {
      const bool alone_before = at == 0 || !is_function_name_char(body[at - 1]);
      const size_t after = at + name.size();
      const bool alone_after = after >= body.size() || !is_function_name_char(body[after]);
      if (alone_before && alone_after) ++calls;
    }
    if (calls >= 2) return true;
  }
  return false;
}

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

bool kill_pattern_matches(std::string_view pattern, std::string_view candidate) {
  const std::string lowered = utf8::ascii_lower(pattern);
  for (std::string_view alternative : collect_split(lowered, '|'))
    if (alternative_matches(alternative, candidate)) return true;
  return false;
}

// The patterns of a pkill, killall, pgrep or pidof command: its arguments
// that are neither options nor option values.
std::vector<std::string> kill_patterns(const std::vector<std::string>& args, bool killall) {
  std::vector<std::string> out;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& w = args[k];
    if (w.empty() || w[0] != '-') {
      out.push_back(w);
    } else if (is_listed_word(
                   w, {"--pidfile", "--signal", "-u", "-U", "-g", "-G", "-P", "-s", "-t", "-F"}) ||
               (killall && is_listed_word(w, {"-o", "-y", "-Z"}))) {
      ++k;
    }
  }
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

bool sh_kills_runner(const ParsedCommand& parsed, const std::vector<std::string>& names) {
  const bool kill_like = std::ranges::any_of(parsed.commands, [](const SimpleCommand& c) {
    return is_listed_word(c.program, {"kill", "killall", "pkill", "skill", "slay", "xargs"});
  });
  for (const SimpleCommand& command : parsed.commands) {
    const bool killer = is_listed_word(command.program, {"pkill", "killall"});
    const bool finder = kill_like && is_listed_word(command.program, {"pgrep", "pidof"});
    if (!killer && !finder) continue;
    const bool killall = command.program == "killall";
    const bool full = !killall && (danger::short_flag_with(command.args, 'f').has_value() ||
                                   danger::any_listed_word(command.args, {"--full"}));
    for (const std::string& pattern : kill_patterns(command.args, killall)) {
      for (const std::string& name : names) {
        const std::string candidate =
            full ? utf8::ascii_lower(name) : danger::program_name(first_word(name));
        if (kill_pattern_matches(pattern, candidate)) return true;
      }
    }
  }
  return false;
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
  if (shell == Shell::Sh) return danger::fork_bomb_or_catastrophic(command);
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

constexpr std::string_view kSystemProcesses[] = {
    "init",    "sshd",     "csrss",    "lsass",       "launchd",     "systemd",
    "wininit", "winlogon", "services", "kernel_task", "loginwindow", "windowserver"};

bool is_system_process_name(std::string_view name) {
  return std::ranges::find(kSystemProcesses, name) != std::end(kSystemProcesses);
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

std::optional<StartFolder> start_folder_of(std::string_view written, bool follows_links) {
  if (follows_links || written.find_first_of("*?[{") != std::string_view::npos) return std::nullopt;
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
    return StartFolder{std::string(pieces[0].substr(1)), true};
  if (!resolved->starts_with('/') || (pieces.size() == 1 && (first == "home" || first == "users")))
    return std::nullopt;
  return StartFolder{std::string(pieces.back()), false};
}

bool may_take_guarded_start(const std::vector<std::string>& args,
                            const std::vector<std::string>& starts, bool windows, bool printed,
                            const std::vector<bool>& literal_dollars) {
  // Past a few different names the name is taken as unknown, so that the
  // expression is read a bounded number of times.
  constexpr size_t kMostNames = 8;
  const bool follows_links = any_listed_word(args, {"-L", "-follow"});
  std::vector<StartFolder> read;
  for (const std::string& start : starts) {
    if (!targets_root_or_home({start}, windows, true)) continue;
    std::optional<StartFolder> folder = start_folder_of(start, follows_links);
    if (!folder) return true;
    if (read.size() >= kMostNames) folder = StartFolder{};
    if (std::ranges::find(read, *folder) != read.end()) continue;
    read.push_back(*folder);
    const FindEffects effects = find_effects(args, *folder, literal_dollars);
    if (printed ? effects.prints_start : effects.whole_takes_start) return true;
  }
  return false;
}

bool targets_root_or_home(const std::vector<std::string>& words, bool windows, bool walked) {
  for (const std::string& written : words) {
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

// The value of an assignment that begins at `at` (after "CDPATH=" or
// "CDPATH+="), quotes removed; nothing when the shell may make it other text
// (an expansion, a substitution, a pattern).
std::optional<std::string> assigned_value(std::string_view text, size_t at) {
  std::string value;
  char quote = 0;
  for (size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        value += c;
      continue;
    }
    if (c == '$' || c == '`') return std::nullopt;
    if (c == '\\') {
      if (i + 1 >= text.size()) return std::nullopt;
      value += text[++i];
    } else if (quote == '"') {
      if (c == '"')
        quote = 0;
      else
        value += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (std::string_view(" \t\n;&|()<>").contains(c)) {
      break;
    } else if (std::string_view("*?[").contains(c)) {
      return std::nullopt;
    } else {
      value += c;
    }
  }
  if (quote) return std::nullopt;
  return value;
}

// Where the name "CDPATH" stands at `at` as a word that is no assignment:
// whether the line only unsets, exports or prints it there, or names it in
// a comment (any other command, such as read or printf -v, may write it).
bool names_cdpath_harmlessly(std::string_view text, size_t at) {
  const size_t begin = text.find_last_of(";&|(){}\n", at == 0 ? 0 : at - 1);
  const std::string_view before =
      text.substr(begin == std::string_view::npos ? 0 : begin + 1,
                  at - (begin == std::string_view::npos ? 0 : begin + 1));
  std::string spaced(before);
  std::ranges::replace(spaced, '\t', ' ');
  std::vector<std::string> words;
  for (std::string_view w : collect_split(spaced, ' '))
    if (!w.empty()) words.emplace_back(w);
  if (std::ranges::any_of(words, [](const std::string& w) { return w.starts_with('#'); }))
    return true;
  if (words.empty()) return false;
  if (is_listed_word(words.front(), {"echo", "unset"})) return true;
  // "export CDPATH" hands on the runner's own value; "local CDPATH" empties
  // it. "declare -n" makes it name another variable.
  return is_listed_word(words.front(), {"export", "readonly", "local", "declare", "typeset"}) &&
         std::ranges::none_of(
             words, [](const std::string& w) { return w.starts_with('-') && w.contains('n'); });
}

// A folder deep below the guarded ones, with each plain name past its first
// three pieces written "x": what a later ".." reaches is still told by the
// number of names, which is all that is left of them. Nothing when a piece
// there is no plain name.
std::optional<std::string> deep_folder(std::string_view path, bool windows) {
  if (windows) return std::nullopt;
  const std::optional<std::string> resolved = resolve_dot_dot(path, true);
  if (!resolved) return std::nullopt;
  std::string out = resolved->starts_with('/') ? "/" : "";
  size_t kept = 0;
  for (std::string_view piece : collect_split(*resolved, '/')) {
    if (piece.empty() || piece == ".") continue;
    const bool plain =
        piece.find_first_not_of('.') != std::string_view::npos &&
        std::ranges::all_of(piece, [](char c) { return is_name_char(c) || c == '.' || c == '-'; });
    if (kept >= 3 && !plain) return std::nullopt;
    out.append(kept ? "/" : "").append(kept >= 3 ? std::string_view("x") : piece);
    ++kept;
  }
  return out;
}

}  // namespace

Whereabouts::Whereabouts(std::string_view text) {
  // Every value the line may give CDPATH counts, in whichever order: a cd
  // may see any of them.
  constexpr std::string_view kName = "CDPATH";
  // Each mention reads back to the start of its statement: past a few the
  // value counts as unknown.
  constexpr int kMaxMentions = 32;
  int mentions = 0;
  for (size_t at = text.find(kName); at != std::string_view::npos && !cdpath_unknown_;
       at = text.find(kName, at + kName.size())) {
    if (++mentions > kMaxMentions) {
      cdpath_unknown_ = true;
      break;
    }
    const size_t end = at + kName.size();
    const char before = at ? text[at - 1] : ' ';
    const char after = end < text.size() ? text[end] : ' ';
    if (is_name_char(before) || is_name_char(after)) continue;  // another name
    if (before == '$') continue;                                // its value read
    if (before == '{') {
      // "${CDPATH}" reads it; "${CDPATH:=x}" may set it.
      const size_t close = text.find('}', end);
      if (text.substr(end, close == std::string_view::npos ? close : close - end).contains('='))
        cdpath_unknown_ = true;
      continue;
    }
    size_t value_at = std::string_view::npos;
    if (after == '=') value_at = end + 1;
    if (text.substr(end).starts_with("+=")) value_at = end + 2;
    if (value_at == std::string_view::npos) {
      cdpath_unknown_ = !names_cdpath_harmlessly(text, at);
      continue;
    }
    const std::optional<std::string> value = assigned_value(text, value_at);
    if (!value) {
      cdpath_unknown_ = true;
      continue;
    }
    for (std::string_view entry : collect_split(*value, ':')) {
      const std::string folder(entry.empty() ? std::string_view(".") : entry);
      if (std::ranges::find(cdpath_, folder) == cdpath_.end()) cdpath_.push_back(folder);
      // Each cd tries every folder: a long list counts as unknown.
      if (cdpath_.size() > 8) {
        cdpath_unknown_ = true;
        break;
      }
    }
  }
  for (const std::string& entry : cdpath_) {
    const std::optional<std::string> shorter = resolve_dot_dot(entry, true);
    cdpath_near_.push_back(!shorter || shorter->empty() ||
                           targets_root_or_home({*shorter}, false, true));
  }
}

bool Whereabouts::follow(const SimpleCommand& command, bool windows) {
  if (!is_listed_word(command.program, {"cd", "pushd", "popd", "chdir", "set-location", "sl"}))
    return false;
  std::vector<std::string> to = collect_non_flag_args(command.args);
  // cmd's "cd /d D:\x" changes the drive too: "/d" is a switch, not the folder.
  if (windows) std::erase_if(to, [](const std::string& w) { return utf8::ascii_lower(w) == "/d"; });
  // "cd", "cd -" and popd may go home, or back to where the line was.
  std::string target = to.empty() || command.program == "popd" ? "~" : to.front();
  if (left_ && (target.starts_with("$OLDPWD") || target.starts_with("${OLDPWD}")))
    target = from_here(target);
  const std::optional<std::string> leaving = where_;
  go(target, windows);
  left_ = leaving;
  return true;
}

void Whereabouts::go(const std::string& target, bool windows) {
  const bool absolute =
      target.starts_with('/') || target.starts_with('~') || target.starts_with('$') ||
      target.starts_with('%') ||
      (windows && (target.starts_with('\\') || (target.size() >= 2 && target[1] == ':')));
  // With CDPATH set a relative name (not "./x" or "../x") may be found
  // below any folder it lists; one the shell may still turn into another
  // ("$USER") may be relative too.
  const bool plain =
      !target.empty() && !target.starts_with('-') &&
      target.find_first_not_of('.') != std::string::npos &&
      std::ranges::all_of(target, [](char c) { return is_name_char(c) || c == '.' || c == '-'; });
  const bool elsewhere =
      std::ranges::any_of(cdpath_, [](const std::string& e) { return e != "."; });
  const bool searched = !windows && (cdpath_unknown_ || elsewhere) && !target.starts_with('/') &&
                        !target.starts_with('~') && !target.starts_with("./") &&
                        !target.starts_with("../") && target != "." && target != "..";
  // Below one of several folders, a later step up may reach any.
  if ((searched && (cdpath_unknown_ || !plain)) ||
      (unsure_ && !absolute && target.find("..") != std::string::npos)) {
    where_ = "/";
    at_ = true;
    return;
  }
  if (searched) {
    for (size_t k = 0; k < cdpath_.size(); ++k) {
      const std::string& entry = cdpath_[k];
      // A plain name below a folder that is not guarded is none either.
      if (entry == "." || !cdpath_near_[k]) continue;
      const std::string folder = entry + "/" + target;
      const std::optional<std::string> shorter = resolve_dot_dot(folder, true);
      if (targets_root_or_home({shorter && !shorter->empty() ? *shorter : folder}, windows, true) ||
          !shorter) {
        where_ = "/";
        at_ = true;
        return;
      }
    }
    // Or below the folder the line stands in, as without CDPATH.
    unsure_ = true;
    const std::optional<std::string> here = where_;
    if (here) {
      where_ = *here + "/" + target;
      at_ = targets_root_or_home({*where_}, windows, true);
    }
    if (!at_) where_.reset();
    return;
  }
  // A relative step from a known folder leads to a known one ("cd ~; cd
  // proj; cd .."); from an unknown one, to an unknown one.
  if (!absolute && !where_) {
    at_ = false;
    return;
  }
  if (!absolute && (target == "." || target == "./")) return;
  // A folder named below one that is not the root, a home or a top folder
  // is none either (those lie at most one name below another of them).
  const bool plain_name =
      !windows && !target.starts_with('-') && target.find_first_not_of('.') != std::string::npos &&
      std::ranges::all_of(target, [](char c) { return is_name_char(c) || c == '.' || c == '-'; });
  if (absolute) {
    where_ = target;
  } else {
    where_->append("/").append(target);
  }
  if (!(plain_name && !absolute && !at_)) {
    at_ = targets_root_or_home({*where_}, windows, true);
    // The folder is kept in its shortest spelling ("~/p/src/.." is "~/p").
    if (target.find("..") != std::string::npos ||
        target.find_first_of("*?[") != std::string::npos) {
      const std::optional<std::string> shorter = resolve_dot_dot(*where_, true);
      if (shorter && !shorter->empty()) where_ = *shorter;
    }
  }
  // One spelled in more than 256 bytes is kept short, so that each step and
  // each path read from it take bounded time; one that cannot be is read as
  // the root.
  if (where_->size() > 256) {
    const std::optional<std::string> shorter = at_ ? std::nullopt : deep_folder(*where_, windows);
    if (shorter && shorter->size() <= 256) {
      where_ = *shorter;
    } else {
      where_ = "/";
      at_ = true;
    }
  }
}

std::string Whereabouts::from_here(const std::string& path) const {
  // $OLDPWD is the folder the last cd left.
  for (std::string_view old : {"$OLDPWD", "${OLDPWD}"})
    if (left_ && path.starts_with(old) && (path.size() == old.size() || path[old.size()] == '/'))
      return *left_ + path.substr(old.size());
  // "${OLDPWD:-x}", "${OLDPWD:?}" and "${OLDPWD%/}" are the folder left too,
  // as it is set; a suffix cut by any other pattern may reach above it.
  if (left_ && path.starts_with("${OLDPWD") && path.size() > 8 &&
      std::string_view(":-?=%").contains(path[8])) {
    const size_t close = path.find('}');
    if (close != std::string::npos) {
      const std::string_view op = std::string_view(path).substr(8, close - 8);
      const bool cuts = op.starts_with('%') && op != "%/" && op != "%%/";
      return (cuts ? std::string("/") : *left_) + path.substr(close + 1);
    }
  }
  const bool relative = !path.empty() && path[0] != '/' && path[0] != '~' && path[0] != '$';
  // Below one of several folders, a step up may reach any.
  if (!where_) return unsure_ && relative && path.contains("..") ? "/" + path : path;
  // $PWD is the folder itself.
  for (std::string_view pwd : {"$PWD", "${PWD}"})
    if (path.starts_with(pwd) && (path.size() == pwd.size() || path[pwd.size()] == '/'))
      return *where_ + path.substr(pwd.size());
  return relative ? *where_ + "/" + path : path;
}

std::optional<SimpleCommand> Whereabouts::relocated(const SimpleCommand& command) const {
  if (!where_ && !unsure_) return std::nullopt;
  SimpleCommand moved = command;
  std::vector<std::string>& args = moved.args;
  auto move = [&](std::string& a) {
    if (!a.starts_with('-')) a = from_here(a);
  };
  if (command.program == "find") {
    // Its start folders: the run of words find_start_folders reads.
    const std::vector<std::string> starts = find_start_folders(args);
    auto run = std::ranges::search(args, starts);
    for (auto it = run.begin(); it != run.end(); ++it) move(*it);
  } else if (is_listed_word(command.program, {"rm", "rmdir", "rsync"})) {
    for (std::string& a : args) move(a);
  } else {
    return std::nullopt;
  }
  if (moved == command) return std::nullopt;
  return moved;
}

bool holds_expansion(std::string_view word) {
  return has_piece(read_word_pieces(word), PieceKind::kUnknown);
}

bool may_hold_option(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    const std::string_view rest =
        std::string_view(a).substr(a.starts_with("${HOME}") ? 7 : (a.starts_with("$HOME") ? 5 : 0));
    const bool home = rest.size() < a.size() && (rest.empty() || rest[0] == '/');
    if ((a.starts_with('$') && !home) || a.starts_with("-$")) return true;
    if (a.find_first_of("*?[") == std::string::npos) continue;
    if (a.starts_with('-')) return true;
    const Glob glob = read_glob(a, false);
    for (std::string_view option : {"-r", "-R", "-rf", "-fr", "-Rf", "-fR", "--recursive"})
      if (glob_matches(glob, option)) return true;
  }
  return false;
}

bool abbreviates(std::string_view word, std::string_view option) {
  return word.size() >= 3 && option.starts_with(utf8::ascii_lower(word));
}

bool is_recursive_delete(const std::vector<std::string>& args) {
  return short_flag_with(args, 'r') || short_flag_with(args, 'R') ||
         any_listed_word(clone_strings(args), {"-recurse", "/s"}) ||
         std::ranges::any_of(args, [](const std::string& a) {
           // PowerShell's "-Force:$true" gives a value, not an option.
           return abbreviates(a, "--recursive") ||
                  (a.starts_with('-') && holds_expansion(a) && !a.contains(":$"));
         });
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

std::optional<std::string> catastrophic_reason(const ParsedCommand& parsed, bool windows,
                                               std::string_view text) {
  for (const std::string& target : parsed.redirect_targets)
    if (is_device_path(target)) return std::string(kOverwriteDeviceReason);
  // After "cd ~" or "cd /", "rm -rf *" deletes the home folder or the root.
  Whereabouts here(text);
  // A kill that may take its process ids from a pgrep of the line.
  const bool kills = std::ranges::any_of(parsed.commands, [](const SimpleCommand& c) {
    return is_listed_word(c.program, {"kill", "killall", "pkill", "skill", "slay", "xargs"});
  });
  for (const SimpleCommand& command : parsed.commands) {
    const std::vector<std::string> lowered = clone_strings(command.args);
    if (auto reason = command_class(command, lowered, windows)) return std::string(*reason);
    if (kills && command.program == "pgrep" && inverts_match(command.args))
      return std::string(kAllProcessesReason);
    if (!here.follow(command, windows)) {
      if (here.at_root_or_home() && deletes_everything_here(command, windows, here))
        return std::string(kRootOrHomeReason);
      // Its relative paths read as from the folder the line stands in.
      const std::optional<SimpleCommand> moved = windows ? std::nullopt : here.relocated(command);
      if (moved && command_class(*moved, clone_strings(moved->args), windows))
        return std::string(kRootOrHomeReason);
    }
    if (windows)
      if (auto reason = win::catastrophic_reason_win(command, lowered)) return reason;
  }
  if (windows) return win::root_delete_reason(parsed);
  return std::nullopt;
}

std::optional<std::string> fork_bomb_or_catastrophic(std::string_view command,
                                                     const ParsedCommand& parsed) {
  const std::string compact = remove_whitespace(command);
  if (compact.find(":(){:|:&};:") != std::string::npos ||
      compact.find("(){:|:&};") != std::string::npos || has_self_spawning_function(compact))
    return std::string(kForkBombReason);
  if (auto reason = catastrophic_reason(parsed, false, command)) return reason;
  if (deletes_printed_root_or_home(command, parsed)) return std::string(kRootOrHomeReason);
  return std::nullopt;
}

std::optional<std::string> fork_bomb_or_catastrophic(std::string_view command) {
  return fork_bomb_or_catastrophic(command, parse_sh_new(command));
}

std::optional<std::string> hard_block_sh(std::string_view command,
                                         const std::vector<std::string>& own_names) {
  const ParsedCommand parsed = parse_sh_new(command);
  if (auto reason = fork_bomb_or_catastrophic(command, parsed)) return reason;
  const std::vector<std::string> names = collect_nonblank(own_names);
  if (names.empty()) return std::nullopt;
  if (sh_kills_runner(parsed, names)) return std::string(kSelfKillReason);
  return std::nullopt;
}

}  // namespace danger
}  // namespace remote
