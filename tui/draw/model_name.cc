/*
 * Resolves a model id to its display name against the list copied by model_name_of.
 */
#include "tui/draw/model_name.h"

#include "chat/models.h"

namespace tui::draw {

std::string ModelNameOf::operator()(std::string_view id) const {
  return orvo::chat::model_display_name(models, id);
}

ModelNameOf model_name_of(const TuiState& state) {
  return ModelNameOf{state.models};
}

}  // namespace tui::draw
