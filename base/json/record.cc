/*
 * Fills typed records from parsed values by following tables of fields, and words the errors when
 * a value does not fit. An object is matched to fields by name and an array by position, and both
 * ways hand the field's own read function an untyped pointer to the record. Tagged values first
 * resolve their tag to an index, have the caller's make() supply the record for it, and then use
 * the same two readers. The first error ends the read, and fields filled before it are not undone
 * here.
 */
#include "base/json/record.h"

#include <unicode/uchar.h>

#include <bitset>
#include <limits>

#include "base/utf8.h"

namespace remote::json {
namespace {

// Characters a found string shows as "\u{hex}": controls, format and
// separator characters, private-use, surrogate and unassigned code points.
bool unprintable(char32_t c) {
  // The category comes from ICU's tables, so which code points count as unassigned depends on the
  // Unicode data of the ICU in use.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
      return true;
    default:
      return false;
  }
}

std::string quoted_for_message(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // There is no step in the loop head because utf8::next moves `i` past what it decoded; `at`
  // remembers where that began.
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    const char32_t c = utf8::next(s, i);
    // A `continue` in here goes on with the loop, skipping the code after the switch.
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case 0:
        out += "\\0";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      default:
        break;
    }
    if (unprintable(c)) {
      std::string hex;
      // The lowest four bits come out first, so digits are put in at the front: 0x1b gives "b",
      // then "1b".
      for (char32_t v = c; v > 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
      out += "\\u{" + hex + "}";
    } else if (c == utf8::kReplacement && i - at == 1) {
      utf8::append(out, c);  // a byte that is not UTF-8
    } else {
      out.append(s.substr(at, i - at));
    }
  }
  out += '"';
  return out;
}

// `max` itself is accepted. A negative integer is the right type with a wrong value, so it gets
// the "invalid value" wording, while a float gets "invalid type" even when it is whole, as 5.0 is.
Result<uint64_t> read_unsigned(const Value& v, uint64_t max, std::string_view expected) {
  if (v.kind() == Kind::Unsigned) {
    if (v.as_unsigned() <= max) return v.as_unsigned();
    return fail(invalid_value(v, expected));
  }
  if (v.kind() == Kind::Negative) return fail(invalid_value(v, expected));
  return fail(invalid_type(v, expected));
}

}  // namespace

// Names a value as it appears after "invalid type: " and "invalid value: ". Scalars show their
// content, as in integer `-3`; arrays and objects show just their sort, whatever they hold.
std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned:
      return "integer `" + std::to_string(v.as_unsigned()) + "`";
    case Kind::Negative:
      return "integer `" + std::to_string(v.as_negative()) + "`";
    case Kind::Float:
      return "floating point `" + float_text(v.as_float()) + "`";
    case Kind::String:
      return "string " + quoted_for_message(v.as_string());
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      break;
  }
  return "map";
}

// For a value of the wrong kind, as in: invalid type: boolean `true`, expected a string.
Error invalid_type(const Value& v, std::string_view expected) {
  return Error("invalid type: " + describe(v) + ", expected " + std::string(expected));
}

// For a value of a fitting kind whose content is not accepted, such as a number out of range.
Error invalid_value(const Value& v, std::string_view expected) {
  return Error("invalid value: " + describe(v) + ", expected " + std::string(expected));
}

Error invalid_length(size_t n, std::string_view expected) {
  return Error("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view name) {
  return Error("missing field `" + std::string(name) + "`");
}

Error duplicate_field(std::string_view name) {
  return Error("duplicate field `" + std::string(name) + "`");
}

// Lists the accepted names in the order given: unknown variant `x`, expected one of `a`, `b`.
Error unknown_variant(std::string_view name, std::span<const std::string_view> variants) {
  std::string text = "unknown variant `";
  text += name;
  text += "`, expected one of ";
  for (size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) text += ", ";
    text += '`';
    text += variants[i];
    text += '`';
  }
  return Error(std::move(text));
}

std::string elements_in_sequence(size_t n) {
  return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}

// The wording depends on where the value came from. For three elements where two were taken, Tree
// gives "invalid length 3, expected fewer elements in array", and the other sources "invalid
// length 3, expected 2 elements in sequence".
Error surplus_elements(size_t length, size_t taken, Source source) {
  if (source == Source::Tree) return invalid_length(length, "fewer elements in array");
  return invalid_length(length, elements_in_sequence(taken));
}

