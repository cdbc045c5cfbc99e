#include "remote/danger/kill_words.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/utf8.h"
#include "remote/danger/hard_block.h"
#include "remote/danger/kill_regex.h"
#include "remote/danger/risky_win.h"
#include "remote/shell/program_name.h"
#include "remote/shell/text_lists.h"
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

// The patterns of a pkill, killall, pgrep or pidof command: its arguments
// that are neither options nor option values, with the words their brace
// lists make.
std::vector<std::string> kill_patterns(const std::vector<std::string>& args, bool killall) {
  std::vector<std::string> out;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& w = args[k];
    // After "--" every word is a pattern, a leading "-" and all.
    if (w == "--") {
      for (++k; k < args.size(); ++k) add_pattern_forms(out, args[k]);
      break;
    }
    if (w.empty() || w[0] != '-') {
      add_pattern_forms(out, w);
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

}  // namespace remote::danger
