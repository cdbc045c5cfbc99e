/*
 * Small helpers that turn raw facts into answers: file bytes or names into a kind, command output
 * into the name of a missing program, a tool and system into an install hint, and a runner's
 * reported lists into yes or no. missing_command_name feeds trimmed lines to name_in_line and
 * takes the first name found. missing_tools and tool_found share has_tool, which looks for a
 * report with a given outcome. The functions keep no state between calls.
 */
#include "remote/texts/file_helpers.h"

#include <algorithm>

#include "base/json/json.h"
#include "base/utf8.h"
#include "remote/wire/records.h"
#include "remote/wire/runner_info.h"

namespace remote {
namespace {

// An empty `brew` is what install_hint tests to recognise a standard tool; `apt` may hold several
// package names separated by a space.
struct ToolPackages {
  std::string_view tool;
  std::string_view brew;  // empty for the standard tools every system has
  std::string_view apt;
};

constexpr ToolPackages kToolPackages[] = {
    {"git", "git", "git"},
    {"jq", "jq", "jq"},
    {"rg", "ripgrep", "ripgrep"},
    {"mvn", "maven", "maven"},
    {"gradle", "gradle", "gradle"},
    {"java", "openjdk", "default-jdk"},
    {"node", "node", "nodejs npm"},
    {"npm", "node", "nodejs npm"},
    {"python", "python", "python3"},
    {"python3", "python", "python3"},
    {"sed", "", ""},
    {"awk", "", ""},
    {"grep", "", ""},
    {"find", "", ""},
    {"diff", "", ""},
};

// The name in one line of a shell's "not found" report, or none.
std::optional<std::string> name_in_line(std::string_view line) {
  size_t found = line.find(": not found");
  if (found == std::string_view::npos) found = line.find(": command not found");
  if (found != std::string_view::npos) {
    const std::string_view before = line.substr(0, found);
    const size_t colon = before.rfind(':');
    const std::string_view name =
        utf8::trim(colon == std::string_view::npos ? before : before.substr(colon + 1));
    // Text with a space in it is taken for prose rather than a command name, and the other
    // patterns still get their turn.
    if (!name.empty() && !name.contains(' ')) return std::string(name);
  }
  if (line.starts_with("command not found: "))
    return std::string(utf8::trim(line.substr(std::string_view("command not found: ").size())));
  // The text between the apostrophe that starts at `from` and the next one.
  const auto quoted_from = [&](size_t from) -> std::optional<std::string> {
    const size_t close = line.find('\'', from);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(from, close - from));
  };
  // PowerShell wording, as in "The term 'rg' is not recognized"; the name ends at the next
  // apostrophe.
  if (const size_t term = line.find("The term '"); term != std::string_view::npos) {
    if (auto name = quoted_from(term + std::string_view("The term '").size())) return name;
  }
  // The cmd.exe wording, with the name in the first pair of apostrophes.
  if (line.contains("is not recognized as an internal or external command")) {
    const size_t open = line.find('\'');
    if (open != std::string_view::npos) {
      if (auto name = quoted_from(open + 1)) return name;
    }
  }
  return std::nullopt;
}

// A tool absent from the report matches neither value of `found`, so it is neither listed by
// missing_tools nor confirmed by tool_found.
bool has_tool(const wire::RunnerInfo& info, std::string_view name, bool found) {
  return std::ranges::any_of(
      info.tools, [&](const wire::ToolCheck& t) { return t.name == name && t.found == found; });
}

}  // namespace

bool is_image_or_pdf(std::string_view bytes) {
  if (bytes.size() < 3) return false;
  if (bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xff\xd8\xff") ||
      bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a") || bytes.starts_with("%PDF-"))
    return true;
  // A RIFF file has a four-byte size after its tag, so the format name sits at offset 8 and twelve
  // bytes are needed to read it.
  return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
}

bool is_config_file_name(std::string_view name) {
  // Both separators count, so "C:\app\Config.YML" is judged by "config.yml".
  const size_t cut = name.find_last_of("/\\");
  const std::string base =
      utf8::ascii_lower(cut == std::string_view::npos ? name : name.substr(cut + 1));
  static constexpr std::string_view kSuffixes[] = {".properties", ".yml", ".yaml", ".xml", ".json",
                                                   ".conf",       ".ini", ".toml", ".cfg"};
  return std::ranges::any_of(kSuffixes, [&](std::string_view s) { return base.ends_with(s); });
}

std::optional<std::string> install_hint(std::string_view tool, std::string_view os) {
  // The table is searched before the system is looked at, so an unlisted tool gets no hint
  // anywhere.
  const auto known = std::ranges::find(kToolPackages, tool, &ToolPackages::tool);
  if (known == std::end(kToolPackages)) return std::nullopt;
  const bool standard = known->brew.empty();
  if (os == "windows") {
    // git has to be tested by name first, since its table entry would otherwise lead to the
    // general search advice.
    if (tool == "git") return "winget install --id Git.Git -e";
    if (standard)
      return "Git for Windows 를 설치하면 bash 와 함께 들어옵니다(winget install --id Git.Git -e)";
    return "winget search " + std::string(tool) + " 로 찾은 공식 배포본을 설치합니다";
  }
  if (os == "macos") {
    if (standard) return "macOS 에 기본으로 있는 " + std::string(tool) + " 을 씁니다(PATH 확인)";
    return "brew install " + std::string(known->brew);
  }
  if (os == "linux") {
    if (standard) return "sudo apt-get install -y coreutils grep sed gawk findutils diffutils";
    return "sudo apt-get install -y " + std::string(known->apt) + " (Debian·Ubuntu)";
  }
  return std::nullopt;
}

// Three outcomes: a name, an empty string when only the exit code tells that a command was
// missing, or none. The output is searched whatever the exit code is.
std::optional<std::string> missing_command_name(std::optional<int> exit_code,
                                                std::string_view output) {
  size_t start = 0;
  while (start <= output.size()) {
    const size_t end = output.find('\n', start);
    std::string_view line = output.substr(start, end == std::string_view::npos ? end : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto name = name_in_line(utf8::trim(line))) return name;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // 127 is the shell's status for a command it could not find.
  if (exit_code == 127) return std::string();
  return std::nullopt;
}

bool browser_action_mutates(const json::Value& action) {
  const json::Value* word = action.find("action");
  // An action without a string under "action" counts as not mutating.
  if (!word || !word->is_string()) return false;
  static constexpr std::string_view kMutating[] = {"key", "type", "click", "select", "click_xy"};
  return std::ranges::find(kMutating, word->as_string()) != std::end(kMutating);
}

std::vector<std::string> missing_tools(const wire::RunnerInfo& info) {
  static constexpr std::string_view kNames[] = {"git", "python3", "jq",   "rg",  "grep",
                                                "sed", "awk",     "find", "diff"};
  std::vector<std::string> missing;
  for (std::string_view name : kNames)
    if (has_tool(info, name, false)) missing.emplace_back(name);
  return missing;
}

bool tool_found(const wire::RunnerInfo& info, std::string_view name) {
  return has_tool(info, name, true);
}

bool runner_supports_op(const wire::RunnerInfo& info, std::string_view word) {
  return std::ranges::find(info.ops, word) != info.ops.end();
}

// Tokens "git" and "push" give "git push", with " …" added when the rule is a prefix.
std::string rule_text(const wire::Rule& rule) {
  std::string text;
  for (size_t i = 0; i < rule.tokens.size(); ++i) {
    if (i > 0) text += ' ';
    text += rule.tokens[i];
  }
  if (rule.prefix) text += " …";
  return text;
}

}  // namespace remote
