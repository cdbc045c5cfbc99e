// Whether a message may go to a model at an outside provider, and the
// model row that decides it.
//   fetch_model_entry: GET "/api/models?ns={namespace}" (retried while the
//     server restarts, the notice called once), then the first row of
//     "models" whose "id" is exactly the model id; none when no row has it.
//   external_consent_check: no agreement is needed unless the row says
//     "needs_confirm" true and does not say "allowed" false (Confirmed,
//     export flag false). Otherwise: --allow-external sends at once (flag
//     true); on a terminal a remembered agreement under the record's key
//     sends (flag true) and a missing one asks (NeedsConsent); with nobody
//     to ask the send is refused with the message naming the model, where
//     it goes and the option that allows it.
//   is_yes_answer: "yes", "예", "ㅛ", "y", "Y" after trimming; "1" too on a
//     plain terminal (neither WT_SESSION nor TERM_PROGRAM set).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"
#include "tui/state/consent.h"

namespace tui::draw {

struct Confirmed {
  bool export_confirmed = false;
  bool operator==(const Confirmed&) const = default;
};
struct NeedsConsent {
  ConsentRecord record;
  bool operator==(const NeedsConsent&) const = default;
};
struct Refused {
  Error error;
};
using ConsentCheck = std::variant<Confirmed, NeedsConsent, Refused>;

Result<std::optional<remote::json::Value>> fetch_model_entry(const orvo::client::Client& c,
                                                             uint64_t namespace_id,
                                                             std::string_view model,
                                                             const std::function<void()>& notice);

ConsentCheck external_consent_check(const std::optional<remote::json::Value>& row,
                                    uint64_t namespace_id, const std::optional<std::string>& folder,
                                    const std::map<std::string, uint64_t>& remembered,
                                    bool allow_external, bool interactive);

// The provider's name for a personal key's provider code; unknown codes as
// they are.
std::string provider_name(std::string_view code);

bool is_yes_answer(std::string_view answer, bool plain_terminal);

}  // namespace tui::draw
