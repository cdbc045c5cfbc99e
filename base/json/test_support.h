// Helpers for tests that read JSON texts (included by test programs only).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/json/json.h"

namespace remote::json::test_support {

// The value of a text that must parse.
inline Value parsed(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message());
  return r ? *r : Value();
}

// The error text of a read, or "ok".
template <class T>
std::string outcome(const Result<T>& r) {
  return r ? "ok" : r.error().message();
}

}  // namespace remote::json::test_support
