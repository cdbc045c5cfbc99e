// The strict JSON parser. Nesting is limited so that a hostile text cannot
// exhaust the stack: the 128th array or object opened inside one another fails.

#include <charconv>
#include <cmath>
#include <optional>

#include "base/json/json.h"
#include "base/utf8.h"

namespace remote::json {
namespace {

// A level is taken before the test for zero, so 127 containers can be open at once and the 128th
// is refused.
constexpr int kDepthLimit = 128;

// A recursive-descent parser with one cursor, at_. value() looks at the next byte and picks a
// reader, which consumes its own text and leaves at_ just behind it. On failure at_ stays where
// the problem was found, because error() derives the position from it; moving at_ before failing
// changes the reported column. The first error ends the parse, so nothing is restored after one.
class Parser {
 public:
  Parser(std::string_view text, ParseOptions options) : s_(text), options_(options) {}

  Result<Value> parse_document() {
    Value v = ORVO_TRY(value());
    skip_space();
    // Space after the value is fine, anything else is not: "1 2" fails at column 3.
    if (at_ < s_.size()) return error("trailing characters");
    return v;
  }

 private:
  // Finds line and column by rescanning the text up to at_, a cost paid only on failure. Columns
  // count bytes, not characters. With a line starting at offset 2 and at_ at 12, the column is 12
  // - 2 + 1 = 11.
  std::unexpected<Error> error(std::string_view what) const {
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < at_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return fail(std::string(what) + " at line " + std::to_string(line) + " column " +
                std::to_string(at_ - line_start + 1));
  }

  bool done() const { return at_ >= s_.size(); }
  // Does not check the end of the text, so done() must be known to be false.
  char peek() const { return s_[at_]; }

  void skip_space() {
    while (!done()) {
      const char c = peek();
      // The four space characters JSON allows; a form feed or a no-break space is an error.
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++at_;
    }
  }

  Result<Value> value() {
    skip_space();
    if (done()) return error("EOF while parsing a value");
    // Nothing is consumed here: the chosen reader expects at_ on the first byte of its value.
    switch (peek()) {
      case '{':
        return object();
      case '[':
        return array();
      case '"':
        return Value(ORVO_TRY(string()));
      case 't':
        ORVO_TRY(word("true"));
        return Value(true);
      case 'f':
        ORVO_TRY(word("false"));
        return Value(false);
      case 'n':
        ORVO_TRY(word("null"));
        return Value();
      default:
        break;
    }
    if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
    return error("expected value");
  }

  // Matches byte by byte, so the error names the first byte that differs: column 4 for "trux".
  // What follows the word is left to the caller, so "truex" reads as true and then fails on the
  // "x".
  Result<void> word(std::string_view w) {
    for (char c : w) {
      if (done()) return error("EOF while parsing a value");
      if (peek() != c) return error("expected ident");
      ++at_;
    }
    return {};
  }

  // The elements of an array or the members of an object, after the opening
  // bracket: each() reads one, separated by commas, up to the closing bracket.
  template <class Each>
  Result<void> sequence(char close, std::string_view eof, std::string_view expected, Each each) {
    // Tested before the bracket is consumed, so the error points at the bracket that went too
    // deep.
    if (--depth_left_ == 0) return error("recursion limit exceeded");
    ++at_;  // the opening bracket
    skip_space();
    if (done() || peek() != close) {
      while (true) {
        // at_ stands on a non-space byte or at the end of the text, because space was skipped
        // before the loop and after the comma. The object's reader relies on this when it tests
        // for a quote.
        ORVO_TRY(each());
        skip_space();
        if (done()) return error(eof);
        if (peek() == close) break;
        if (peek() != ',') return error(expected);
        ++at_;
        skip_space();
        // Caught here, as each() would otherwise report the closing bracket as a bad value or a
        // bad key.
        if (!done() && peek() == close) return error("trailing comma");
      }
    }
    ++at_;
    // The level is given back once the container is closed, so siblings do not add up.
    ++depth_left_;
    return {};
  }

  Result<Value> array() {
    Array items;
    ORVO_TRY(
        sequence(']', "EOF while parsing a list", "expected `,` or `]`", [&]() -> Result<void> {
          items.push_back(ORVO_TRY(value()));
          return {};
        }));
    return Value(std::move(items));
  }

