/*
 * Stores a JSON value behind a shared pointer, keeping null as an empty handle.
 */
#include "tui/state/shared_json.h"

namespace tui {

SharedJson::SharedJson(remote::json::Value v) {
  if (!v.is_null()) p_ = std::make_shared<const remote::json::Value>(std::move(v));
}

const remote::json::Value& SharedJson::get() const {
  // Static, so the returned reference outlives the handle.
  static const remote::json::Value kNull;
  return p_ ? *p_ : kNull;
}

}  // namespace tui
