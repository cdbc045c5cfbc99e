// Errors as values. An Error carries a Korean message and the context lines
// each calling step added; it renders outermost first, joined by ": ".
// Result<T> is std::expected<T, Error> that may not be dropped unread: both
// types are [[nodiscard]], so a call whose outcome is ignored must say so
// with (void). Two kinds are recognised by callers: SessionGone (the login
// ended) and AskClosed (a card already answered).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class ErrorKind { Plain, SessionGone, AskClosed };

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Plain)
      : chain_{std::move(message)}, kind_(kind) {}

  // Adds an outer context line; the kind of the error is kept.
  Error& context(std::string line) & {
    chain_.push_back(std::move(line));
    return *this;
  }
  Error&& context(std::string line) && {
    chain_.push_back(std::move(line));
    return std::move(*this);
  }

  ErrorKind kind() const { return kind_; }
  bool is(ErrorKind k) const { return kind_ == k; }
  // The innermost message (the one the error was made with).
  const std::string& root() const { return chain_.front(); }
  // The outermost line.
  const std::string& message() const { return chain_.back(); }
  // Lines from outermost to innermost.
  std::vector<std::string> lines() const { return {chain_.rbegin(), chain_.rend()}; }
  // The whole chain, outermost first, joined by ": ".
  std::string render() const;

 private:
  std::vector<std::string> chain_{std::string()};  // innermost first
  ErrorKind kind_ = ErrorKind::Plain;
};

// std::expected<T, Error> under a name of its own, so that it can carry
// [[nodiscard]]; it converts from and to the plain expected both ways.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  using Base::operator=;
  Result() = default;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}
};

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error e) {
  return std::unexpected(std::move(e));
}

// Adds a context line to a failed result; a success passes unchanged.
template <class T>
Result<T> with_context(Result<T> r, std::string_view line) {
  if (!r) r.error().context(std::string(line));
  return r;
}

// ORVO_TRY(expr): the value of a successful Result, or return its error from
// the enclosing function. ORVO_TRY_CTX adds a context line on the way out.
#define ORVO_TRY(expr)                                                        \
  ({                                                                          \
    auto&& try_result_ = (expr);                                              \
    if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
    std::move(try_result_).value();                                           \
  })
#define ORVO_TRY_CTX(expr, line)                                                            \
  ({                                                                                        \
    auto&& try_result_ = (expr);                                                            \
    if (!try_result_) return std::unexpected(std::move(try_result_).error().context(line)); \
    std::move(try_result_).value();                                                         \
  })
