/*
 * Hands out the stored session's user through a once-value: the first get loads the session, later
 * ones return the kept name.
 */
#include "chat/account.h"

#include "client/session.h"

namespace orvo::chat {

const std::string& account_name_once(os::OnceValue<std::string>& value) {
  return value.get([] {
    const std::optional<client::Session> session = client::load_session();
    return session ? session->user : std::string();
  });
}

const std::string& init_account_name() {
  static os::OnceValue<std::string> value;
  return account_name_once(value);
}

}  // namespace orvo::chat