  Result<Value> object() {
    // Members are gathered in text order, repeats included; from_members turns them into an object
    // and deals with repeated names.
    std::vector<Member> members;
    ORVO_TRY(
        sequence('}', "EOF while parsing an object", "expected `,` or `}`", [&]() -> Result<void> {
          // Reached when the text ends right after the opening brace or after a comma.
          if (done()) return error("EOF while parsing an object");
          if (peek() != '"') return error("key must be a string");
          std::string name = ORVO_TRY(string());
          skip_space();
          if (done()) return error("EOF while parsing an object");
          if (peek() != ':') return error("expected `:`");
          ++at_;
          members.push_back(Member{std::move(name), ORVO_TRY(value())});
          return {};
        }));
    return Value(Object::from_members(std::move(members), options_.note_repeats));
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  Result<unsigned> hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      if (done()) return error("EOF while parsing a string");
      const int d = hex_digit(peek());
      if (d < 0) return error("invalid escape");
      v = v * 16 + static_cast<unsigned>(d);
      ++at_;
    }
    return v;
  }

  // The trailing half of a pair escaped at `at` ("\udc00" to "\udfff"),
  // when one stands there.
  std::optional<unsigned> trailing_half_at(size_t at) const {
    // Six bytes make a full escape: the backslash, the "u" and four digits. This only looks ahead
    // and leaves at_ alone, so an escape that does not fit can still be read, or refused, in the
    // normal way.
    if (s_.substr(at, 2) != "\\u" || s_.size() - at < 6) return std::nullopt;
    unsigned v = 0;
    for (const char c : s_.substr(at + 2, 4)) {
      const int d = hex_digit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(d);
    }
    if (v < 0xDC00 || v > 0xDFFF) return std::nullopt;
    return v;
  }

  // Each half carries ten bits above its base. For d83d and de00 that is 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600. Both halves must already be in range, since the subtractions are unsigned.
  static char32_t joined(unsigned lead, unsigned trail) {
    return 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
  }

  // After "\u": one code point, a surrogate pair joined.
  Result<char32_t> unicode_escape() {
    const unsigned first = ORVO_TRY(hex4());
    // A trailing half met first has no partner: a proper one is consumed together with its leading
    // half.
    if (first >= 0xDC00 && first <= 0xDFFF) {
      if (options_.lone_surrogates_replaced) return utf8::kReplacement;
      return error("lone trailing surrogate in hex escape");
    }
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (options_.lone_surrogates_replaced) {
      // Whatever follows a lone leading half is read on its own.
      const std::optional<unsigned> second = trailing_half_at(at_);
      if (!second) return utf8::kReplacement;
      at_ += 6;
      return joined(first, *second);
    }
    if (s_.substr(at_, 2) != "\\u") return error("lone leading surrogate in hex escape");
    at_ += 2;
    const unsigned second = ORVO_TRY(hex4());
    if (second < 0xDC00 || second > 0xDFFF) return error("lone leading surrogate in hex escape");
    return joined(first, second);
  }

  Result<std::string> string() {
    ++at_;  // the opening quote
    std::string out;
    while (true) {
      // Plain ASCII is copied a run at a time; the scan stops at a byte that needs a decision.
      const size_t run = at_;
      while (!done()) {
        // Read as unsigned, because a signed char of 0x80 or more is negative and would pass for a
        // control character.
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++at_;
      }
      out.append(s_.substr(run, at_ - run));
      if (done()) return error("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20)
        return error("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        size_t next = at_;
        // U+FFFD may also stand in the text itself, where it takes three bytes. A width of one is
        // what marks a byte that could not be decoded.
        if (utf8::next(s_, next) == utf8::kReplacement && next - at_ == 1) {
          return error("invalid unicode code point");
        }
        out.append(s_.substr(at_, next - at_));
        at_ = next;
        continue;
      }
      ++at_;  // the backslash
      if (done()) return error("EOF while parsing a string");
      const char e = peek();
      // Steps past the escape letter so that unicode_escape() starts at the digits. The default
      // case steps back, to report the letter itself.
      ++at_;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          utf8::append(out, ORVO_TRY(unicode_escape()));
          break;
        default:
          --at_;
          return error("invalid escape");
      }
    }
  }