// Hands out a copy of the string. Like the other simple readers it has no use for the source.
Result<std::string> Text::read(const Value& v, Source) {
  if (const std::string* s = v.if_string()) return *s;
  return fail(invalid_type(v, "a string"));
}

Result<bool> Flag::read(const Value& v, Source) {
  if (v.is_bool()) return v.as_bool();
  return fail(invalid_type(v, "a boolean"));
}

Result<uint64_t> U64::read(const Value& v, Source) {
  return read_unsigned(v, std::numeric_limits<uint64_t>::max(), "u64");
}

// Same range as U64; only the type named in the error differs.
Result<uint64_t> Usize::read(const Value& v, Source) {
  return read_unsigned(v, std::numeric_limits<uint64_t>::max(), "usize");
}

Result<uint32_t> U32::read(const Value& v, Source) {
  // The cast loses nothing, since read_unsigned has already held the value to the 32-bit maximum.
  return static_cast<uint32_t>(
      ORVO_TRY(read_unsigned(v, std::numeric_limits<uint32_t>::max(), "u32")));
}

Result<int64_t> I64::read(const Value& v, Source) {
  if (v.kind() == Kind::Negative) return v.as_negative();
  if (v.kind() == Kind::Unsigned) {
    // Compared as unsigned before the cast, so 9223372036854775808 is refused and does not turn
    // negative.
    if (v.as_unsigned() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return static_cast<int64_t>(v.as_unsigned());
    }
    return fail(invalid_value(v, "i64"));
  }
  return fail(invalid_type(v, "i64"));
}

Result<int32_t> I32::read(const Value& v, Source s) {
  const Result<int64_t> n = I64::read(v, s);
  // The error from I64 would name the wrong type, so it is dropped and worded again for i32. An
  // integer too large even for I64 is still an "invalid value" here.
  if (!n) return fail(v.is_integer() ? invalid_value(v, "i32") : invalid_type(v, "i32"));
  if (*n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max())
    return fail(invalid_value(v, "i32"));
  return static_cast<int32_t>(*n);
}

Result<double> F64::read(const Value& v, Source) {
  // Integers are accepted too. Beyond 2^53 a double cannot hold them all exactly, so low digits
  // may be rounded.
  if (v.is_number()) return v.as_double();
  return fail(invalid_type(v, "f64"));
}

Result<Value> Any::read(const Value& v, Source) {
  return v;
}

// Makes sure that elements 0 and 1 exist. A longer array passes, so a caller that wants exactly
// two must check the size.
Result<const Array*> pair_elements(const Value& v) {
  const Array* a = v.if_array();
  if (!a) return fail(invalid_type(v, "a tuple of size 2"));
  if (a->size() < 2) return fail(invalid_length(a->size(), "a tuple of size 2"));
  return a;
}

std::string positional_text(const RecordShape& shape) {
  const size_t n = shape.fields.size();
  return std::string(shape.name) + " with " + std::to_string(n) +
         (n == 1 ? " element" : " elements");
}

// Walks the object's members and looks each one up in the shape; names the shape does not know are
// skipped. The shape may have at most 64 fields, since seen[j] on the bitset is not
// bounds-checked.
Result<void> read_fields_into(const Object& o, const RecordShape& shape, void* record, Source s) {
  std::bitset<64> seen;
  for (const Member& m : o) {
    for (size_t j = 0; j < shape.fields.size(); ++j) {
      const Field& f = shape.fields[j];
      if (f.name != m.name) continue;
      // An object built from parsed text holds a single value per name, so a repeat shows through
      // repeated(), which needs a parse with note_repeats. This comes before the read, so a
      // repeated name is reported even if its value is bad too.
      if (seen[j] || o.repeated(m.name)) return fail(duplicate_field(f.name));
      ORVO_TRY(f.read(m.value, record, s));
      seen[j] = true;
      break;
    }
  }
  // Runs after the members, so a bad value is reported ahead of a missing field. Missing fields
  // that are not Required leave the record as it was.
  for (size_t j = 0; j < shape.fields.size(); ++j) {
    const Field& f = shape.fields[j];
    if (!seen[j] && f.presence == Presence::Required) return fail(missing_field(f.name));
  }
  return {};
}

