#include "remote/texts/skipped.h"

#include <array>
#include <vector>

#include "base/fill.h"
#include "base/json/json.h"
#include "base/utf8.h"

namespace remote::skipped {
namespace {

struct Verbs {
  std::string_view exclude;
  std::string_view upload;
};

constexpr Verbs kPresent{"제외합니다", "업로드합니다"};
constexpr Verbs kPast{"제외했습니다", "업로드했습니다"};

// A member that counts: an unsigned whole number above zero.
uint64_t count_of(const json::Value& summary, std::string_view name) {
  const json::Value* v = summary.find(name);
  if (v == nullptr || v->kind() != json::Kind::Unsigned) return 0;
  return v->as_unsigned();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

std::string summary_note(const json::Value& summary, const Verbs& verbs) {
  std::vector<std::string> parts;
  if (uint64_t n = count_of(summary, "big"))
    parts.push_back(remote::fill("1MB 초과 파일 {}개", {group_thousands(n)}));
  if (uint64_t n = count_of(summary, "not_utf8"))
    parts.push_back(remote::fill("인코딩을 인식할 수 없는 파일 {}개", {group_thousands(n)}));
  std::string out;
  if (!parts.empty()) out += remote::fill(" {}는 {}.", {join(parts), verbs.exclude});
  if (uint64_t n = count_of(summary, "large")) {
    const std::string_view how = verbs.upload == kPast.upload ? "업로드했지만" : "업로드하지만";
    out +=
        remote::fill(" 3MB 초과 파일 {}개는 {} 분석에서는 제외됩니다.", {group_thousands(n), how});
  }
  if (uint64_t n = count_of(summary, "euckr"))
    out +=
        remote::fill(" EUC-KR 파일 {}개는 UTF-8로 변환해 {}.", {group_thousands(n), verbs.upload});
  return out;
}

}  // namespace

void SkippedFiles::add_binary(std::string_view shown) {
  ++binary;
  if (!first_path) first_path = std::string(shown);
}

void SkippedFiles::add_large(std::string_view shown) {
  ++large;
  if (!first_path) first_path = std::string(shown);
}

std::optional<std::string> search_note(const SkippedFiles& record) {
  std::vector<std::string> parts;
  if (record.binary != 0)
    parts.push_back(
        remote::fill("바이너리(xlsx·pdf·이미지 등) {}개", {std::to_string(record.binary)}));
  if (record.large != 0)
    parts.push_back(remote::fill("2MB 넘는 파일 {}개", {std::to_string(record.large)}));
  if (parts.empty()) return std::nullopt;
  const std::string example =
      record.first_path ? remote::fill(" (예: {})", {*record.first_path}) : std::string();
  return remote::fill(
      "[검색은 글자 파일의 내용만 본다. 이 범위에서 보지 않은 파일: {}{}. 파일이 없다고 판단하지 "
      "말고 "
      "파일 이름·폴더는 sh 의 ls·find 로 본다]",
      {join(parts), example});
}

std::string note_present(const json::Value& summary) {
  return summary_note(summary, kPresent);
}

std::string note_past(const json::Value& summary) {
  return summary_note(summary, kPast);
}

std::string over_note(std::string_view folder, uint64_t count) {
  return remote::fill(
      "{} 폴더는 업로드하지 않았습니다. 이전 버전의 앱·터미널에서는 파일 {}개가 제외되어 전체를 "
      "업로드할 수 없습니다. 최신 버전으로 업데이트한 뒤 다시 등록하십시오.",
      {folder, std::to_string(count)});
}

bool has_over(const json::Value& summary) {
  return count_of(summary, "over") != 0;
}

bool is_binary_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = utf8::ascii_lower(name.substr(dot + 1));
  static constexpr std::array<std::string_view, 30> kBinary = {
      "so",   "gz",   "7z",   "xls",  "doc",  "ppt",  "pdf",  "hwp",  "zip",   "jar",
      "war",  "png",  "jpg",  "gif",  "bmp",  "ico",  "ttf",  "exe",  "dll",   "tgz",
      "xlsx", "xlsm", "docx", "pptx", "hwpx", "jpeg", "webp", "woff", "class", "woff2"};
  for (std::string_view e : kBinary)
    if (e == ext) return true;
  return false;
}

std::string group_thousands(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t from_end = digits.size() - i;
    if (i != 0 && from_end % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace remote::skipped
