// A JSON record that copies share and nobody changes in place: giving an
// entry a new record replaces the handle. Two handles for which `same` holds
// carry one record, so a view that kept a handle can tell an unchanged
// record without comparing its contents. An empty handle reads as null.
#pragma once

#include <memory>

#include "base/json/json.h"

namespace tui {

class SharedJson {
 public:
  SharedJson() = default;
  SharedJson(remote::json::Value v);

  const remote::json::Value& get() const;
  const remote::json::Value& operator*() const { return get(); }
  const remote::json::Value* operator->() const { return &get(); }

  bool same(const SharedJson& other) const { return p_ == other.p_; }
  // Equal contents (null and an empty handle are equal).
  friend bool operator==(const SharedJson& a, const SharedJson& b) {
    return a.same(b) || a.get() == b.get();
  }

 private:
  std::shared_ptr<const remote::json::Value> p_;
};

}  // namespace tui
