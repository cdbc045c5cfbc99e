/*
 * Makes sure a chat starts with a usable session. look_at_session only gathers facts about the
 * stored session; ensure_login then decides whether to log in, log in again or print a note, and
 * reads the session afresh at the end.
 */
#include "chat/login_check.h"

#include <unistd.h>

#include <iostream>

#include "chat/account.h"
#include "client/device/device.h"
#include "client/login.h"
#include "client/retry.h"

namespace orvo::chat {
namespace {

constexpr long kCheckSeconds = 15;

struct SessionFacts {
  std::optional<client::Login> login;  // none: no usable stored session
  bool refused = false;                // the server answered 401
  bool needs_registration = false;
};

SessionFacts look_at_session() {
  SessionFacts facts;
  Result<client::Login> login = client::require_login(kCheckSeconds);
  if (!login) return facts;
  client::Sent me = client::get(login->client, "/api/me");
  // If the request itself fails, both flags stay false, so an unreachable server does not lead to
  // a new login.
  if (me) {
    facts.refused = me->status == 401;
    facts.needs_registration = device::needs_registration(*me);
  }
  facts.login = std::move(*login);
  return facts;
}

}  // namespace

Result<client::Login> ensure_login(bool allow_prompts) {
  const bool prompts = allow_prompts && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  const SessionFacts facts = look_at_session();
  if (prompts) {
    if (!facts.login || facts.refused) {
      ORVO_TRY(client::interactive_login(client::kLoginIntro));
    } else if (facts.needs_registration) {
      ORVO_TRY(client::interactive_login(client::kRegisterIntro));
      // Comes after the new login because ORVO_TRY returns early on failure, which leaves the old
      // session in place.
      client::logout(facts.login->session);
    }
  } else if (facts.needs_registration) {
    std::cerr << "단말 등록 없이 로그인한 세션입니다. `orvo login` 으로 다시 로그인하면 이 "
                 "컴퓨터가 단말로 등록됩니다.\n";
    std::cerr.flush();
  }
  // The login above may have replaced the stored session, so the one looked at earlier is not
  // reused.
  client::Login login = ORVO_TRY(client::require_login(kChatClientSeconds));
  (void)init_account_name();
  return login;
}

}  // namespace orvo::chat
