// The self-update's texts as the chat shows them. Lists are lines; the
// caller cleans and joins them.
//   change_lines: up to eight "{kind}: {text}" lines (kind "feat" 새 기능,
//     "fix" 고침, else 바뀐 점), "그 밖 {}개 더" for the rest, or
//     "서버에 변경 내역이 없습니다".
//   install_notice: the versions, the changes and the SHA-256 rule.
//   new_version_notice: the new version, the changes, how to update, the
//     download page on the server and that the notice is shown once.
//   new_version_badge: "새 버전 {} · /update" (short), or the long form
//     "새 버전 {} 업데이트 안내".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/wire/release.h"

namespace remote::update {

std::string update_failed_text(std::string_view reason);
std::string swapped_next_run_text(std::string_view version);
std::string no_asset_yet_text(const std::optional<std::string>& version);
// The reinstall hint: the server's download page, or (page off) the install
// scripts for both kinds of computer.
std::string folder_not_writable_text(std::string_view folder, std::string_view server, bool page);
std::string confirm_question(std::string_view version);
std::string swapped_restart_text(std::string_view version, bool app);
std::string deferred_update_text(std::string_view version, std::string_view running_work);
std::string new_version_badge(std::string_view version, bool short_form);
std::vector<std::string> change_lines(const wire::Release& release);
std::vector<std::string> install_notice(std::string_view current, const wire::Release& release);
std::vector<std::string> new_version_notice(std::string_view current, const wire::Release& release,
                                            std::string_view server);

}  // namespace remote::update
