/*
 * Finds the reason why a command counts as risky, after paths inside the working folder have been
 * made relative. approval_danger_reason rewrites the command, tests the text as typed if the
 * rewrite changed it, and passes the rewritten text to approval_risk_reason. Where the rewrite
 * cannot be sure what a path means, it leaves the path as typed, so the risk tests still see it in
 * full. uses_build_tool stands apart and looks only at program names.
 */
#include "remote/approval/approval.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "remote/danger/hard_block.h"
#include "remote/danger/risky.h"
#include "remote/danger/risky_sh.h"
#include "remote/danger/system_change.h"
#include "remote/shell/split_words.h"
#include "remote/shell/unicode_text.h"

namespace remote {
namespace {

using Chars = std::vector<char32_t>;

bool in(char32_t c, std::u32string_view set) {
  return set.find(c) != std::u32string_view::npos;
}

bool is_space(char32_t c) {
  return utf8::is_white_space(c);
}

// Where an unquoted path ends.
bool ends_path(char32_t c) {
  return is_space(c) || in(c, U";|&)}<>");
}

// Lower-casing can yield more than one character, as for U+0130; such a character is kept as it
// is, so that match_root can go on comparing one by one.
char32_t lower_char(char32_t c) {
  const std::string lowered = full_lower(utf8::encode(c));
  const Chars chars = utf8::decode_all(lowered);
  return chars.size() == 1 ? chars[0] : c;
}

std::optional<std::string> folder_form(std::string_view folder) {
  std::string f(folder);
  for (char& c : f)
    if (c == '\\') c = '/';
  while (f.ends_with('/')) f.pop_back();
  if (f.size() > 3 && f.starts_with("//?/")) {
    f.erase(0, 4);
    if (f.size() >= 4 && f.starts_with("UNC/")) f = "//" + f.substr(4);
  }
  const bool drive = f.size() >= 3 && f.substr(1, 2) == ":/";
  // Relative folders have no form, and neither have bare roots: "/" shrinks to nothing and "C:/"
  // to "C:", which is too short for a drive path.
  if (f.empty() || !(f.starts_with('/') || drive)) return std::nullopt;
  return f;
}

// The length of the root matched at i, or 0.
size_t match_root(const Chars& cmd, size_t i, const Chars& root, bool windows) {
  // The comparison is >= because a separator must still follow the root.
  if (i + root.size() >= cmd.size()) return 0;
  for (size_t k = 0; k < root.size(); ++k) {
    const char32_t r = root[k];
    const char32_t c = cmd[i + k];
    if (r == '/') {
      if (!(c == '/' || (windows && c == '\\'))) return 0;
    } else if (windows ? lower_char(r) != lower_char(c) : r != c) {
      return 0;
    }
  }
  // Without this test the root /work would also match the start of /workshop.
  const char32_t after = cmd[i + root.size()];
  if (!(after == '/' || (windows && after == '\\'))) return 0;
  return root.size();
}

// The rewritten path for the root at i and the position after it, or none.
std::optional<std::pair<std::string, size_t>> rewrite_at(const Chars& cmd, size_t i,
                                                         const Chars& root, bool windows) {
  const size_t root_len = match_root(cmd, i, root, windows);
  if (root_len == 0) return std::nullopt;
  const size_t tail_start = i + root_len;
  size_t end = tail_start;
  const char32_t before = i > 0 ? cmd[i - 1] : 0;
  // A quoted path runs to the same quote character. The returned position is that closing quote,
  // which the caller then copies like other text.
  if (before == '"' || before == '\'') {
    while (end < cmd.size() && cmd[end] != before) ++end;
    if (end == cmd.size()) return std::nullopt;
    // Text glued to the closing quote would belong to the same word, so the path seen here would
    // not be the whole one.
    if (end + 1 < cmd.size() && !(is_space(cmd[end + 1]) || in(cmd[end + 1], U";|&)}<>")))
      return std::nullopt;
  } else {
    // Unquoted, a root with a blank or one of these characters would not reach the program as one
    // plain path.
    for (char32_t c : root)
      if (is_space(c) || in(c, U";|&)}<>(\"'$`{")) return std::nullopt;
    while (end < cmd.size() && !ends_path(cmd[end])) ++end;
  }
  std::vector<std::string> parts;
  std::string part;
  auto finish_part = [&]() -> bool {
    std::string_view trimmed = part;
    while (!trimmed.empty() && is_space(utf8::last(trimmed)))
      trimmed.remove_suffix(utf8::encode(utf8::last(trimmed)).size());
    // A step upwards could leave the folder, so it stops the rewrite. Blanks at the end are
    // ignored for this test.
    if (trimmed == "..") return false;
    // Windows drops dots and blanks at the end of a name, so such a part may name something other
    // than what is written.
    if (windows && !part.empty() && (part.back() == '.' || part.back() == ' ') && part != ".")
      return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
    return true;
  };
  for (size_t k = tail_start; k < end; ++k) {
    const char32_t c = cmd[k];
    // Characters that may expand or act as quotes leave the real path unknown.
    if (in(c, U"$%\"':`{}") || (c >= 0x2018 && c <= 0x201F) || (!windows && c == '\\'))
      return std::nullopt;
    if (c == '/' || (windows && c == '\\')) {
      if (!finish_part()) return std::nullopt;
    } else {
      utf8::append(part, c);
    }
  }
  // The folder itself, as in "/work/", has no parts and stays as typed.
  if (!finish_part() || parts.empty()) return std::nullopt;
  // The leading "./" also keeps a name such as "-rf" from being read as an option.
  std::string out = ".";
  for (const std::string& p : parts) out += "/" + p;
  return std::pair{out, end};
}

}  // namespace

// With the folder /work, "cat /work//src/./a.c" becomes "cat ./src/a.c": empty parts and "." are
// dropped. A relative folder, or a comma anywhere in the command, returns the text unchanged.
std::string relativize_folder_paths(std::string_view command, Shell shell,
                                    std::string_view folder) {
  const bool windows = shell != Shell::Sh;
  const auto form = folder_form(folder);
  if (!form || command.find(',') != std::string_view::npos) return std::string(command);
  std::vector<Chars> roots = {utf8::decode_all(*form)};
  if (windows) {
    const std::string verbatim =
        form->starts_with("//") ? "//?/UNC/" + form->substr(2) : "//?/" + *form;
    roots.push_back(utf8::decode_all(verbatim));
  }
  const Chars cmd = utf8::decode_all(command);
  std::string out;
  size_t i = 0;
  while (i < cmd.size()) {
    // A path may begin only here, so the /work inside /home/work/a is not taken for the root. The
    // look back reads the original command, not the rewritten output.
    const bool may_start = i == 0 || is_space(cmd[i - 1]) || in(cmd[i - 1], U"\"'&(;=|");
    std::optional<std::pair<std::string, size_t>> rewritten;
    if (may_start) {
      for (const Chars& root : roots) {
        rewritten = rewrite_at(cmd, i, root, windows);
        if (rewritten) break;
      }
    }
    if (rewritten) {
      out += rewritten->first;
      i = rewritten->second;
    } else {
      utf8::append(out, cmd[i]);
      ++i;
    }
  }
  return out;
}

std::optional<std::string> approval_risk_reason(std::string_view command, Shell shell) {
  // The splitter's reading of the line, made once for the steps below; the
  // system-change step skips the download tests the risk step has just made.
  const std::vector<SplitCommand> entries = split_simple_commands(command);
  if (shell == Shell::Sh) {
    if (auto reason = danger::risk_reason_sh(command, entries)) return reason;
    // A system change ends the search without a reason, even if command_risk_reason would have
    // found one.
    if (system_change_reason_sh(command, entries, LineRuns::Skip)) return std::nullopt;
  } else {
    if (auto reason = danger_reason(command, shell)) return reason;
    if (system_change_reason(command, shell)) return std::nullopt;
  }
  if (auto reason = command_risk_reason(command, entries)) return std::string(*reason);
  return std::nullopt;
}

std::optional<std::string> approval_danger_reason(std::string_view command, Shell shell,
                                                  std::string_view folder) {
  const std::string relative = relativize_folder_paths(command, shell, folder);
  // The risk step begins with the system-danger test of its own text: when
  // the rewrite changes nothing, that is already the test of the command.
  if (relative != command)
    if (auto reason = system_danger_reason(command, shell)) return reason;
  return approval_risk_reason(relative, shell);
}

// One matching command in the line is enough. Names are compared whole and with their case.
bool uses_build_tool(std::string_view command) {
  for (const SplitCommand& entry : split_simple_commands(command)) {
    for (std::string_view tool :
         {"go", "mvn", "npm", "ant", "sbt", "tox", "mvnw", "yarn", "pnpm", "make", "rake", "cargo",
          "bazel", "gradle", "dotnet", "pytest", "bundle", "gradlew", "composer"})
      if (entry.program == tool) return true;
  }
  return false;
}

}  // namespace remote
