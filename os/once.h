// A value worked out once per process, on first use, and kept: the executor's
// snapshot context of its work folder and the chat memo's account name are
// such values. Several threads asking at the same time make it once; the
// others wait for the first and see the same value. A failure is a value
// like any other (hold a Result): it is kept, not retried.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace orvo::os {

template <class T>
class OnceValue {
 public:
  // The value, made by `make` on the first call only.
  template <class Make>
  const T& get(Make&& make) {
    std::call_once(flag_, [&] { value_.emplace(std::forward<Make>(make)()); });
    return *value_;
  }

 private:
  std::once_flag flag_;
  std::optional<T> value_;
};

}  // namespace orvo::os
