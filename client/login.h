// Logging in with an id and a password, and the prompts that ask for them.
//
//   login(address, id, password, insecure)
//       signs the server's device challenge when it offers one, POSTs
//       /api/login and returns the session (not saved) with an optional note
//       about a device key that could not be used
//   interactive_login(intro)
//       the dialogue the chat runs: address (with the last server as the
//       default), plain-http consent, id, hidden password; saves the session
//       and the server file
//   read_login_id(prompt)   up to three readings, trimmed, blank refused
//   read_password(prompt)   the console's echo off while the line is typed
// The password is never stored or logged.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "client/session.h"

namespace orvo::client {

struct LoginResult {
  Session session;
  std::optional<std::string> note;
};

Result<LoginResult> login(std::string_view address, std::string_view login_id,
                          std::string_view password, bool insecure);

inline constexpr std::string_view kLoginIntro =
    "로그인하지 않았습니다. 서버에 로그인합니다(비밀번호는 저장하지 않고 세션만 이 컴퓨터에 "
    "둡니다).";
inline constexpr std::string_view kRegisterIntro = "단말 등록을 위해 다시 로그인합니다.";

Result<Session> interactive_login(std::string_view intro);
Result<Session> interactive_login_default();

Result<std::string> read_login_id(std::string_view prompt);
Result<std::string> read_login_id(std::string_view prompt, std::istream& in, std::ostream& out);
Result<std::string> read_password(std::string_view prompt);

// One line of standard input for `login --password-stdin`, without the
// carriage returns and line feeds at its end.
Result<std::string> read_password_line(std::istream& in);

}  // namespace orvo::client
