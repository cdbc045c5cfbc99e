/*
 * Builds the Korean sentences and line lists that tell the user about an update. Values are
 * spliced in as given, except that no_asset_yet_text trims its version. Both notices put the lines
 * of change_lines between their own first and last lines. Nothing is printed or stored here.
 */
#include "update/texts.h"

#include "base/utf8.h"

namespace remote::update {
namespace {

constexpr size_t kShownChanges = 8;

// The match is exact, so "Feat" or an empty kind gets the general label.
std::string kind_label(std::string_view kind) {
  if (kind == "feat") return "새 기능";
  if (kind == "fix") return "고침";
  return "바뀐 점";
}

// Takes the lines by value, so that a temporary list can give up its strings without copies.
void append_all(std::vector<std::string>& out, std::vector<std::string> more) {
  for (std::string& line : more) out.push_back(std::move(line));
}

}  // namespace

// The reason is followed by a space and a new sentence, so it should bring its own full stop.
std::string update_failed_text(std::string_view reason) {
  return "업데이트하지 못했습니다: " + std::string(reason) + " 지금 버전을 그대로 씁니다.";
}

std::string swapped_next_run_text(std::string_view version) {
  return "새 버전(" + std::string(version) +
         ")으로 바꿨습니다. 다음에 orvo 를 실행하면 새 버전으로 뜹니다.";
}

// A missing version and one of white space alone give the same sentence, which names no version.
std::string no_asset_yet_text(const std::optional<std::string>& version) {
  const std::string_view v = version ? utf8::trim(*version) : std::string_view();
  if (v.empty()) return "서버의 다운로드 목록에 이 컴퓨터용 파일이 없습니다.";
  return "서버에 새 버전(" + std::string(v) +
         ")이 올라와 있지만 이 컴퓨터용 파일은 아직 없습니다. 이 컴퓨터용 파일이 올라온 뒤에 다시 "
         "확인하십시오.";
}

std::string folder_not_writable_text(std::string_view folder, std::string_view server, bool page) {
  const std::string s(server);
  const std::string hint =
      page ? "서버의 다운로드 페이지(" + s + "/site/download)에서 다시 설치하십시오."
           : "설치 스크립트로 다시 설치하십시오(macOS·Linux: curl -fsSL " + s +
                 "/install.sh | sh, Windows: irm " + s + "/install.ps1 | iex).";
  return "설치 폴더(" + std::string(folder) + ")에 쓸 수 없어 바꾸지 못했습니다. " + hint;
}

std::string confirm_question(std::string_view version) {
  return "새 버전(" + std::string(version) + ")으로 업데이트하시겠습니까? [y/N]: ";
}

std::string swapped_restart_text(std::string_view version, bool app) {
  return "새 버전(" + std::string(version) + ")으로 바꿨습니다. " +
         (app ? "앱을 다시 시작합니다." : "새 버전으로 다시 시작합니다.");
}

std::string deferred_update_text(std::string_view version, std::string_view running_work) {
  return "새 버전(" + std::string(version) + ")으로 업데이트합니다. 진행 중인 작업(" +
         std::string(running_work) + ")이 끝나면 바꿉니다.";
}

std::string new_version_badge(std::string_view version, bool short_form) {
  return "새 버전 " + std::string(version) + (short_form ? " · /update" : " 업데이트 안내");
}

// The result is never empty and has at most nine lines: eight changes and the count of the rest.
std::vector<std::string> change_lines(const wire::Release& release) {
  std::vector<std::string> out;
  for (size_t i = 0; i < release.changes.size() && i < kShownChanges; ++i) {
    out.push_back(kind_label(release.changes[i].kind) + ": " + release.changes[i].text);
  }
  // The test also keeps the unsigned subtraction from wrapping. Nine changes give 9 - 8 = 1 more.
  if (release.changes.size() > kShownChanges) {
    out.push_back("그 밖 " + std::to_string(release.changes.size() - kShownChanges) + "개 더");
  }
  if (release.changes.empty()) out.emplace_back("서버에 변경 내역이 없습니다");
  return out;
}

std::vector<std::string> install_notice(std::string_view current, const wire::Release& release) {
  std::vector<std::string> out{"현재 버전 " + std::string(current) + " → 새 버전 " +
                               release.version};
  append_all(out, change_lines(release));
  out.emplace_back(
      "코드 서명이 없는 설치 파일입니다. 서버가 알려 준 SHA-256 값과 일치할 때만 설치합니다.");
  return out;
}

std::vector<std::string> new_version_notice(std::string_view current, const wire::Release& release,
                                            std::string_view server) {
  std::vector<std::string> out{"새 버전(" + release.version + ")이 있습니다. 현재 버전은 " +
                               std::string(current) + "입니다."};
  append_all(out, change_lines(release));
  out.emplace_back("업데이트하려면 대화에서 /update, 터미널에서 orvo update 를 입력합니다.");
  out.push_back("다운로드 페이지: " + std::string(server) + "/site/download");
  out.emplace_back("나중에 해도 됩니다. 이 안내는 같은 버전에 다시 표시하지 않습니다.");
  return out;
}

}  // namespace remote::update
