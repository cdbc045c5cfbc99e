#include "remote/shell/arithmetic.h"

#include <climits>

namespace remote::danger {

namespace {

class Arithmetic {
 public:
  explicit Arithmetic(std::string_view text) : text_(text) {}

  std::optional<long long> value() {
    std::optional<long long> v = sum(0);
    skip_blanks();
    if (at_ != text_.size()) return std::nullopt;
    return v;
  }

 private:
  static constexpr int kDeepest = 32;

  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool take(char c) {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::optional<long long> sum(int depth) {
    std::optional<long long> v = product(depth);
    while (v) {
      const bool plus = take('+');
      if (!plus && !take('-')) break;
      const std::optional<long long> r = product(depth);
      long long out = 0;
      if (!r ||
          (plus ? __builtin_add_overflow(*v, *r, &out) : __builtin_sub_overflow(*v, *r, &out)))
        return std::nullopt;
      v = out;
    }
    return v;
  }

  std::optional<long long> product(int depth) {
    std::optional<long long> v = unary(depth);
    while (v) {
      skip_blanks();
      if (at_ >= text_.size() || !std::string_view("*/%").contains(text_[at_])) break;
      const char op = text_[at_++];
      const std::optional<long long> r = unary(depth);
      if (!r) return std::nullopt;
      long long out = 0;
      if (op == '*') {
        if (__builtin_mul_overflow(*v, *r, &out)) return std::nullopt;
      } else {
        if (*r == 0 || (*v == LLONG_MIN && *r == -1)) return std::nullopt;
        out = op == '/' ? *v / *r : *v % *r;
      }
      v = out;
    }
    return v;
  }

  std::optional<long long> unary(int depth) {
    if (depth > kDeepest) return std::nullopt;
    if (take('-')) {
      const std::optional<long long> v = unary(depth + 1);
      if (!v || *v == LLONG_MIN) return std::nullopt;
      return -*v;
    }
    if (take('+')) return unary(depth + 1);
    if (take('(')) {
      const std::optional<long long> v = sum(depth + 1);
      if (!v || !take(')')) return std::nullopt;
      return v;
    }
    skip_blanks();
    const size_t from = at_;
    long long v = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (__builtin_mul_overflow(v, 10LL, &v) || __builtin_add_overflow(v, text_[at_] - '0', &v))
        return std::nullopt;
      ++at_;
    }
    // A number that begins with 0 is octal, and 0x hex: read only where it
    // is the same either way.
    if (at_ == from || (at_ - from > 1 && text_[from] == '0' && v > 7)) return std::nullopt;
    return v;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<long long> arithmetic_value(std::string_view text) {
  return Arithmetic(text).value();
}

}  // namespace remote::danger
