/*
 * Judges parsed PowerShell and cmd.exe commands and gives the reason to refuse one, or nothing
 * when no rule applies. catastrophic_reason_win looks at a single command, while
 * root_delete_reason and kills_runner_itself take the whole parsed line, since a pipe can join two
 * commands that look harmless alone. They share word helpers: option_values and positional_values
 * pull lists out of the arguments, delete_targets joins both, and is_root_or_home reduces a path
 * to one spelling before comparing it. Option names are compared exactly, so words must arrive in
 * lower case. No state is kept between calls.
 */
#include "remote/danger/hard_block_win.h"

#include <algorithm>
#include <initializer_list>

#include "base/utf8.h"
#include "remote/danger/glob_pattern.h"
#include "remote/danger/hard_block.h"
#include "remote/protect/name_pattern.h"
#include "remote/shell/program_name.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/unicode_text.h"
#include "remote/shell/word_tests.h"

namespace remote::win {

namespace {

using danger::is_listed_word;

// Compared for equality with text that is_root_or_home has already normalised, so a new entry must
// be in lower case, write "$env:name" without braces and carry no trailing separator. Plain drive
// paths such as "c:\windows" belong in is_drive_form instead.
constexpr std::string_view kWindowsRoots[] = {"~",
                                              "$home",
                                              "hkcu:",
                                              "hklm:",
                                              "%windir%",
                                              "$env:windir",
                                              "%homedrive%",
                                              "%systemroot%",
                                              "hklm:\\system",
                                              "%userprofile%",
                                              "%systemdrive%",
                                              "%programdata%",
                                              "$env:homedrive",
                                              "%programfiles%",
                                              "hkcu:\\software",
                                              "hklm:\\software",
                                              "$env:systemroot",
                                              "$env:userprofile",
                                              "$env:systemdrive",
                                              "$env:programdata",
                                              "$env:programfiles",
                                              "%homedrive%%homepath%",
                                              "$env:homedrive$env:homepath",
                                              "registry::hkey_current_user",
                                              "registry::hkey_local_machine"};

// Strips quotes of both kinds from each end without pairing them, so "'a loses both marks. The
// result is a view into the caller's text and must not outlive it.
std::string_view strip_quotes(std::string_view text) {
  auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!text.empty() && quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && quote(text.back())) text.remove_suffix(1);
  return text;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, because an empty string is found at
// each position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The pieces of a text split at '\' and '/'.
std::vector<std::string_view> path_pieces(std::string_view text) {
  // Empty pieces are kept: "\a" gives "" and "a", and empty text gives one empty piece. The views
  // point into the argument, which must outlive them.
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t end = text.find_first_of("\\/", start);
    out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Expects lower-case text without trailing separators, as is_root_or_home leaves it. "c:" is
// accepted at once because nothing follows the colon.
bool is_drive_form(std::string_view text) {
  if (text.size() < 2 || !is_ascii_letter(text[0]) || text[1] != ':') return false;
  std::string_view rest = text.substr(2);
  while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
  if (rest.empty()) return true;
  const std::vector<std::string_view> pieces = path_pieces(rest);
  if (pieces.size() == 1)
    return is_listed_word(
        pieces[0], {"users", "windows", "program files", "program files (x86)", "programdata"});
  return pieces.size() == 2 && pieces[0] == "users";
}

bool is_wsl_form(std::string_view text) {
  if (!text.starts_with("/mnt/")) return false;
  const std::vector<std::string_view> pieces = collect_split(text.substr(5), '/');
  // The drive must be one decoded character, not one byte. "/mnt/c" passes here; "/mnt/c/users"
  // and "/mnt/c/users/bob" pass below, and "/mnt/c/work" fails on its second piece.
  if (pieces.size() == 1) return utf8::decode_all(pieces[0]).size() == 1;
  return (pieces.size() == 2 || pieces.size() == 3) && utf8::decode_all(pieces[0]).size() == 1 &&
         pieces[1] == "users";
}

// The runner's images and the patterns to test them with.
std::string clean_pattern(std::string_view pattern) {
  std::string out = utf8::ascii_lower(strip_quotes(pattern));
  // The suffix goes so that the pattern can meet names from image_name, which end up without it:
  // "orvo.exe" becomes "orvo" and "orvo*.exe" becomes "orvo*".
  if (out.size() >= 4 && out.ends_with(".exe")) out.resize(out.size() - 4);
  return out;
}

// A word split at ',', pieces trimmed, empty pieces dropped, appended to out.
void append_list_value(std::string_view word, std::vector<std::string>& out) {
  // One word can name several paths: "c:\tmp,c:\" gives two entries, so a root placed after a
  // harmless folder is still tested.
  for (std::string_view piece : collect_split(word, ',')) {
    const std::string_view trimmed = utf8::trim(piece);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
}

// The pair holds two indexes into parsed.commands, the producing side first. Both are checked
// against the size before they are used.
bool is_pipe(const ParsedCommand& parsed, std::pair<size_t, size_t> pipe, std::string_view first,
             std::string_view second) {
  return pipe.first < parsed.commands.size() && pipe.second < parsed.commands.size() &&
         parsed.commands[pipe.first].program == first &&
         parsed.commands[pipe.second].program == second;
}

// The path with its ".." pieces worked out at either separator
// ("c:\tmp\.." is "c:"); nothing when it climbs above its drive, its root
// or the folder a variable names ("~\..", "$env:userprofile\..").
std::optional<std::string> resolve_dot_dot(const std::string& path) {
  const std::vector<std::string_view> pieces = path_pieces(path);
  // Without such a piece the path comes back untouched, separators included. Otherwise it is
  // rebuilt with backslashes, so "c:/tmp/../x" becomes "c:\x".
  if (std::ranges::none_of(pieces, danger::may_be_dot_dot)) return path;
  const bool rooted = path.starts_with('\\') || path.starts_with('/');
  std::vector<std::string_view> kept;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const std::string_view piece = pieces[k];
    if (piece.empty() || piece == ".") continue;
    if (!danger::may_be_dot_dot(piece)) {
      kept.push_back(piece);
      continue;
    }
    // A lone drive, registry hive, "~" or variable has no known parent to step to. Popping it
    // would turn "~\.." into an empty relative path and hide that it leaves the home folder.
    const bool named_root =
        kept.size() == 1 && !rooted &&
        (kept[0].find(':') != std::string_view::npos || kept[0].starts_with('~') ||
         kept[0].starts_with('$') || kept[0].starts_with('%'));
    if ((kept.empty() && rooted) || named_root) return std::nullopt;
    // A relative path may climb above its start, so its leading ".." pieces are kept: "..\a\.."
    // ends as "..", whereas "a\.." ends empty.
    if (kept.empty() || kept.back() == "..")
      kept.push_back("..");
    else
      kept.pop_back();
  }
  std::string out = rooted ? "\\" : "";
  for (size_t k = 0; k < kept.size(); ++k) out += (k ? "\\" : "") + std::string(kept[k]);
  return out;
}

}  // namespace

std::vector<std::string> option_values(const std::vector<std::string>& words,
                                       const std::vector<std::string_view>& options) {
  std::vector<std::string> out;
  // The bound leaves out the last word, since an option there has no value after it. A value is
  // not skipped, so it is itself compared with the options on the next round.
  for (size_t k = 0; k + 1 < words.size(); ++k) {
    if (std::ranges::find(options, std::string_view(words[k])) != options.end())
      append_list_value(words[k + 1], out);
  }
  return out;
}

std::vector<std::string> positional_values(const std::vector<std::string>& words,
                                           const std::vector<std::string_view>& options) {
  std::vector<std::string> out;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (w.starts_with('-')) {
      // A listed option takes the next word with it; other dashed words are dropped alone. When
      // the option is last, the extra step merely ends the loop.
      if (std::ranges::find(options, std::string_view(w)) != options.end()) ++k;
      continue;
    }
    append_list_value(w, out);
  }
  return out;
}

std::vector<std::string> delete_targets(const std::vector<std::string>& words) {
  std::vector<std::string> out = option_values(words, {"-path", "-literalpath"});
  // The second list names more options than the first, so that the values of "-filter" or
  // "-exclude" are not mistaken for paths. A cmd switch such as "/s" does stay in the result as a
  // positional word, which does no harm because is_root_or_home rejects it.
  std::vector<std::string> positional = positional_values(
      words,
      {"-path", "-literalpath", "-filter", "-include", "-exclude", "-credential", "-stream"});
  out.insert(out.end(), positional.begin(), positional.end());
  return out;
}

bool is_system_process(std::string_view name) {
  // program_name comes first so that a full path is judged by its last part, as with
  // "C:\Windows\System32\LSASS.EXE".
  return danger::is_system_process_name(danger::program_name(name));
}

bool is_true_word(std::string_view word) {
  const std::string lowered = utf8::ascii_lower(utf8::trim(word));
  return lowered == "1" || lowered == "$true";
}

bool is_root_or_home(std::string_view text) {
  const std::string_view unquoted = strip_quotes(text);
  std::string norm = full_lower(unquoted);
  // Turns "${env:userprofile}" into "$env:userprofile", the spelling kWindowsRoots holds. The
  // closing brace is removed separately, wherever it stands.
  replace_all(norm, "${env:", "$env:");
  std::erase(norm, '}');
  // The longer prefix must be tested first, because it begins with the shorter one and would
  // otherwise leave "unc\" in front. Both go before ".." is resolved, so that the drive is the
  // first piece: "\\?\c:\" becomes "c:\".
  if (norm.starts_with("\\\\?\\unc\\")) {
    norm.erase(0, 8);
  } else if (norm.starts_with("\\\\?\\")) {
    norm.erase(0, 4);
  }
  const std::optional<std::string> resolved = resolve_dot_dot(norm);
  // A path that climbs above its drive, root or home reaches at least as far as that folder, so it
  // counts as one.
  if (!resolved) return true;
  norm = *resolved;
  // Endings can be stacked, so stripping repeats until neither form is left: "c:\*" and "c:\\"
  // both end as "c:". A bare "*" has no separator before it and stays.
  while (true) {
    if (norm.ends_with("\\*") || norm.ends_with("/*")) {
      norm.resize(norm.size() - 2);
    } else if (norm.ends_with('\\') || norm.ends_with('/')) {
      norm.pop_back();
    } else {
      break;
    }
  }
  // The root "/" or "\" was stripped to nothing, but so were "" and a pair of quotes. Only the
  // unquoted input can still tell them apart.
  if (norm.empty()) return unquoted.starts_with('/') || unquoted.starts_with('\\');
  if (std::ranges::find(kWindowsRoots, std::string_view(norm)) != std::end(kWindowsRoots))
    return true;
  if (norm.size() >= 2 && is_ascii_letter(norm[0]) && norm[1] == ':') return is_drive_form(norm);
  return is_wsl_form(norm);
}

bool lists_root_or_home(const SimpleCommand& command) {
  if (command.program != "get-childitem") return false;
  // delete_targets fits here because the listing names its folders in the same ways. With no
  // arguments there are no targets, and the answer is false.
  return std::ranges::any_of(delete_targets(clone_strings(command.args)), is_root_or_home);
}

bool is_recursive_remove_item(const SimpleCommand& command) {
  return command.program == "remove-item" &&
         danger::any_listed_word(clone_strings(command.args), {"-recurse"});
}

std::optional<std::string> catastrophic_reason_win(const SimpleCommand& command,
                                                   const std::vector<std::string>& lowered_args) {
  const std::string& program = command.program;
  const std::vector<std::string>& args = lowered_args;
  if (is_listed_word(program, {"rd", "del", "rmdir", "erase", "remove-item"})) {
    // Both a recursive switch and a root target are needed: "Remove-Item C:\" alone passes, as
    // does a recursive delete of a deeper folder.
    if (danger::any_listed_word(args, {"-recurse", "/s"}) &&
        std::ranges::any_of(delete_targets(args), is_root_or_home))
      return std::string(kRootOrHomeReason);
    return std::nullopt;
  }
  if (program == "[io.directory]::delete") {
    // The second argument asks for a recursive delete; without it .NET removes only an empty
    // folder. The unlowered arguments will do, since both helpers lower the text themselves.
    if (command.args.size() >= 2 && is_root_or_home(command.args[0]) &&
        is_true_word(command.args[1]))
      return std::string(kRootOrHomeReason);
    return std::nullopt;
  }
  if (program == "cipher") {
    // A prefix test, because the path is glued to the switch, as in "/w:c:\".
    if (std::ranges::any_of(args, [](const std::string& a) { return a.starts_with("/w"); }))
      return std::string(kWipeDiskReason);
    return std::nullopt;
  }
  // These are refused whatever their arguments are. diskpart in particular takes its orders from
  // input or a script, so its own words tell little.
  if (is_listed_word(program, {"diskpart", "clear-disk", "format-volume", "initialize-disk",
                               "remove-partition"}))
    return std::string(kWipeDiskReason);
  if (program == "logoff") return std::string(kShutdownReason);
  if (is_listed_word(program, {"wbadmin", "vssadmin"}) && danger::any_listed_word(args, {"delete"}))
    return std::string(kRestoreOrBootReason);
  if (program == "bcdedit" && danger::any_listed_word(args, {"/delete", "/set", "/deletevalue"}))
    return std::string(kRestoreOrBootReason);
  if (program == "taskkill" || program == "stop-process") {
    const bool taskkill = program == "taskkill";
    const std::vector<std::string> names = option_values(args, {taskkill ? "/im" : "-name"});
    const std::vector<std::string> filters =
        taskkill ? option_values(args, {"/fi"}) : std::vector<std::string>{};
    // A filter on user or session selects processes by owner rather than by name, so "username eq
    // bob" is treated like "*".
    const bool everyone = std::ranges::any_of(filters, [](const std::string& f) {
      return f.starts_with("username") || f.starts_with("session");
    });
    if (everyone || std::ranges::find(names, "*") != names.end())
      return std::string(kAllProcessesReason);
    if (std::ranges::any_of(names, is_system_process)) return std::string(kRunnerOrSystemReason);
  }
  return std::nullopt;
}

std::optional<std::string> root_delete_reason(const ParsedCommand& parsed) {
  for (const auto& pipe : parsed.pipes) {
    if (!is_pipe(parsed, pipe, "get-process", "stop-process")) continue;
    const std::vector<std::string>& args = parsed.commands[pipe.first].args;
    const std::vector<std::string> lowered = clone_strings(args);
    const std::vector<std::string> names = option_values(lowered, {"-name"});
    // Nothing narrows the listing when there are no arguments or the one name is "*". "Get-Process
    // node" has one argument that is not "*", so it passes.
    if (args.empty() || (names.size() == 1 && names[0] == "*") ||
        (args.size() == 1 && args[0] == "*"))
      return std::string(kAllProcessesReason);
  }
  // Remove-Item needs no path of its own here, because the piped listing supplies the items.
  for (const auto& [first, second] : parsed.pipes) {
    if (first < parsed.commands.size() && second < parsed.commands.size() &&
        lists_root_or_home(parsed.commands[first]) &&
        is_recursive_remove_item(parsed.commands[second]))
      return std::string(kRootOrHomeReason);
  }
  // Covers a loop body such as "ForEach-Object { Remove-Item $_ -Recurse }", where the delete is
  // not the direct receiver of the listing. The two commands may stand anywhere in the line, and
  // the prefix test also takes "$_.fullname".
  if (std::ranges::any_of(parsed.commands, lists_root_or_home) &&
      std::ranges::any_of(parsed.commands, [](const SimpleCommand& c) {
        if (!is_recursive_remove_item(c)) return false;
        return std::ranges::any_of(delete_targets(clone_strings(c.args)), [](const std::string& t) {
          return t.starts_with("$_") || t.starts_with("$psitem");
        });
      }))
    return std::string(kRootOrHomeReason);
  return std::nullopt;
}

std::string image_name(std::string_view text) {
  std::string_view rest = utf8::trim(text);
  while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  // Cutting at ".exe" rather than at a space keeps paths like "C:\Program Files\..." whole. ASCII
  // lowering leaves byte positions unchanged, so the offset is valid in the original text.
  const size_t exe = utf8::ascii_lower(rest).find(".exe");
  std::string kept;
  if (exe != std::string::npos) {
    kept = rest.substr(0, exe + 4);
  } else {
    size_t i = 0;
    while (i < rest.size()) {
      // The position moves on only after the character is known not to be white space, so the kept
      // part ends just before it.
      size_t at = i;
      if (utf8::is_white_space(utf8::next(rest, at))) break;
      i = at;
    }
    kept = rest.substr(0, i);
  }
  return danger::program_name(kept);
}

std::vector<std::string> collect_image_names(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    std::string name = image_name(t);
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

std::optional<std::string> first_image_name(const std::vector<std::string>& texts) {
  // Blank entries are already dropped, so {" ", "a b"} gives "a".
  std::vector<std::string> names = collect_image_names(texts);
  if (names.empty()) return std::nullopt;
  return std::move(names.front());
}

bool kills_runner_itself(const ParsedCommand& parsed, const std::vector<std::string>& own_names) {
  const std::vector<std::string> images = collect_image_names(own_names);
  std::vector<std::string> patterns;
  auto add = [&](std::vector<std::string> values) {
    patterns.insert(patterns.end(), values.begin(), values.end());
  };
  for (const SimpleCommand& command : parsed.commands) {
    // Only "-name" is read from Stop-Process below, since its positional words are process ids.
    if (command.program == "taskkill") add(option_values(clone_strings(command.args), {"/im"}));
    if (command.program == "stop-process")
      add(option_values(clone_strings(command.args), {"-name"}));
  }
  for (const auto& pipe : parsed.pipes) {
    if (!is_pipe(parsed, pipe, "get-process", "stop-process")) continue;
    const std::vector<std::string> args = clone_strings(parsed.commands[pipe.first].args);
    add(option_values(args, {"-name"}));
    // "-id" and "-inputobject" are listed so that their values are skipped and not taken for
    // names.
    add(positional_values(args, {"-name", "-id", "-inputobject"}));
  }
  for (const std::string& pattern : patterns) {
    const std::string cleaned = clean_pattern(pattern);
    for (const std::string& image : images)
      if (protect::pattern_matches(cleaned, image)) return true;
  }
  return false;
}

}  // namespace remote::win
