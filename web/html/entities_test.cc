#include "web/html/entities.h"

#include <gtest/gtest.h>

namespace web::html {
namespace {

TEST(DecodeEntities, References) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"a&#0;b&#xD800;c", "a\uFFFDb\uFFFDc"},
      {"&#x110000; &#1114111;", "\uFFFD \U0010FFFF"},
      {"&#4294967296;", "&#4294967296;"},  // past 32 bits: stays as written
      {"&#; &#x; &#12a;", "&#; &#x; &#12a;"},
      {"a&nbsp;b", "a\u00A0b"},
      {"soft&shy;hyphen &zwj;&lrm;", "softhyphen "},
      {"a&ensp;b&emsp;c&thinsp;d", "a b c d"},
      {"&copy", "\u00A9"},  // the very end of the text ends the name
      {"&copy 2024", "\u00A9 2024"},
      {"&hellip;&mdash;&euro;&rarr;", "\u2026\u2014\u20AC\u2192"},
      {"&bogus; & x &", "&bogus; & x &"},
      {"&AMP; &Lt;", "&AMP; &Lt;"},    // names are case-sensitive
      {"&ampx; &amp;x", "&ampx; &x"},  // a name runs on through letters
      {"&&amp;", "&&"},
      {"AT&T", "AT&T"},
      {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", "&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},
      {"한글&amp;", "한글&"},
      // The replacements as long as their references.
      {"&#0&#x0;&#128&#x800&#65536&#x10000", "\uFFFD\uFFFD\u0080\u0800\U00010000\U00010000"},
      {"&lt&ensp&bull&larr", "< \u2022\u2190"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_entities(c.in), c.out) << c.in;
    // Where the text stands, as the reader decodes its copy of a page.
    std::string buffer = c.in;
    buffer.resize(decode_entities_in_place(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, c.out) << c.in;
  }
}

// A reference name is looked for within the 32 characters after `&`.
TEST(DecodeEntities, NameLengthLimit) {
  const auto number = [](size_t zeros) { return "#" + std::string(zeros, '0') + "65"; };
  EXPECT_EQ(decode_entities("&" + number(28) + ";"), "A");  // 31 characters, then `;`
  const std::string longer = "&" + number(29) + ";";        // `;` is the 33rd
  EXPECT_EQ(decode_entities(longer), longer);
  EXPECT_EQ(decode_entities("&" + number(29)), "A");  // 32 characters that end the text
  EXPECT_EQ(decode_entities("&" + number(30)), "&" + number(30));
}

TEST(LookupEntity, NamesAndNumbers) {
  EXPECT_EQ(lookup_entity("raquo"), "\u00BB");
  EXPECT_EQ(lookup_entity("#x263a"), "\u263A");
  EXPECT_EQ(lookup_entity("#xdfff"), "\uFFFD");
  EXPECT_EQ(lookup_entity("zwnj"), "");
  EXPECT_FALSE(lookup_entity(""));
  EXPECT_FALSE(lookup_entity("#"));
  EXPECT_FALSE(lookup_entity("#-5"));
  EXPECT_FALSE(lookup_entity("hearts"));
}

}  // namespace
}  // namespace web::html