  size_t digits() {
    const size_t from = at_;
    while (!done() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ - from;
  }

  // First checks the grammar by moving at_ over the parts, then converts the checked text. Numbers
  // without fraction or exponent become integers if they fit 64 bits, and all others go to
  // float_number().
  Result<Value> number() {
    const size_t start = at_;
    const bool negative = peek() == '-';
    if (negative) {
      ++at_;
      if (done()) return error("EOF while parsing a value");
    }
    const size_t int_start = at_;
    if (digits() == 0) return error("invalid number");
    if (s_[int_start] == '0' && at_ - int_start > 1) {
      // Points the error at the digit after the zero, column 2 for "01".
      at_ = int_start + 1;
      return error("invalid number");
    }
    const size_t int_end = at_;
    bool is_float = false;
    if (!done() && peek() == '.') {
      ++at_;
      if (digits() == 0) return error("invalid number");
      is_float = true;
    }
    if (!done() && (peek() == 'e' || peek() == 'E')) {
      ++at_;
      if (!done() && (peek() == '+' || peek() == '-')) ++at_;
      if (digits() == 0) return error("invalid number");
      is_float = true;
    }
    if (!is_float) {
      uint64_t magnitude = 0;
      const auto [end, ec] = std::from_chars(s_.data() + int_start, s_.data() + int_end, magnitude);
      // A magnitude over 2^64 - 1 makes from_chars fail, and the number is then read as a float.
      if (ec == std::errc()) {
        if (!negative) return Value(magnitude);
        // An integer zero has no sign, so "-0" is kept as a float.
        if (magnitude == 0) return Value(-0.0);
        // The bound is 2^63 itself, the size of the smallest int64_t. The subtraction wraps in
        // unsigned arithmetic, so 1 becomes 2^64 - 1 and the cast gives -1. Larger magnitudes fall
        // through to a float.
        if (magnitude <= uint64_t{1} << 63) return Value(static_cast<int64_t>(0 - magnitude));
      }
    }
    return float_number(start);
  }

  Result<Value> float_number(size_t start) {
    const std::string_view text = s_.substr(start, at_ - start);
    double d = 0;
    // The grammar is already checked, so the one failure left is a number out of range. from_chars
    // does not say in which direction, hence decimal_exponent().
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec == std::errc()) return Value(d);
    // Out of range: too small becomes a zero of the same sign, too large fails.
    if (decimal_exponent(text) < 0) return Value(text.front() == '-' ? -0.0 : 0.0);
    return error("number out of range");
  }

  // Roughly where the leading digit of a number stands: positive for a huge
  // magnitude, negative for a tiny one.
  static long long decimal_exponent(std::string_view text) {
    long long exp = 0;
    const size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
      std::string_view x = text.substr(e + 1);
      const bool minus = !x.empty() && x.front() == '-';
      if (!x.empty() && (x.front() == '+' || x.front() == '-')) x.remove_prefix(1);
      for (char c : x) {
        // The cap keeps a very long exponent from overflowing, and is still far outside what a
        // double can hold.
        exp = std::min<long long>(exp * 10 + (c - '0'), 1'000'000'000);
      }
      if (minus) exp = -exp;
    }
    const std::string_view mantissa = text.substr(0, e);
    const size_t dot = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, dot);
    const size_t first = whole.find_first_not_of("-0");
    // With a nonzero whole part, its digits add to the exponent: "1e-400" gives -400 + 1 = -399,
    // so it becomes zero, while "1e400" gives 401 and fails.
    if (first != std::string_view::npos) return exp + static_cast<long long>(whole.size() - first);
    if (dot == std::string_view::npos) return exp;
    const std::string_view frac = mantissa.substr(dot + 1);
    const size_t lead = frac.find_first_not_of('0');
    // Zeros after the point lower the exponent: "0.001" has two before its first other digit and
    // gives -2.
    return exp - static_cast<long long>(lead == std::string_view::npos ? frac.size() : lead);
  }

  std::string_view s_;
  ParseOptions options_;
  size_t at_ = 0;
  // Counts down by one for each open container and is back at its start value once they are all
  // closed.
  int depth_left_ = kDepthLimit;
};

}  // namespace

// A fresh parser per call, so the cursor and the depth start over.
Result<Value> parse(std::string_view text, ParseOptions options) {
  return Parser(text, options).parse_document();
}

}  // namespace remote::json
