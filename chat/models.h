// The models a turn may name: the server's list at "/api/models", the ones
// offered where the work runs (commercial models on the local runner only
// when the server allows them there), the default, the names shown for a
// model, the matching of --model, and the line command "/model".
//
//   json::Array models = ORVO_TRY(chat::fetch_model_policy(c, state.vm));
//   std::string shown = chat::model_display_name(models, "medium-llama-3-1-8b");
//
// Models are the server's JSON objects; members read: "id", "label",
// "provider", "model", "tier", "available", "local_ok", "source".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "chat/state.h"
#include "client/client.h"

namespace orvo::chat {

// The effective default model, or none (failures included, silently).
std::optional<std::string> fetch_models(const client::Client& c);
// Not commercial and not marked unavailable.
bool model_usable_by_default(const remote::json::Value& model);

// Drops commercial models unless allowed (the server environment) or the
// list says commercial_on_local; with the latter every kept object model
// gets "local_ok": true.
void apply_model_policy(remote::json::Array& models, bool commercial_allowed,
                        bool commercial_on_local);
// The models to offer; vm: the work runs in the server's environment.
Result<remote::json::Array> fetch_model_policy(const client::Client& c, bool vm);

// The display form of word `index` of a model name.
std::string model_word_case(std::string_view word, size_t index);
// The name of a model for display with its tier suffix; may be empty.
std::string model_label(const remote::json::Value& model);
// The name a model id is shown under: the listed model's label (" · 내 키"
// for a personal key), else one made from the id.
std::string model_display_name(const remote::json::Array& models, std::string_view id);
// The fully lower-cased text equals the id, model, model's last part, label
// or display label, each lower-cased.
bool model_matches_text(const remote::json::Value& model, std::string_view lower_text);
// "  {id}  ({label})".
std::string model_option_line(const remote::json::Value& model);
std::vector<std::string> collect_model_option_lines(const remote::json::Array& models);

// The id --model names: an exact id, else the one model it matches; the
// error lists every id when it matches none or several.
Result<std::string> match_model_flag(const remote::json::Array& models, std::string_view text);
// The message of "/model" for an argument no model has.
std::string no_such_model_text(const remote::json::Array& models, bool vm);
// "/model" with or without its argument.
Result<void> run_model_command(ChatState& state, const std::optional<std::string>& argument);

// The model id as text, empty when it has none.
std::string model_id(const remote::json::Value& model);

}  // namespace orvo::chat
