// Reading typed records from JSON values through member tables.
//
//   struct Rule { std::vector<std::string> tokens; bool prefix = false; };
//   constexpr json::Field kRuleFields[] = {
//       json::field<&Rule::tokens, json::List<json::Text>>("tokens"),
//       json::field<&Rule::prefix, json::Flag>("prefix"),
//   };
//   constexpr json::RecordShape kRule{"struct Rule", kRuleFields};
//   Result<Rule> r = json::read_record<Rule>(value, kRule);
//
// A record is read from an object (names matched exactly, undeclared names
// skipped, values converted in the object's name order, then the first absent
// required field in declaration order reported) or from an array of its fields
// in declaration order. The first failure ends the read with one line in the
// reader's words: "missing field `path`", "invalid type: floating point `5.0`,
// expected u64", "invalid length 1, expected struct Rule with 2 elements",
// "unknown variant `x`, expected one of `a`, `b`", and "duplicate field `x`"
// for a name the text repeated (noted only when parsed with note_repeats).
// An absent Optional field is none and an absent Defaulted field keeps the
// value the record was built with; null is none only for an Opt<> kind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"

namespace remote::json {

// Where a value comes from: straight from a parsed tree, or from the members a
// tagged record set aside before reading its variant. Only the text for
// surplus array elements differs ("fewer elements in array" against
// "{n} elements in sequence").
enum class Source { Tree, Buffered };

// The found-value part of the messages: "null", "boolean `true`",
// "integer `-1`", "floating point `5.0`", "string \"a\\tb\"", "sequence", "map".
std::string describe(const Value& v);
Error invalid_type(const Value& v, std::string_view expected);
Error invalid_value(const Value& v, std::string_view expected);
Error invalid_length(size_t n, std::string_view expected);
Error missing_field(std::string_view name);
Error duplicate_field(std::string_view name);
// "unknown variant `{name}`, expected one of `a`, `b`, ..."
Error unknown_variant(std::string_view name, std::span<const std::string_view> variants);
// "{n} elements in sequence", "1 element in sequence".
std::string elements_in_sequence(size_t n);
// The error for array elements left after the last one taken.
Error surplus_elements(size_t length, size_t taken, Source source);

// Member kinds. A kind has `type` and `static Result<type> read(const Value&, Source)`.
struct Text {
  using type = std::string;
  static Result<type> read(const Value& v, Source s);
};
struct Flag {
  using type = bool;
  static Result<type> read(const Value& v, Source s);
};
struct U64 {
  using type = uint64_t;
  static Result<type> read(const Value& v, Source s);
};
// The integers of U64, named "usize" in messages.
struct Usize {
  using type = uint64_t;
  static Result<type> read(const Value& v, Source s);
};
struct I64 {
  using type = int64_t;
  static Result<type> read(const Value& v, Source s);
};
struct U32 {
  using type = uint32_t;
  static Result<type> read(const Value& v, Source s);
};
struct I32 {
  using type = int32_t;
  static Result<type> read(const Value& v, Source s);
};
// Any number; integers converted to the nearest double.
struct F64 {
  using type = double;
  static Result<type> read(const Value& v, Source s);
};
// Any value, kept whole.
struct Any {
  using type = Value;
  static Result<type> read(const Value& v, Source s);
};

// Null gives none, anything else is read as K.
template <class K>
struct Opt {
  using type = std::optional<typename K::type>;
  static Result<type> read(const Value& v, Source s) {
    if (v.is_null()) return type();
    return type(ORVO_TRY(K::read(v, s)));
  }
};

// An array whose elements are all K; the first refused element ends the read.
template <class K>
struct List {
  using type = std::vector<typename K::type>;
  static Result<type> read(const Value& v, Source s) {
    const Array* a = v.if_array();
    if (!a) return std::unexpected(invalid_type(v, "a sequence"));
    type out;
    // The reservation is bounded so that element storage grows in steps of
    // at most 1 MiB.
    constexpr size_t kMostReserved = (size_t{1} << 20) / sizeof(typename K::type);
    out.reserve(a->size() < kMostReserved ? a->size() : kMostReserved);
    for (const Value& e : *a) out.push_back(ORVO_TRY(K::read(e, s)));
    return out;
  }
};

// An array of exactly two values, read as A and B.
Result<const Array*> pair_elements(const Value& v);
template <class A, class B>
struct Pair {
  using type = std::pair<typename A::type, typename B::type>;
  static Result<type> read(const Value& v, Source s) {
    const Array* a = ORVO_TRY(pair_elements(v));
    type out(ORVO_TRY(A::read((*a)[0], s)), ORVO_TRY(B::read((*a)[1], s)));
    if (a->size() > 2) return std::unexpected(surplus_elements(a->size(), 2, s));
    return out;
  }
};

enum class Presence : unsigned char {
  Required,   // absent: "missing field `{name}`"
  Optional,   // absent from an object: none; an array must still hold it
  Defaulted,  // absent from an object or from the end of an array: the default
};

// One declared field: its wire name, presence and the conversion that stores
// the value into the record.
struct Field {
  std::string_view name;
  Presence presence;
  Result<void> (*read)(const Value& v, void* record, Source s);
};

namespace detail {
template <class M>
struct member_of;
template <class C, class T>
struct member_of<T C::*> {
  using record = C;
  using type = T;
};
template <auto P, class K>
Result<void> read_member(const Value& v, void* record, Source s) {
  using M = member_of<decltype(P)>;
  static_assert(std::is_same_v<typename M::type, typename K::type>,
                "the field's kind does not give the member's type");
  static_cast<typename M::record*>(record)->*P = ORVO_TRY(K::read(v, s));
  return {};
}
}  // namespace detail

// The table entry for the data member P read by kind K.
template <auto P, class K>
constexpr Field field(std::string_view name, Presence presence = Presence::Required) {
  return Field{name, presence, &detail::read_member<P, K>};
}

// A record: the name used in messages ("struct Rule", "struct variant
// Op::Read") and its fields in declaration order.
struct RecordShape {
  std::string_view name;
  std::span<const Field> fields;
  bool positional = true;  // also accepted as an array of its fields
};

// "struct Rule with 2 elements".
std::string positional_text(const RecordShape& shape);

// The untyped readers; `record` points at a default-built record of the shape.
Result<void> read_record_into(const Value& v, const RecordShape& shape, void* record, Source s);
Result<void> read_fields_into(const Object& o, const RecordShape& shape, void* record, Source s);
Result<void> read_positional_into(std::span<const Value> elements, const RecordShape& shape,
                                  void* record, Source s);

template <class R>
Result<R> read_record(const Value& v, const RecordShape& shape, Source s = Source::Tree) {
  R r{};
  ORVO_TRY(read_record_into(v, shape, &r, s));
  return r;
}

// A record as a member kind: R read by the shape S.
template <class R, const RecordShape& S>
struct Rec {
  using type = R;
  static Result<type> read(const Value& v, Source s) { return read_record<R>(v, S, s); }
};

// A fieldless enum read from a string naming the variant, or from an object
// with one member whose name names it and whose value is null or {}.
// Gives the variant's position in names.
Result<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names);

