// The self-update's steps that the chat screen calls.
//   should_notify_version(kind, version): true the first time a version is
//     offered: compared with, then written to, "update-notified-cli" (or
//     "-desktop") in the configuration folder. A folder that cannot be
//     written shows the notice on every check.
//   install_release: download, check and swap the executable. Not part of
//     this build yet: it answers with an error saying so.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "client/client.h"
#include "remote/wire/release.h"

namespace orvo::update {

enum class NoticeKind { Cli, Desktop };

bool should_notify_version(NoticeKind kind, std::string_view version);
bool should_notify_version_in(const std::string& config_folder, NoticeKind kind,
                              std::string_view version);

Result<void> install_release(const client::Client& c, const remote::wire::Release& release);

}  // namespace orvo::update
