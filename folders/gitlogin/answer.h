// Git's answer to a credential query, as "key=value" lines:
//
//   protocol=https
//   host=srv:8443          must be the authority asked for, byte for byte
//   username=kim           must be there (may be empty)
//   password=…             must be there and not empty
//   password_expiry_utc=…  noted when present
//
// answer_value gives the rest of the first line whose text before its first
// "=" is the key (a line feed ends a line, a carriage return before it goes).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::gitlogin {

enum class GitLoginError {
  GitUnavailable,  // no git on the path, or it did not start
  LocalFailure,    // no temporary folder, or the child's state was unreadable
  TimedOut,        // the child ran 30 seconds, or its output did not come
  NoCredentials,   // git failed, answered in bytes that are not UTF-8 or without both values
  WrongTarget,     // the answer is for another protocol or host
};

struct GitCredential {
  std::string username;
  std::string password;
  bool has_expiry = false;
  bool operator==(const GitCredential&) const = default;
};

std::optional<std::string> answer_value(std::string_view answer, std::string_view key);

std::expected<GitCredential, GitLoginError> read_answer(std::string_view authority,
                                                        std::string_view answer);

}  // namespace orvo::gitlogin
