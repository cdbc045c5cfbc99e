/*
 * Checks the release reader by flattening each result, good or failed, into one line of text and
 * comparing that with the expected line. One table holds both the accepted forms and the exact
 * wording of the failures, so a change in the reader's messages shows up here as well.
 */
#include "remote/wire/release.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

namespace remote::wire {
namespace {

// Joins the members with "|", busy_turns ahead of the changes because their number varies. A
// failure returns its message instead, so both outcomes fit one table.
std::string read(std::string_view text) {
  auto r = release_from_value(json::test_support::parsed(text));
  if (!r) return r.error().message();
  std::string out = r->version + "|" + r->file + "|" + std::to_string(r->size) + "|" + r->sha256 +
                    "|" + std::to_string(r->busy_turns);
  for (const Change& c : r->changes) out += "|" + c.kind + ":" + c.text;
  return out;
}

TEST(ReleaseFromValue, Forms) {
  // Unknown members such as "notes" are ignored, and array elements may be dropped only from the
  // defaulted tail: four are enough, three fail. Defaulted covers an absent member, not a null
  // one. With "file" and "sha256" both missing, the error names "file", the earlier in the field
  // table.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version": "1.2.3", "file": "a.zip", "size": 10, "sha256": "ab", "notes": 1})",
       "1.2.3|a.zip|10|ab|0"},
      {R"(["1.2.3", "a.zip", 10, "ab"])", "1.2.3|a.zip|10|ab|0"},
      {R"(["1.2.3", "a.zip", 10, "ab", [["fix", "x"]], 3])", "1.2.3|a.zip|10|ab|3|fix:x"},
      {R"({"version": "1", "file": "f", "size": 0, "sha256": "s", "busy_turns": 2,
           "changes": [{"kind": "fix", "text": "x"}, ["feat", "y"]]})",
       "1|f|0|s|2|fix:x|feat:y"},
      {R"(["1.2.3", "a.zip", 10])", "invalid length 3, expected struct Release with 6 elements"},
      {R"(["1", "f", 1, "s", [], 0, null])", "invalid length 7, expected fewer elements in array"},
      {R"({"version": "1", "file": "f", "size": -1, "sha256": "s"})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"version": "1", "file": "f", "size": "10", "sha256": "s"})",
       "invalid type: string \"10\", expected u64"},
      {R"({"version": "1", "size": 1})", "missing field `file`"},
      {R"({"version": "1", "file": "f", "size": 1, "sha256": "s", "changes": [["fix"]]})",
       "invalid length 1, expected struct Change with 2 elements"},
      {R"({"version": "1", "file": "f", "size": 1, "sha256": "s",
           "changes": [["fix", "x", "y"]]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"version": "1", "file": "f", "size": 1, "sha256": "s", "changes": [{"kind": "fix"}]})",
       "missing field `text`"},
      {R"({"version": "1", "file": "f", "size": 1, "sha256": "s", "changes": [5]})",
       "invalid type: integer `5`, expected struct Change"},
      {R"({"version": "1", "file": "f", "size": 1, "sha256": "s", "changes": null})",
       "invalid type: null, expected a sequence"},
      {R"({"version": "1", "file": "f", "size": 1, "sha256": "s", "busy_turns": null})",
       "invalid type: null, expected u64"},
      {R"("1.2.3")", "invalid type: string \"1.2.3\", expected struct Release"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read(text), want) << text;
}

}  // namespace
}  // namespace remote::wire
