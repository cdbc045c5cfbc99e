/*
 * Checks the exact text of a record with nested maps, and of an empty one.
 */
#include "remote/wire/pretty_fields.h"

#include <gtest/gtest.h>

namespace remote::wire {
namespace {

TEST(PrettyRecord, MembersInWrittenOrderWithNestedMaps) {
  PrettyRecord w;
  write_pretty_str_field(w, "z", "a\"b\n");
  write_pretty_opt_str_field(w, "none", std::nullopt);
  write_pretty_u32_field(w, "n", 7);
  // Keys go in as b, a, é and come out as a, b, é: the map sorts by unsigned bytes, and é starts
  // with 0xC3, above the ASCII letters.
  write_pretty_map_field(w, "m", {{"b", "2"}, {"a", "1"}, {"\xc3\xa9", "3"}});
  write_pretty_map_field_b(w, "signed", {{"x", -5}});
  write_pretty_map_field_c(w, "empty", {});
  write_pretty_bool_field(w, "flag", false);
  EXPECT_EQ(std::move(w).finish(),
            "{\n"
            "  \"z\": \"a\\\"b\\n\",\n"
            "  \"none\": null,\n"
            "  \"n\": 7,\n"
            "  \"m\": {\n"
            "    \"a\": \"1\",\n"
            "    \"b\": \"2\",\n"
            "    \"\xc3\xa9\": \"3\"\n"
            "  },\n"
            "  \"signed\": {\n"
            "    \"x\": -5\n"
            "  },\n"
            "  \"empty\": {},\n"
            "  \"flag\": false\n"
            "}");
  // A temporary needs no std::move to call the &&-qualified finish().
  EXPECT_EQ(PrettyRecord().finish(), "{}");
}

}  // namespace
}  // namespace remote::wire
