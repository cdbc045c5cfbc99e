#include "folders/gitlogin/answer.h"

namespace orvo::gitlogin {

std::optional<std::string> answer_value(std::string_view answer, std::string_view key) {
  size_t start = 0;
  while (start < answer.size()) {
    const size_t end = answer.find('\n', start);
    std::string_view line = answer.substr(start, end == std::string_view::npos ? end : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && line.substr(0, eq) == key)
      return std::string(line.substr(eq + 1));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::expected<GitCredential, GitLoginError> read_answer(std::string_view authority,
                                                        std::string_view answer) {
  if (answer_value(answer, "protocol") != "https" || answer_value(answer, "host") != authority)
    return std::unexpected(GitLoginError::WrongTarget);
  std::optional<std::string> username = answer_value(answer, "username");
  std::optional<std::string> password = answer_value(answer, "password");
  if (!username || !password || password->empty())
    return std::unexpected(GitLoginError::NoCredentials);
  return GitCredential{std::move(*username), std::move(*password),
                       answer_value(answer, "password_expiry_utc").has_value()};
}

}  // namespace orvo::gitlogin
