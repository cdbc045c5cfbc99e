// The self-update's steps that the chat screen calls.
//   should_notify_version(kind, version): true the first time a version is
//     offered: compared with, then written to, "update-notified-cli" (or
//     "-desktop") in the configuration folder. A folder that cannot be
//     written shows the notice on every check.
#pragma once

#include <string>
#include <string_view>

#include "update/release_rules.h"

namespace orvo::update {

using NoticeKind = remote::update::ClientKind;

bool should_notify_version(NoticeKind kind, std::string_view version);
bool should_notify_version_in(const std::string& config_folder, NoticeKind kind,
                              std::string_view version);

}  // namespace orvo::update
