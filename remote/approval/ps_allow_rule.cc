#include "remote/approval/ps_allow_rule.h"

#include <array>

#include "base/utf8.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/word_tests.h"

namespace remote::ps {
namespace {

constexpr std::array<std::string_view, 34> kReadOnlyCmdlets = {
    "get-childitem",  "get-content",      "select-string",  "test-path",
    "get-item",       "get-itemproperty", "resolve-path",   "get-location",
    "measure-object", "sort-object",      "select-object",  "where-object",
    "foreach-object", "format-table",     "format-list",    "out-string",
    "write-output",   "write-host",       "get-process",    "get-service",
    "get-command",    "get-date",         "get-filehash",   "get-nettcpconnection",
    "set-location",   "get-help",         "get-member",     "split-path",
    "join-path",      "convertfrom-json", "convertto-json", "group-object",
    "compare-object", "get-variable"};

bool allowed_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '-' || c == '.' || c == '/' || c == ':' || c == '=' || c == '\\' || c == '_';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::expected<std::vector<std::string>, std::string> check_allow_command(std::string_view text) {
  text = utf8::trim(text);
  if (text.empty()) return std::unexpected("빈 명령");
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = utf8::next(text, i);
    if (!allowed_char(c))
      return std::unexpected("단순 명령에 쓰지 않는 글자 `" +
                             std::string(text.substr(start, i - start)) + "`");
  }
  std::vector<std::string> words;
  for (std::string_view piece : collect_split(text, ' ')) words.emplace_back(piece);
  if (words.empty()) return std::unexpected("빈 명령");
  const std::string& first = words[0];
  if (first.starts_with('\\') || first.starts_with('.') || first.starts_with('/') ||
      (first.size() >= 2 && is_ascii_letter(first[0]) && first[1] == ':'))
    return std::unexpected("경로로 부르는 명령");
  const std::string lower = utf8::ascii_lower(first);
  if (lower.ends_with(".ps1") || lower.ends_with(".bat") || lower.ends_with(".cmd"))
    return std::unexpected("스크립트 파일");
  const ResolvedName resolved = resolve_alias(first);
  if (resolved.alias || resolved.name.find('-') != std::string::npos) {
    bool read_only = false;
    for (std::string_view cmdlet : kReadOnlyCmdlets)
      if (cmdlet == resolved.name) read_only = true;
    if (!read_only) return std::unexpected("읽기 전용이 아닌 PowerShell 명령");
  }
  for (size_t i = 1; i < words.size(); ++i)
    if (looks_outside_path(words[i])) return std::unexpected("폴더 밖 경로");
  return words;
}

}  // namespace remote::ps
