/*
 * Maps a client kind and computer to the release file names to look for, and vets a release record
 * before its file is accepted. Both functions work from their arguments alone and keep no state.
 */
#include "update/release_rules.h"

#include "base/sha256.h"

namespace remote::update {
namespace {

bool is_file_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

std::vector<std::string> asset_names(ClientKind kind, std::string_view system,
                                     std::string_view processor, bool package) {
  std::string cpu;
  if (processor == "arm64" || processor == "aarch64") cpu = "arm64";
  if (processor == "x86_64" || processor == "amd64") cpu = "x86_64";
  // Any other processor ends here, whatever the system. The branches below can rely on one
  // spelling per processor: "amd64" has become "x86_64" by now.
  if (cpu.empty()) return {};
  const std::string sys(system);
  if (kind == ClientKind::Cli) {
    if (system == "windows" && cpu == "x86_64") return {"orvo-windows-x86_64.zip"};
    if (system == "macos" || system == "linux") return {"orvo-" + sys + "-" + cpu + ".tar.gz"};
    return {};
  }
  if (system == "windows" && cpu == "x86_64")
    return {"orvo-desktop-windows-x86_64.exe", "orvo-desktop-windows-x86_64.zip"};
  if (system == "macos")
    return {"orvo-desktop-macos-universal.dmg", "orvo-desktop-macos-" + cpu + ".dmg"};
  if (system == "linux") return {"orvo-desktop-linux-" + cpu + "." + (package ? "deb" : "tar.gz")};
  return {};
}

// The checks run in the order hash, size, name, and the first failure picks the message.
Result<void> check_release(const wire::Release& release) {
  if (!orvo::util::is_hex_id(release.sha256)) {
    return fail(
        "서버가 SHA-256 값을 제공하지 않았거나 서버 폴더의 해시 목록과 파일이 일치하지 않아 "
        "업데이트하지 않았습니다. 관리자에게 문의하십시오.");
  }
  if (release.size < 1 || release.size > kMaxReleaseBytes) {
    return fail("서버가 알려 준 파일 크기(" + std::to_string(release.size) +
                " 바이트)가 받을 수 있는 범위 밖입니다.");
  }
  bool name_ok = release.file.size() >= 5 && release.file.starts_with("orvo-");
  // Slashes and backslashes are outside the set, so "orvo-../x" is refused at '/'. A name once
  // refused stays refused.
  for (char c : release.file) name_ok = name_ok && is_file_name_char(c);
  if (!name_ok) return fail("서버가 알려 준 파일 이름을 쓸 수 없습니다.");
  return {};
}

}  // namespace remote::update
