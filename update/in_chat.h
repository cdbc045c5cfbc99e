// The line-by-line chat's /update once the check found a newer release:
// the install notice, the download line, the install, and its outcome line;
// true when the executable was replaced (the flags for the relaunch are set
// then, with `cont` asking the new process to continue the conversation).
// A failure is shown and the chat goes on with the running version.
#pragma once

#include <iosfwd>
#include <string>

#include "client/client.h"
#include "remote/wire/release.h"

namespace orvo::update {

bool update_in_chat(const client::Client& c, const remote::wire::Release& release, bool cont,
                    std::ostream& out);

// "다운로드 중: {file} ({size} 바이트)"
std::string download_line(const remote::wire::Release& release);

}  // namespace orvo::update