// A tagged union of records whose tag stands among the members of an object
// ({"do": "files", "from": ...}) or first in an array (["files", ...]).
struct TaggedShape {
  std::string_view tag;                     // "do"
  std::string_view display;                 // "internally tagged enum SnapAct"
  std::span<const std::string_view> names;  // the variant names in order
  std::span<const RecordShape> variants;    // one shape per variant
  bool index_tags = true;                   // a non-negative integer selects by position
};

// The variant a tag value selects.
Result<size_t> variant_index(const Value& tag, const TaggedShape& shape);

namespace detail {
template <class V, size_t... I>
V make_alternative(size_t index, std::index_sequence<I...>) {
  using Make = V (*)();
  static constexpr Make kMake[] = {+[]() -> V { return V(std::in_place_index<I>); }...};
  return kMake[index]();
}
}  // namespace detail

// A default-built alternative `index` of the variant V, and a pointer to the
// alternative a variant holds.
template <class V>
V make_alternative(size_t index) {
  return detail::make_alternative<V>(index, std::make_index_sequence<std::variant_size_v<V>>());
}
inline void* alternative_pointer(auto& variant) {
  return std::visit([](auto& a) -> void* { return &a; }, variant);
}

// Reads V (a std::variant whose alternatives follow shape.variants) from an
// object or an array; values of other kinds fail with shape.display.
Result<size_t> read_tagged_into(const Value& v, const TaggedShape& shape,
                                void* (*make)(size_t index, void* out), void* out);
template <class V>
Result<V> read_tagged(const Value& v, const TaggedShape& shape) {
  V out;
  const auto make = +[](size_t index, void* target) -> void* {
    V& var = *static_cast<V*>(target);
    var = make_alternative<V>(index);
    return alternative_pointer(var);
  };
  ORVO_TRY(read_tagged_into(v, shape, make, &out));
  return out;
}

}  // namespace remote::json
