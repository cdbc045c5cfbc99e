// The question card of an upload consent: a turn action whose reply asks
// before the work folder goes to the server for analysis. The card has the
// shape of a question ask (members sorted like all the JSON we write):
//   "id": ~(turn id * 64 + action index), negative so it never meets an
//     ask's id; "kind": "upload_consent"; "question": "폴더 업로드 확인 · "
//     and the server's message with, when a summary came, the counts of
//     files and KB that go, of files left out as secret-looking (with their
//     paths), of files whose content showed secrets, of masked values, the
//     tool folders left out, the skipped-file note and a warning from 5000
//     files on; "options" and, in the same order, "picks": the object sent
//     back for each option (remember the choice for the folder or not, or
//     "to": "cancel"); "must_answer": true; "turn_id" and "idx".
// joined_texts: the text items of an array member, cleaned, joined by ", ".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json/json.h"

namespace orvo::chat {

remote::json::Value upload_consent_card(const remote::json::Value& action, uint64_t turn_id,
                                        uint64_t action_index);
std::string joined_texts(const remote::json::Value& object, std::string_view member);

}  // namespace orvo::chat
