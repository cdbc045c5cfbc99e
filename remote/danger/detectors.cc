/*
 * Text scans that decide whether a command line feeds a pipe into an interpreter, runs something
 * after a download, or writes to files. The first two lean on split_simple_commands and then judge
 * single entries by program name and argument words, while the redirect scan walks the raw text
 * itself. Words are compared exactly, case included. Nothing is kept between calls.
 */
#include "remote/danger/detectors.h"

#include <optional>

#include "base/utf8.h"
#include "remote/shell/split_words.h"
#include "remote/shell/word_match.h"

namespace remote {
namespace {

bool is_stdin_interpreter(std::string_view name) {
  return word_in(name, {"sh", "zsh", "ksh", "csh", "cmd", "bash", "dash", "fish", "tcsh", "pwsh",
                        "powershell", "php", "bun", "iex", "node", "ruby", "perl", "deno",
                        "invoke-expression"}) ||
         is_python_name(name);
}

// Quotes are stripped from both ends first, however many there are, so "nul" in double quotes
// still compares equal to nul.
bool is_null_device(std::string_view target) {
  while (!target.empty() && (target.front() == '"' || target.front() == '\''))
    target.remove_prefix(1);
  while (!target.empty() && (target.back() == '"' || target.back() == '\''))
    target.remove_suffix(1);
  return target == "nul" || target == "$null" || target == "/dev/null";
}

// A curl entry that writes what it fetches to a file.
bool curl_downloads(const std::vector<std::string>& words) {
  std::vector<std::string> targets;
  // Stepping over the target keeps it from being read as an option. An -o that is the last word
  // records an empty target, which is no null device and so counts as a file.
  auto take_next = [&](size_t& i) {
    targets.push_back(i + 1 < words.size() ? words[i + 1] : std::string());
    ++i;
  };
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "-o" || w == "--output") {
      take_next(i);
    } else if (w.starts_with("--output=")) {
      targets.push_back(w.substr(9));
    } else if (w == "-O" || w == "--remote-name") {
      return true;
    } else if (w.size() >= 3 && w[0] == '-' && w[1] != '-' && w.back() == 'o') {
      // Clustered short options such as -fsSLo take the next word as target. The size check leaves
      // a plain "-o" to the first branch.
      take_next(i);
    } else if (w.size() > 2 && w.starts_with("-o")) {
      targets.push_back(w.substr(2));
    }
  }
  if (targets.empty()) return false;
  // One real file among several targets is enough.
  for (const std::string& t : targets)
    if (!is_null_device(t)) return true;
  return false;
}

bool entry_downloads(const SplitCommand& entry) {
  if (entry.program == "wget") return true;
  if (entry.program == "iwr" || entry.program == "invoke-webrequest")
    return any_word_in(entry.args, {"-outfile"});
  if (entry.program == "curl") return curl_downloads(entry.args);
  return false;
}

// Unlike is_stdin_interpreter, the list here has groovy, rscript, lua and java, and lacks iex and
// invoke-expression.
bool entry_runs(const SplitCommand& entry) {
  if (entry.written.starts_with("./") || entry.written.starts_with(".\\")) return true;
  const std::string& name = entry.program;
  if (word_in(name, {"sh",   "bash", "dash", "zsh",        "ksh",    "csh",     "tcsh",
                     "fish", "cmd",  "pwsh", "powershell", "groovy", "rscript", "bun",
                     "php",  "lua",  "node", "deno",       "ruby",   "perl",    "java"}) ||
      is_python_name(name)) {
    // Any word without a leading dash is taken as the script, so "bash i.sh" counts while "python3
    // --version" and a bare "bash" do not.
    for (const std::string& w : entry.args)
      if (w.empty() || !w.starts_with('-')) return true;
    return false;
  }
  if (name == "chmod") {
    for (const std::string& w : entry.args)
      if (w.find('x') != std::string::npos) return true;
  }
  return false;
}

bool ends_target(char32_t c) {
  return utf8::is_white_space(c) || c == '&' || c == ')' || c == ';' || c == '<' || c == '>' ||
         c == '|';
}

}  // namespace

bool pipes_into_interpreter(std::string_view command) {
  // The single '|' characters, left to right ("||" is no pipe).
  std::vector<bool> pipe(command.size(), false);
  for (size_t i = 0; i < command.size(); ++i) {
    if (command[i] != '|') continue;
    if (i + 1 < command.size() && command[i + 1] == '|') {
      ++i;
      continue;
    }
    // Offsets recorded here are looked up with positions in the marked text below, so
    // mark_separators must keep every byte in its place.
    pipe[i] = true;
  }
  // The receiver of a pipe is the first simple command after it: one walk
  // from the end splits every piece between separators once.
  const std::string marked = mark_separators(command);
  std::optional<SplitCommand> receiver;
  size_t end = marked.size();
  for (size_t i = marked.size(); i-- > 0;) {
    if (marked[i] != '\n') continue;
    std::vector<SplitCommand> piece =
        split_simple_commands(std::string_view(marked).substr(i + 1, end - i - 1));
    // An empty piece leaves the receiver found further right in place.
    if (!piece.empty()) receiver = std::move(piece.front());
    end = i;
    if (!pipe[i] || !receiver) continue;
    // The script comes from the option, not from the pipe. The walk goes on, since an earlier pipe
    // may still feed an interpreter.
    if (any_word_in(receiver->args, {"-command", "--eval", "-c", "-e"})) continue;
    if (is_stdin_interpreter(receiver->program)) return true;
  }
  return false;
}

bool downloads_then_runs(std::string_view command) {
  return downloads_then_runs(split_simple_commands(command));
}

bool downloads_then_runs(const std::vector<SplitCommand>& entries) {
  size_t i = 0;
  while (i < entries.size() && !entry_downloads(entries[i])) ++i;
  // Starting from the first download suffices: whatever follows a later one follows it too.
  // Without a download, i equals the size and the loop is skipped.
  for (size_t j = i + 1; j < entries.size(); ++j)
    if (entry_runs(entries[j])) return true;
  return false;
}

std::vector<std::string> output_redirect_targets(std::string_view command) {
  std::vector<std::string> targets;
  size_t i = 0;
  while (i < command.size()) {
    if (command[i] != '>') {
      ++i;
      continue;
    }
    while (i < command.size() && (command[i] == '>' || command[i] == '|')) ++i;
    // In "2>&1" the & marks a descriptor, so no target is read.
    if (i < command.size() && command[i] == '&') {
      ++i;
      continue;
    }
    while (i < command.size()) {
      size_t next = i;
      if (!utf8::is_white_space(utf8::next(command, next))) break;
      i = next;
    }
    std::string target;
    while (i < command.size()) {
      size_t next = i;
      const char32_t c = utf8::next(command, next);
      // The ending character is not consumed, so in ">x>y" the outer loop meets the second '>' and
      // reads y as well.
      if (ends_target(c)) break;
      if (c != '"' && c != '\'') target.append(command.substr(i, next - i));
      i = next;
    }
    if (!target.empty()) targets.push_back(std::move(target));
  }
  return targets;
}

}  // namespace remote
