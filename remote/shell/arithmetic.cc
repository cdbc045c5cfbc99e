#include "remote/shell/arithmetic.h"

#include <array>
#include <climits>

namespace remote::danger {

namespace {

// The binary operators, loosest first: each level holds operators of one
// precedence, left-associative but "**", which binds to its right.
constexpr std::array<std::array<std::string_view, 4>, 9> kLevels = {{
    {"|"},
    {"^"},
    {"&"},
    {"==", "!="},
    {"<=", ">=", "<", ">"},
    {"<<", ">>"},
    {"+", "-"},
    {"*", "/", "%"},
    {"**"},
}};

// The value of one digit in a number of that base, or -1: above base 36
// the lowercase letters are 10 to 35, the uppercase 36 to 61, '@' 62 and
// '_' 63; up to 36 a letter of either case is 10 to 35.
int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') v = c - 'A' + (base > 36 ? 36 : 10);
  if (c == '@') v = 62;
  if (c == '_') v = 63;
  return v < base ? v : -1;
}

std::optional<long long> apply(std::string_view op, long long a, long long b) {
  long long out = 0;
  if (op == "+") return __builtin_add_overflow(a, b, &out) ? std::nullopt : std::optional(out);
  if (op == "-") return __builtin_sub_overflow(a, b, &out) ? std::nullopt : std::optional(out);
  if (op == "*") return __builtin_mul_overflow(a, b, &out) ? std::nullopt : std::optional(out);
  if (op == "/" || op == "%") {
    if (b == 0 || (a == LLONG_MIN && b == -1)) return std::nullopt;
    return op == "/" ? a / b : a % b;
  }
  if (op == "**") {
    if (b < 0) return std::nullopt;
    // A base of 0, 1 or -1 gives its value at once, however large b is.
    if (a == 0 || a == 1) return b == 0 ? 1 : a;
    if (a == -1) return b % 2 == 0 ? 1 : -1;
    out = 1;
    for (long long k = 0; k < b; ++k)
      if (__builtin_mul_overflow(out, a, &out)) return std::nullopt;
    return out;
  }
  if (op == "<<" || op == ">>") {
    if (b < 0 || b > 63) return std::nullopt;
    if (op == ">>") return a >> b;
    return static_cast<long long>(static_cast<unsigned long long>(a) << b);
  }
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  if (op == ">=") return a >= b;
  if (op == "==") return a == b;
  if (op == "!=") return a != b;
  if (op == "&") return a & b;
  if (op == "^") return a ^ b;
  return a | b;
}

class Arithmetic {
 public:
  explicit Arithmetic(std::string_view text) : text_(text) {}

  std::optional<long long> value() {
    std::optional<long long> v = binary(0, 0);
    skip_blanks();
    if (at_ != text_.size()) return std::nullopt;
    return v;
  }

 private:
  static constexpr int kDeepest = 32;

  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n'))
      ++at_;
  }

  bool take(std::string_view s) {
    skip_blanks();
    if (!text_.substr(at_).starts_with(s)) return false;
    at_ += s.size();
    return true;
  }

  // The operator of the level at the reading place, not the first part of
  // a longer one ("<" of "<<", "&" of "&&", "*" of "**", "|" of "||") nor
  // an assignment ("+=", "<<=", "=" of "==" stays whole).
  std::optional<std::string_view> level_operator(size_t level) {
    skip_blanks();
    const std::string_view rest = text_.substr(at_);
    for (std::string_view op : kLevels[level]) {
      if (op.empty() || !rest.starts_with(op)) continue;
      const std::string_view after = rest.substr(op.size());
      const char next = after.empty() ? '\0' : after[0];
      const bool comparison = op.size() == 2 && op[1] == '=';
      if (!comparison && next == '=') return std::nullopt;
      if ((op == "<" || op == ">" || op == "&" || op == "|" || op == "*") && next == op[0])
        continue;
      return op;
    }
    return std::nullopt;
  }

  std::optional<long long> binary(size_t level, int depth) {
    if (level == kLevels.size()) return unary(depth);
    std::optional<long long> v = binary(level + 1, depth);
    while (v) {
      const std::optional<std::string_view> op = level_operator(level);
      if (!op) break;
      at_ += op->size();
      // "**" binds to its right: 2**3**2 is 2**9.
      const std::optional<long long> r =
          *op == "**" ? unary_power(depth) : binary(level + 1, depth);
      if (!r) return std::nullopt;
      v = apply(*op, *v, *r);
    }
    return v;
  }

  std::optional<long long> unary_power(int depth) {
    if (depth > kDeepest) return std::nullopt;
    return binary(kLevels.size() - 1, depth + 1);
  }

  std::optional<long long> unary(int depth) {
    if (depth > kDeepest) return std::nullopt;
    skip_blanks();
    // "++" and "--" before a name change it; before a number the shell
    // reads two signs.
    if (take("-")) {
      const std::optional<long long> v = unary(depth + 1);
      if (!v || *v == LLONG_MIN) return std::nullopt;
      return -*v;
    }
    if (take("+")) return unary(depth + 1);
    if (take("~")) {
      const std::optional<long long> v = unary(depth + 1);
      return v ? std::optional(~*v) : std::nullopt;
    }
    if (at_ < text_.size() && text_[at_] == '!' && !text_.substr(at_).starts_with("!=")) {
      ++at_;
      const std::optional<long long> v = unary(depth + 1);
      return v ? std::optional<long long>(*v == 0) : std::nullopt;
    }
    if (take("(")) {
      const std::optional<long long> v = binary(0, depth + 1);
      if (!v || !take(")")) return std::nullopt;
      return v;
    }
    return number();
  }

  // A number: "0x" or "0X" before hex digits, "0" before octal ones,
  // "BASE#" before digits of that base, else decimal.
  std::optional<long long> number() {
    skip_blanks();
    const size_t from = at_;
    while (at_ < text_.size() && (is_word_char(text_[at_]) || text_[at_] == '#')) ++at_;
    std::string_view word = text_.substr(from, at_ - from);
    if (word.empty() || !(word[0] >= '0' && word[0] <= '9')) return std::nullopt;
    int base = 10;
    if (const size_t hash = word.find('#'); hash != std::string_view::npos) {
      const std::optional<long long> b = digits(word.substr(0, hash), 10);
      if (!b || *b < 2 || *b > 64) return std::nullopt;
      base = static_cast<int>(*b);
      word.remove_prefix(hash + 1);
    } else if (word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
      base = 16;
      word.remove_prefix(2);
    } else if (word.size() > 1 && word[0] == '0') {
      base = 8;
    }
    return digits(word, base);
  }

  static bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '@';
  }

  static std::optional<long long> digits(std::string_view word, int base) {
    if (word.empty()) return std::nullopt;
    long long v = 0;
    for (char c : word) {
      const int d = digit_value(c, base);
      if (d < 0 || __builtin_mul_overflow(v, static_cast<long long>(base), &v) ||
          __builtin_add_overflow(v, static_cast<long long>(d), &v))
        return std::nullopt;
    }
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
