// JSON values, their text forms and a strict parser.
//
//   json::Object o;
//   o.put("name", "x");                      // members stay sorted by name (byte order);
//   o.put("count", 3);                       // putting a name again replaces its value
//   json::Value v = std::move(o);
//   std::string body = json::to_pretty_text(v);   // two-space indent, no final line break
//   std::string line = json::to_compact_text(v);
//   Result<json::Value> r = json::parse(text);     // RFC 8259; errors end in "at line L column C"
//   if (const json::Value* n = r->find("name"); n && n->is_string()) ...
//
// Numbers keep one of three kinds: Unsigned (0 to 2^64-1), Negative (a signed
// integer below zero) and Float. An integer from a signed source is stored as
// Unsigned when it is zero or more. Parsed text without fraction or exponent
// that fits in 64 bits is an integer; everything else, "-0" included, is Float.
// Typed records are read from values with the member tables of
// "base/json/record.h".
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace remote::json {

enum class Kind : unsigned char { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

class Value;
struct Member;
using Array = std::vector<Value>;

// An object: members sorted by the bytes of their names (unsigned, a prefix
// before the longer name), one value per name.
class Object {
 public:
  // Defined out of line: Member is still incomplete here, and some compilers
  // instantiate the member vector's special functions at the class.
  Object();
  ~Object();
  Object(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(const Object&);
  Object& operator=(Object&&) noexcept;
  // Builds an object from members in any order; of a name given twice the
  // later value stays. With note_repeats the repeated names are remembered.
  static Object from_members(std::vector<Member> members, bool note_repeats = false);

  // Puts a member; a name already present has its value replaced.
  Value& put(std::string name, Value value);
  const Value* find(std::string_view name) const;
  Value* find(std::string_view name);
  bool erase(std::string_view name);

  size_t size() const;
  bool empty() const;
  std::vector<Member>::const_iterator begin() const;
  std::vector<Member>::const_iterator end() const;

  // True when the parsed text named this member more than once (only noted
  // when parsing was asked to).
  bool repeated(std::string_view name) const;

  friend bool operator==(const Object& a, const Object& b);

 private:
  std::vector<Member> members_;
  std::vector<std::string> repeated_;
};

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T n) : v_(integer(n)) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}
  // None becomes null.
  template <class T>
  Value(const std::optional<T>& o) : Value(o ? Value(*o) : Value()) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }
  // Unsigned or Negative.
  bool is_integer() const { return kind() == Kind::Unsigned || kind() == Kind::Negative; }
  bool is_number() const { return is_integer() || kind() == Kind::Float; }

  // The accessors below require the matching kind.
  bool as_bool() const { return std::get<bool>(v_); }
  uint64_t as_unsigned() const { return std::get<uint64_t>(v_); }
  int64_t as_negative() const { return std::get<int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  // Any number as a double.
  double as_double() const;
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // Pointers to the contents when the kind matches, else null.
  const std::string* if_string() const { return std::get_if<std::string>(&v_); }
  const Array* if_array() const { return std::get_if<Array>(&v_); }
  const Object* if_object() const { return std::get_if<Object>(&v_); }

  // A member of an object; null for a missing name or a value that is no object.
  const Value* find(std::string_view name) const;

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  using Storage =
      std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object>;
  template <class T>
  static Storage integer(T n) {
    if constexpr (std::is_signed_v<T>) {
      if (n < 0) return Storage(std::in_place_type<int64_t>, n);
    }
    return Storage(std::in_place_type<uint64_t>, static_cast<uint64_t>(n));
  }
  Storage v_;
};

struct Member {
  std::string name;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline size_t Object::size() const {
  return members_.size();
}
inline bool Object::empty() const {
  return members_.empty();
}

// An array of the elements of a range, each converted to a Value; nested
// ranges (lists of lists of texts) become nested arrays.
template <std::ranges::input_range R>
Array array_of(const R& range) {
  Array out;
  if constexpr (std::ranges::sized_range<R>) out.reserve(std::ranges::size(range));
  for (const auto& e : range) {
    using E = std::remove_cvref_t<decltype(e)>;
    if constexpr (std::ranges::input_range<E> && !std::convertible_to<E, std::string_view>) {
      out.emplace_back(array_of(e));
    } else {
      out.emplace_back(e);
    }
  }
  return out;
}

// An array of convert(e) for each element e of a range.
template <std::ranges::input_range R, class F>
Array array_of(const R& range, F convert) {
  Array out;
  if constexpr (std::ranges::sized_range<R>) out.reserve(std::ranges::size(range));
  for (const auto& e : range) out.emplace_back(convert(e));
  return out;
}

struct ParseOptions {
  // Remember the member names an object repeats (the later value still wins);
  // see Object::repeated.
  bool note_repeats = false;
  // Read an escaped half of a UTF-16 pair that stands alone ("\ud800" not
  // followed by an escaped trailing half, or a trailing half "\udc00" with
  // no leading one) as U+FFFD instead of failing; what follows a lone
  // leading half is read on its own. For texts whose writer escapes the
  // UTF-16 of a script's strings as it finds it, such as a browser's replies.
  bool lone_surrogates_replaced = false;
};

// Parses one JSON text (RFC 8259): UTF-8, nesting at most 127 arrays and
// objects deep, only white space after the value. A failure's message is the
// reason followed by " at line {L} column {C}" (1-based; the column counts
// bytes).
Result<Value> parse(std::string_view text, ParseOptions options = {});

// Text forms. Strings escape '"', '\\' and characters below 0x20 ("\n" and
// the like, else "\u00XX"); everything else, '/' and non-ASCII included, is
// written as it is, invalid UTF-8 replaced by U+FFFD. A float that is not
// finite is written as null.
std::string to_pretty_text(const Value& v);
std::string to_compact_text(const Value& v);
// The compact form with every character that display cleaning escapes (DEL,
// the C1 controls, direction marks, invisible characters) also written as
// \uXXXX: the same value when read back, and nothing in it that a terminal
// acts on. For JSON written where a person may watch it.
std::string to_compact_shown_text(const Value& v);
// Appends s as a quoted, escaped JSON string.
void append_quoted(std::string& out, std::string_view s);
// The text of a float: the shortest digits that read back to the same double;
// ".0" after a whole number ("5.0", "30.0"); exponent form ("1e20", "1.5e-7")
// from 1e16 up, where whole numbers stop being exact, and below 1e-5.
// Not-finite values give "NaN", "inf" or "-inf".
std::string float_text(double d);

}  // namespace remote::json
