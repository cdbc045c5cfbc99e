#include "remote/shell/arithmetic.h"

#include <array>
#include <cctype>
#include <climits>

namespace remote::danger {

namespace {

// The binary operators, loosest first: each level holds operators of one
// precedence, left-associative but "**", which binds to its right.
constexpr std::array<std::array<std::string_view, 4>, 11> kLevels = {{
    {"||"},
    {"&&"},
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

// Whole numbers are 64 bits wide and wrap as the shell's do: past the
// largest value comes the smallest.
long long wrapped(unsigned long long v) {
  return static_cast<long long>(v);
}

std::optional<long long> apply(std::string_view op, long long a, long long b) {
  const auto ua = static_cast<unsigned long long>(a);
  const auto ub = static_cast<unsigned long long>(b);
  if (op == "+") return wrapped(ua + ub);
  if (op == "-") return wrapped(ua - ub);
  if (op == "*") return wrapped(ua * ub);
  if (op == "/" || op == "%") {
    if (b == 0) return std::nullopt;
    // The one quotient past 64 bits wraps to itself.
    if (a == LLONG_MIN && b == -1) return op == "/" ? LLONG_MIN : 0;
    return op == "/" ? a / b : a % b;
  }
  if (op == "**") {
    if (b < 0) return std::nullopt;
    unsigned long long out = 1;
    for (unsigned long long base = ua, e = ub; e != 0; e >>= 1, base *= base)
      if (e & 1) out *= base;
    return wrapped(out);
  }
  if (op == "<<" || op == ">>") {
    if (b < 0 || b > 63) return std::nullopt;
    if (op == ">>") return a >> b;
    return wrapped(ua << b);
  }
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  if (op == ">=") return a >= b;
  if (op == "==") return a == b;
  if (op == "!=") return a != b;
  if (op == "&&") return a != 0 && b != 0;
  if (op == "||") return a != 0 || b != 0;
  if (op == "&") return a & b;
  if (op == "^") return a ^ b;
  return a | b;
}

class Arithmetic {
 public:
  explicit Arithmetic(std::string_view text) : text_(text) {}

  std::optional<long long> value() {
    std::optional<long long> v = conditional(0);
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

  // "C ? A : B", binding to its right; the branch not taken is read but
  // not worked out, as "&&" and "||" read their right side when the left
  // already tells.
  std::optional<long long> conditional(int depth) {
    if (depth > kDeepest) return std::nullopt;
    const std::optional<long long> c = binary(0, depth);
    if (!c || !take("?")) return c;
    const std::optional<long long> taken = branch(*c != 0, depth);
    if (!taken || !take(":")) return std::nullopt;
    const std::optional<long long> other = branch(*c == 0, depth);
    if (!other) return std::nullopt;
    return *c != 0 ? taken : other;
  }

  std::optional<long long> branch(bool worked_out, int depth) {
    if (!worked_out) ++unworked_;
    const std::optional<long long> v = conditional(depth + 1);
    if (!worked_out) --unworked_;
    return v;
  }

  std::optional<long long> binary(size_t level, int depth) {
    if (level == kLevels.size()) return unary(depth);
    std::optional<long long> v = binary(level + 1, depth);
    while (v) {
      const std::optional<std::string_view> op = level_operator(level);
      if (!op) break;
      at_ += op->size();
      const bool told = (*op == "&&" && *v == 0) || (*op == "||" && *v != 0);
      if (told) ++unworked_;
      // "**" binds to its right: 2**3**2 is 2**9.
      const std::optional<long long> r =
          *op == "**" ? unary_power(depth) : binary(level + 1, depth);
      if (told) --unworked_;
      if (!r) return std::nullopt;
      v = apply(*op, *v, *r);
      // A division by zero the shell never works out is no fault.
      if (!v && unworked_ > 0) v = 0;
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
      return v ? std::optional(wrapped(0ULL - static_cast<unsigned long long>(*v))) : std::nullopt;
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
      const std::optional<long long> v = conditional(depth + 1);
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

  // A number past 64 bits wraps as a sum does.
  static std::optional<long long> digits(std::string_view word, int base) {
    if (word.empty()) return std::nullopt;
    unsigned long long v = 0;
    for (char c : word) {
      const int d = digit_value(c, base);
      if (d < 0) return std::nullopt;
      v = v * static_cast<unsigned long long>(base) + static_cast<unsigned long long>(d);
    }
    return wrapped(v);
  }

  std::string_view text_;
  size_t at_ = 0;
  int unworked_ = 0;  // how many branches around the reading place are not worked out
};

}  // namespace

std::optional<long long> arithmetic_value(std::string_view text) {
  return Arithmetic(text).value();
}

std::optional<std::pair<std::string, std::string>> arithmetic_assignment(std::string_view text) {
  const size_t from = text.find_first_not_of(" \t\n");
  if (from == std::string_view::npos || (text[from] >= '0' && text[from] <= '9'))
    return std::nullopt;
  size_t after = from;
  while (after < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_'))
    ++after;
  if (after == from) return std::nullopt;
  const std::string name(text.substr(from, after - from));
  const size_t op_from = text.find_first_not_of(" \t\n", after);
  if (op_from == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(op_from);
  for (std::string_view op : {"<<", ">>", "*", "/", "%", "+", "-", "&", "^", "|", ""}) {
    if (!rest.starts_with(op) || rest.substr(op.size()).size() < 1 || rest[op.size()] != '=')
      continue;
    const std::string_view value = rest.substr(op.size() + 1);
    // "x==1" compares.
    if (op.empty() && value.starts_with('=')) return std::nullopt;
    if (op.empty()) return std::pair{name, std::string(value)};
    return std::pair{name, name + std::string(op) + "(" + std::string(value) + ")"};
  }
  return std::nullopt;
}

}  // namespace remote::danger
