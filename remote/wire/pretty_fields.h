// Stored records (the session, the chat memo) written as pretty JSON text
// straight from the record: members in the order written, not sorted, in the
// same layout as the pretty text of a value tree (two-space indent, ": "
// after names, no final line break).
//
//   wire::PrettyRecord w;
//   wire::write_pretty_str_field(w, "server", s.server);
//   wire::write_pretty_opt_str_field(w, "device", s.device);   // null when none
//   std::string text = std::move(w).finish();
//
// A map member is a nested object whose entries follow the map's key order
// (byte order); an empty map is "{}".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.h"

namespace remote::wire {

class PrettyRecord {
 public:
  // Writes one member; the value is laid out one level below the record.
  void put(std::string_view name, const json::Value& value);
  // The record's text; "{}" when no member was written.
  std::string finish() &&;

 private:
  std::string out_ = "{";
  bool has_member_ = false;
};

void write_pretty_str_field(PrettyRecord& w, std::string_view name, std::string_view value);
void write_pretty_opt_str_field(PrettyRecord& w, std::string_view name,
                                const std::optional<std::string>& value);
void write_pretty_bool_field(PrettyRecord& w, std::string_view name, bool value);
void write_pretty_u32_field(PrettyRecord& w, std::string_view name, uint32_t value);
void write_pretty_u64_field(PrettyRecord& w, std::string_view name, uint64_t value);
void write_pretty_map_field(PrettyRecord& w, std::string_view name,
                            const std::map<std::string, std::string>& value);
void write_pretty_map_field_b(PrettyRecord& w, std::string_view name,
                              const std::map<std::string, int64_t>& value);
void write_pretty_map_field_c(PrettyRecord& w, std::string_view name,
                              const std::map<std::string, uint64_t>& value);

}  // namespace remote::wire
