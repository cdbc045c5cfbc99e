// Consent before a message goes to a model at an outside provider: one
// fresh model row from the server, the decision whether the user must agree
// (with what the agreement names), the three lines that say what is sent,
// and whether a typed answer means yes. Used by the line chat and, from
// above, by the full screen.
//
//   std::optional<json::Value> row = ORVO_TRY(chat::fetch_model_entry(c, ns, id, notice));
//   ConsentCheck check = chat::external_consent_check(row, ns, folder, memo.external,
//                                                     allow_external, interactive);
//
// The agreement is remembered under "{model}@{folder}" for a local folder,
// "{model}@ns:{namespace id}" in the server's virtual environment.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"
#include "client/retry.h"

namespace orvo::chat {

// Texts already cleaned for the terminal.
struct ConsentRecord {
  std::string key;
  std::string model_label;
  std::string destination;
  std::optional<std::string> folder;  // none: the server's virtual environment
  bool operator==(const ConsentRecord&) const = default;
};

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

// GET "/api/models?ns={ns}" with retries; the row whose "id" equals the
// model id, or none.
Result<std::optional<remote::json::Value>> fetch_model_entry(
    const client::Client& c, uint64_t namespace_id, std::string_view model_id,
    const client::Notice& notice, const client::Sleeper& sleep = client::sleep_for);

ConsentCheck external_consent_check(const std::optional<remote::json::Value>& row,
                                    uint64_t namespace_id, const std::optional<std::string>& folder,
                                    const std::map<std::string, uint64_t>& remembered,
                                    bool allow_external, bool interactive);

std::vector<std::string> consent_notice_lines(const ConsentRecord& record);

// "yes", "예", "ㅛ", "y" or "Y" after trimming; "1" too on a plain terminal
// (neither WT_SESSION nor TERM_PROGRAM set, even to an empty value).
bool is_yes_answer(std::string_view answer);
bool is_yes_answer(std::string_view answer, bool plain_terminal);

// The provider's name for a personal key's provider code; unknown codes as
// they are.
std::string provider_name(std::string_view code);

}  // namespace orvo::chat