// Element j belongs to field j. Missing elements are treated more strictly than missing names: a
// field must be Defaulted to be left out, and not being Required is not enough.
Result<void> read_positional_into(std::span<const Value> elements, const RecordShape& shape,
                                  void* record, Source s) {
  for (size_t j = 0; j < shape.fields.size(); ++j) {
    const Field& f = shape.fields[j];
    if (j < elements.size()) {
      ORVO_TRY(f.read(elements[j], record, s));
    } else if (f.presence != Presence::Defaulted) {
      return fail(invalid_length(elements.size(), positional_text(shape)));
    }
  }
  // Checked last, so a bad element among the known fields is reported before the surplus.
  if (elements.size() > shape.fields.size()) {
    return fail(surplus_elements(elements.size(), shape.fields.size(), s));
  }
  return {};
}

Result<void> read_record_into(const Value& v, const RecordShape& shape, void* record, Source s) {
  if (const Object* o = v.if_object()) return read_fields_into(*o, shape, record, s);
  // An array counts only if the shape allows positions; otherwise it ends in the type error below,
  // like a number or a string.
  if (const Array* a = v.if_array(); a && shape.positional) {
    return read_positional_into(*a, shape, record, s);
  }
  return fail(invalid_type(v, shape.name));
}

// Accepts a variant without content as a bare string "a", or as an object with one member,
// {"a":null} or {"a":{}}. Returns the index into `names`.
Result<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names) {
  const auto by_name = [&](std::string_view name) -> Result<size_t> {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return fail(unknown_variant(name, names));
  };
  if (const std::string* s = v.if_string()) return by_name(*s);
  const Object* o = v.if_object();
  if (!o) return fail(invalid_type(v, "string or map"));
  if (o->size() != 1) return fail(invalid_value(v, "map with a single key"));
  const Member& only = *o->begin();
  // The name is resolved before the content is looked at, so an unknown name is what gets reported
  // when both are wrong.
  const size_t index = ORVO_TRY(by_name(only.name));
  const Object* inner = only.value.if_object();
  // Null and the empty object stand for no content; an empty array does not.
  if (!only.value.is_null() && !(inner && inner->empty())) {
    return fail(invalid_type(only.value, "unit"));
  }
  return index;
}

// Turns a tag into an index, from a name or, where the shape allows index_tags, from a number.
Result<size_t> variant_index(const Value& tag, const TaggedShape& shape) {
  if (const std::string* s = tag.if_string()) {
    for (size_t i = 0; i < shape.names.size(); ++i) {
      if (shape.names[i] == *s) return i;
    }
    return fail(unknown_variant(*s, shape.names));
  }
  if (shape.index_tags && tag.kind() == Kind::Unsigned) {
    // The comparison comes before the cast, on the full 64-bit value. With three names, 0 to 2
    // pass and 3 fails with "variant index 0 <= i < 3".
    if (tag.as_unsigned() < shape.names.size()) return static_cast<size_t>(tag.as_unsigned());
    return fail(invalid_value(tag, "variant index 0 <= i < " + std::to_string(shape.names.size())));
  }
  return fail(invalid_type(tag, "variant identifier"));
}

// Returns the index of the variant it read. That index is used for both shape.names and
// shape.variants, so the two must be in the same order. make() runs once the tag is known but
// before the fields are read, so after a failure it may already have changed `out`.
Result<size_t> read_tagged_into(const Value& v, const TaggedShape& shape,
                                void* (*make)(size_t index, void* out), void* out) {
  if (const Object* o = v.if_object()) {
    const Value* tag = o->find(shape.tag);
    if (!tag) return fail(missing_field(shape.tag));
    const size_t index = ORVO_TRY(variant_index(*tag, shape));
    // The tag is no field of any variant, so the variant's reader skips it.
    ORVO_TRY(read_fields_into(*o, shape.variants[index], make(index, out), Source::Buffered));
    return index;
  }
  if (const Array* a = v.if_array()) {
    if (a->empty()) return fail(missing_field(shape.tag));
    // In an array the first element is the tag and the rest are the fields. The variant's own
    // `positional` flag is not consulted here.
    const size_t index = ORVO_TRY(variant_index(a->front(), shape));
    // Leaves out the tag, so lengths in errors do not count it: a tag and two elements for a
    // variant with one field report length 2.
    ORVO_TRY(read_positional_into(std::span(*a).subspan(1), shape.variants[index], make(index, out),
                                  Source::Buffered));
    return index;
  }
  return fail(invalid_type(v, shape.display));
}

}  // namespace remote::json
