/*
 * Decides how a command is started: which program and arguments run it, how arguments become one
 * Windows command line, which environment the child gets, and what is said when the start fails.
 * The platform comes in mostly as a parameter (shell kind, path style, path limit flag), so
 * Windows rules can be worked through on another system. Only default_shell looks for programs by
 * itself; shell_program uses the finder it is handed.
 */
#include "runner/exec/shell_rules.h"

#include "base/utf8.h"
#include "os/folders.h"
#include "remote/texts/secret_names.h"

namespace orvo::os {

remote::Shell default_shell() {
  return find_exe("pwsh") || find_exe("powershell") ? remote::Shell::PowerShell : remote::Shell::Sh;
}
namespace {

constexpr std::string_view kNoCurrentDirMarker = "NoDefaultCurrentDirectoryInExePath";
constexpr size_t kWindowsFolderLimit = 248;

constexpr std::string_view kStartFailed = "명령을 시작하지 못했습니다: ";
constexpr std::string_view kLongFolderNote =
    ". 작업 폴더 경로가 Windows 가 명령의 작업 위치로 받는 길이(약 260자)를 넘었습니다. 폴더는 "
    "그대로 있고, 더 짧은 경로의 폴더에서 연결해야 명령이 돕니다(파일 읽기·쓰기 도구는 됩니다)";

bool same_name_any_case(std::string_view a, std::string_view b) {
  return utf8::ascii_lower(a) == utf8::ascii_lower(b);
}

}  // namespace

ShellProgram shell_program(remote::Shell kind, std::string_view command, const ExeFinder& find) {
  switch (kind) {
    case remote::Shell::PowerShell: {
      // Prefers pwsh, then powershell; when neither is found the bare name is used, so the failure
      // shows up at the start of the command.
      std::string program =
          find("pwsh").or_else([&] { return find("powershell"); }).value_or("powershell");
      // The prefix must stand before the command, since both run as one script in this order.
      std::string script(kPowerShellUtf8Prefix);
      script += command;
      return {std::move(program), {"-NoProfile", "-NonInteractive", "-Command", std::move(script)}};
    }
    case remote::Shell::Cmd:
      return {find("cmd").value_or("cmd"), {"/D", "/S", "/C", std::string(command)}};
    case remote::Shell::Sh:
      break;
  }
  return {"/bin/sh", {"-c", std::string(command)}};
}

// Joins arguments so that the usual Windows parsing splits them back the same way. Backslashes are
// special only before a double quote, so they are counted first and written once the next
// character is known.
std::string windows_command_line(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) {
    if (!out.empty()) out += ' ';
    const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (quote) out += '"';
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        // Doubles the waiting backslashes and adds one for the quote itself: a\"b becomes a\\\"b.
        out.append(backslashes * 2 + 1, '\\');
      } else {
        out.append(backslashes, '\\');
      }
      backslashes = 0;
      out += c;
    }
    if (quote) {
      out.append(backslashes * 2, '\\');
      out += '"';
    } else {
      out.append(backslashes, '\\');
    }
  }
  return out;
}

// Keeps only absolute folders, in their order. Gives nullopt when a kept Windows folder contains a
// double quote.
std::optional<std::string> clean_path_value(std::string_view value, PathStyle style) {
  const char separator = style == PathStyle::Windows ? ';' : ':';
  std::string out;
  bool first = true;
  for (const std::string& folder : split_path_list(value, style)) {
    if (!is_absolute_folder(folder, style)) continue;
    if (!first) out += separator;
    first = false;
    if (style == PathStyle::Windows && folder.find('"') != std::string::npos) return std::nullopt;
    // A semicolon inside a folder name would read as a separator, so that folder is wrapped in
    // quotes.
    if (style == PathStyle::Windows && folder.find(';') != std::string::npos)
      out += '"' + folder + '"';
    else
      out += folder;
  }
  return out;
}

bool is_no_default_cwd_name(std::string_view name) {
  return same_name_any_case(name, kNoCurrentDirMarker);
}

EnvPairs clean_child_env(const EnvPairs& base, std::string_view out_folder, PathStyle style) {
  EnvPairs out;
  out.reserve(base.size() + 2);
  for (const auto& [name, value] : base) {
    // An inherited marker is dropped in any letter case, so the one added at the end is the only
    // one.
    if (remote::is_secret_env_name(name) || is_no_default_cwd_name(name)) continue;
    if (same_name_any_case(name, "PATH")) {
      out.emplace_back(name, clean_path_value(value, style).value_or(value));
      continue;
    }
    out.emplace_back(name, value);
  }
  out.emplace_back(kNoCurrentDirMarker, "1");
  out.emplace_back("ORVO_OUT", display_path(out_folder));
  return out;
}

std::string start_failure_message(std::string_view error_text, std::string_view work_folder,
                                  bool windows_path_limit) {
  std::string message(kStartFailed);
  message += error_text;
  // Length is counted in decoded characters, not bytes: 100 Korean letters are 300 bytes in UTF-8
  // but add 100 here.
  if (windows_path_limit &&
      utf8::decode_all(display_path(work_folder)).size() >= kWindowsFolderLimit)
    message += kLongFolderNote;
  return message;
}

}  // namespace orvo::os
