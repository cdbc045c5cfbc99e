// The question card of a "project_pick" turn action: the server asks in which
// project a resource (the action's "inner"."uri") is to be registered. Same
// shape as the upload-consent card (chat/upload_consent.h): "id" (the
// complement of turn id * 64 + action index), "kind", "question", "options",
// "picks" (the object posted back for each option), "auto" (the position of
// the option the server recommends, or null), "must_answer", "turn_id",
// "idx". Options: each project with an integer id ("{name} · 그룹 {group}"
// for a group project), "새 프로젝트: {suggest}", "기본 프로젝트에 등록"
// (unless "choices" is an array without "here"), "취소".
#pragma once

#include <cstdint>

#include "base/json/json.h"

namespace orvo::chat {

remote::json::Value project_pick_card(const remote::json::Value& action, int64_t turn_id,
                                      uint64_t action_index);

}  // namespace orvo::chat
