// Fuzz target: the parser on any bytes (lone halves of pairs replaced for
// some of them), the text writers on whatever parses
// (their text must parse back to the same value, and the shown form must hold
// no control or invisible character), and the wire readers on the parsed
// values.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json/json.h"
#include "base/utf8.h"
#include "remote/wire/job.h"
#include "remote/wire/release.h"

namespace {

void read_wire(const remote::json::Value& v) {
  (void)remote::wire::job_from_value(v);
  (void)remote::wire::job_id(v);
  (void)remote::wire::action_from_value(v);
  (void)remote::wire::snap_act_from_content(v);
  (void)remote::wire::undo_plan_from_content(v);
  (void)remote::wire::perm_set_from_content(v);
  (void)remote::wire::release_from_value(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool repeats = size % 2 == 1;
  const bool replaced = size % 4 >= 2;
  auto v =
      remote::json::parse(text, {.note_repeats = repeats, .lone_surrogates_replaced = replaced});
  // Replacing lone halves of pairs only reads more: a text read strictly
  // reads the same.
  if (replaced) {
    auto strict = remote::json::parse(text, {.note_repeats = repeats});
    if (strict && !(v && *v == *strict)) __builtin_trap();
  }
  if (!v) return 0;
  const std::string shown = remote::json::to_compact_shown_text(*v);
  for (const std::string& written :
       {remote::json::to_compact_text(*v), remote::json::to_pretty_text(*v), shown}) {
    auto back = remote::json::parse(written);
    if (!back || !(*back == *v)) __builtin_trap();
  }
  // The shown form holds nothing a terminal acts on.
  if (utf8::has_control_or_hidden(shown)) __builtin_trap();
  read_wire(*v);
  if (const remote::json::Array* jobs = v->if_array()) {
    for (const remote::json::Value& j : *jobs) read_wire(j);
  }
  return 0;
}
