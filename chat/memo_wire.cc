/*
 * Converts the chat memo between its record and JSON text. Reading parses the text to a tree, and
 * read_memo then takes either an object or an array, sending each value through read_field to its
 * member. Writing goes the other way, one field after another. Both directions and the name lookup
 * share kNames, whose positions double as MemoField values. An error at any depth returns at once
 * through ORVO_TRY, so a caller never receives a partly filled record.
 */
#include "chat/memo_wire.h"

#include <utility>

#include "base/json/record.h"
#include "remote/wire/pretty_fields.h"

namespace orvo::wire {
namespace json = remote::json;

namespace {

// Kind supplies both the stored type and the reader, so one body serves texts, signed and unsigned
// integers. The first value that Kind refuses fails the whole map. emplace does not overwrite, so
// should the object yield a name twice, the first value stands.
template <class Kind>
Result<std::map<std::string, typename Kind::type>> read_map(const json::Value& v) {
  const json::Object* o = v.if_object();
  if (!o) return fail(json::invalid_type(v, "a map"));
  std::map<std::string, typename Kind::type> out;
  for (const json::Member& m : *o) {
    out.emplace(m.name, ORVO_TRY(Kind::read(m.value, json::Source::Tree)));
  }
  return out;
}

// Stores one member's value into the record.
Result<void> read_field(MemoField field, const json::Value& v, chat::MemoRecord& r) {
  using OptText = json::Opt<json::Text>;
  switch (field) {
    case MemoField::Server:
      // Read without the Opt wrapper, so a null server is an error, whereas null for project,
      // namespace or model means absent.
      r.server = ORVO_TRY(json::Text::read(v, json::Source::Tree));
      break;
    case MemoField::Project:
      r.project = ORVO_TRY(OptText::read(v, json::Source::Tree));
      break;
    case MemoField::Namespace:
      r.namespace_name = ORVO_TRY(OptText::read(v, json::Source::Tree));
      break;
    case MemoField::Model:
      r.model = ORVO_TRY(OptText::read(v, json::Source::Tree));
      break;
    case MemoField::Conv:
      r.conv = ORVO_TRY(read_i64_map(v));
      break;
    case MemoField::Folders:
      r.folders = ORVO_TRY(read_text_map(v));
      break;
    case MemoField::FoldersAt:
      r.folders_at = ORVO_TRY(read_u64_map(v));
      break;
    case MemoField::External:
      r.external = ORVO_TRY(read_u64_map(v));
      break;
    case MemoField::Unknown:
      break;
  }
  return {};
}

// The order must match MemoField, because indexes are cast straight to it: index 6 is "folders_at"
// and MemoField::FoldersAt. A new member needs its place in the enum before Unknown, the same
// place here, and a case in read_field.
constexpr std::string_view kNames[] = {"server", "project", "namespace",  "model",
                                       "conv",   "folders", "folders_at", "external"};
// Also the numeric value of MemoField::Unknown, so no valid index turns into Unknown.
constexpr size_t kFieldCount = std::size(kNames);

}  // namespace

MemoField memo_field_from_str(std::string_view name) {
  for (size_t i = 0; i < kFieldCount; ++i) {
    if (kNames[i] == name) return static_cast<MemoField>(i);
  }
  return MemoField::Unknown;
}

Result<std::map<std::string, std::string>> read_text_map(const json::Value& v) {
  return read_map<json::Text>(v);
}
Result<std::map<std::string, int64_t>> read_i64_map(const json::Value& v) {
  return read_map<json::I64>(v);
}
Result<std::map<std::string, uint64_t>> read_u64_map(const json::Value& v) {
  return read_map<json::U64>(v);
}

Result<chat::MemoRecord> read_memo(const json::Value& v) {
  chat::MemoRecord r;
  if (const json::Object* o = v.if_object()) {
    bool has_server = false;
    for (const json::Member& m : *o) {
      const MemoField field = memo_field_from_str(m.name);
      // Skipped before the repeat check, so an unknown member may occur twice without failing the
      // read.
      if (field == MemoField::Unknown) continue;
      // Depends on the tree having been parsed with note_repeats, as memo_from_text does.
      if (o->repeated(m.name)) return fail(json::duplicate_field(m.name));
      ORVO_TRY(read_field(field, m.value, r));
      // Presence is what counts: an empty text satisfies this, and the array form needs no such
      // flag because its length guarantees a server.
      has_server = has_server || field == MemoField::Server;
    }
    if (!has_server) return fail(json::missing_field("server"));
    return r;
  }
  if (const json::Array* a = v.if_array()) {
    constexpr std::string_view kShape = "struct Memo with 8 elements";
    // The array form has no defaults: seven values fail with "invalid length 7", and nine take the
    // separate surplus error below.
    if (a->size() < kFieldCount) return fail(json::invalid_length(a->size(), kShape));
    if (a->size() > kFieldCount) {
      return fail(json::surplus_elements(a->size(), kFieldCount, json::Source::Tree));
    }
    // The position alone picks the member, so element 4 is read as conv whatever it holds, and a
    // wrong type there fails the read.
    for (size_t i = 0; i < kFieldCount; ++i) {
      ORVO_TRY(read_field(static_cast<MemoField>(i), (*a)[i], r));
    }
    return r;
  }
  return fail(json::invalid_type(v, "struct Memo"));
}

Result<chat::MemoRecord> memo_from_text(std::string_view text) {
  const json::Value v = ORVO_TRY(json::parse(text, {.note_repeats = true}));
  return read_memo(v);
}

// The calls follow kNames by index, which fixes the order in the file. The map writers differ by
// value type: conv is signed, folders holds texts, folders_at and external are unsigned.
std::string memo_to_text(const chat::MemoRecord& memo) {
  remote::wire::PrettyRecord w;
  remote::wire::write_pretty_str_field(w, kNames[0], memo.server);
  remote::wire::write_pretty_opt_str_field(w, kNames[1], memo.project);
  remote::wire::write_pretty_opt_str_field(w, kNames[2], memo.namespace_name);
  remote::wire::write_pretty_opt_str_field(w, kNames[3], memo.model);
  remote::wire::write_pretty_map_field_b(w, kNames[4], memo.conv);
  remote::wire::write_pretty_map_field(w, kNames[5], memo.folders);
  remote::wire::write_pretty_map_field_c(w, kNames[6], memo.folders_at);
  remote::wire::write_pretty_map_field_c(w, kNames[7], memo.external);
  // finish is called on an rvalue, so w is spent here and must not be written to again.
  return std::move(w).finish();
}

}  // namespace orvo::wire
