/*
 * Checks the record format from both sides: the exact text and id the writer gives, and what the
 * reader accepts or refuses. Most tests run a table of cases through one loop, with the input text
 * or entry in the failure message to show which case broke. A shared sample node feeds the writer
 * tests and the round trip. Since ids are hashes of the text, a changed expectation in the writer
 * tests means that records get other ids than before.
 */
#include "snapshot/marks/records.h"

#include <gtest/gtest.h>

#include <string>

namespace snapshot::marks {
namespace {

// Stand for node ids, with the 64 digits of a SHA-256 in hexadecimal.
const std::string kId1(64, '1');
const std::string kId2(64, '2');

// A node with every kind of entry, names that need escaping, and subfolders.
Node full_node() {
  Node n;
  n.git = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
  n.worktree = "C:\\work\\proj";
  // The time is above 2^53, so a reader that passed it through a double would lose its last digits
  // and fail the round trip.
  n.entries["a.txt"] = Entry::file(std::string(64, 'a'), 12, 1700000000000000100, kModeWritable);
  n.entries["link"] = Entry::link("../elsewhere");
  n.entries["empty"] = Entry::dir();
  n.entries["big.bin"] = Entry::skip(Why::Big, 60000000, 100);
  n.entries["node_modules"] = Entry::opaque(Why::Folder);
  // Mixes a quote, a backslash, control characters, a slash and non-ASCII letters. The hex escape
  // ends at the backslash that follows it; a hexadecimal digit placed there would be taken into
  // it.
  n.entries["q\"b\\c\x01\b\t\n\f\r/한글"] = Entry::dir();
  // Two names that differ only in case must stay separate. They are added in the opposite of byte
  // order, so the writer test also shows the sorting: `S` comes before `s`.
  n.dirs["src"] = kId1;
  n.dirs["Src"] = kId2;
  return n;
}

TEST(RecordWriter, EachEntryKindHasItsExactText) {
  struct Case {
    Entry entry;
    std::string text;
  };
  // Modes appear in decimal: 0444 is 4*64 + 4*8 + 4 = 292. The cases include the first and last
  // reason words, an empty link target, which still gets its key, and the largest 64-bit size.
  const Case cases[] = {
      {Entry::file("ab", 1, 200, kModeReadOnly),
       R"({"e":{"n":{"k":"file","h":"ab","s":1,"t":200,"c":0,"m":292}}})"},
      {Entry::link("../x/y"), R"({"e":{"n":{"k":"link","to":"../x/y"}}})"},
      {Entry::link(""), R"({"e":{"n":{"k":"link","to":""}}})"},
      {Entry::dir(), R"({"e":{"n":{"k":"dir"}}})"},
      {Entry::skip(Why::Secret, 0, 0), R"({"e":{"n":{"k":"skip","w":"secret","s":0,"t":0}}})"},
      {Entry::skip(Why::Unreadable, 18446744073709551615u, 5),
       R"({"e":{"n":{"k":"skip","w":"unreadable","s":18446744073709551615,"t":5}}})"},
      {Entry::opaque(Why::Many), R"({"e":{"n":{"k":"opaque","w":"many"}}})"},
      {Entry::opaque(Why::Name), R"({"e":{"n":{"k":"opaque","w":"name"}}})"},
  };
  for (const Case& c : cases) {
    Node n;
    n.entries["n"] = c.entry;
    EXPECT_EQ(encode_node(n).text, c.text);
  }
}

TEST(RecordWriter, KeysInFixedOrderNamesInByteOrderAndEscaped) {
  const Encoded enc = encode_node(full_node());
  EXPECT_EQ(enc.text,
            R"({"git":"4b825dc642cb6eb9a060e54bf8d69288fbee4904","worktree":"C:\\work\\proj",)"
            R"("e":{"a.txt":{"k":"file","h":")" +
                std::string(64, 'a') +
                R"(","s":12,"t":1700000000000000100,"c":0,"m":420},)"
                R"("big.bin":{"k":"skip","w":"big","s":60000000,"t":100},)"
                R"("empty":{"k":"dir"},"link":{"k":"link","to":"../elsewhere"},)"
                R"("node_modules":{"k":"opaque","w":"folder"},)"
                R"("q\"b\\c\u0001\b\t\n\f\r/한글":{"k":"dir"}},)"
                R"("d":{"Src":")" +
                kId2 + R"(","src":")" + kId1 + R"("}})");
}

TEST(RecordWriter, IdIsTheSha256OfTheText) {
  EXPECT_EQ(encode_node(Node{}).text, "{}");
  EXPECT_EQ(encode_node(Node{}).id,
            "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
  Node top;
  top.worktree = "/w";
  EXPECT_EQ(encode_node(top).text, R"({"worktree":"/w"})");
  // Equal nodes, equal ids; any change, another id.
  EXPECT_EQ(encode_node(full_node()).id, encode_node(full_node()).id);
  // Only `c` changes, which shows that even this field, 0 in entries from the factory, is part of
  // the id.
  Node changed = full_node();
  changed.entries["a.txt"].c = 1;
  EXPECT_NE(encode_node(changed).id, encode_node(full_node()).id);
}

TEST(RecordReader, ReadsBackWhatWasWritten) {
  Node top_opaque;
  top_opaque.worktree = "/w";
  // The empty name is the place of an entry for the top folder itself, so it has to survive the
  // round trip like any other name.
  top_opaque.entries[""] = Entry::opaque(Why::Many);
  Node nonzero_c = full_node();
  nonzero_c.entries["a.txt"].c = 7;
  for (const Node& n : {Node{}, full_node(), top_opaque, nonzero_c}) {
    const auto back = parse_node(encode_node(n).text);
    ASSERT_TRUE(back) << back.error().render();
    EXPECT_EQ(*back, n);
  }
}

TEST(RecordReader, AcceptsOtherFormsOfTheSameRecord) {
  Node file_c7;
  file_c7.entries["a"] = Entry::file("h", 1, 2, 420);
  file_c7.entries["a"].c = 7;
  // The node expected from the array form, where position replaces the key. In an entry the kind
  // comes first and its fields follow in the order of the reader's table, so `["skip","time",3,4]`
  // gives reason, size and time.
  Node arrays;
  arrays.git = "g";
  arrays.worktree = "w";
  arrays.entries["l"] = Entry::link("t");
  arrays.entries["s"] = Entry::skip(Why::Time, 3, 4);
  arrays.dirs["sub"] = "id";
  Node opaque_big;
  opaque_big.entries["a"] = Entry::opaque(Why::Big);
  Node worktree_only;
  worktree_only.worktree = "w";

  struct Case {
    std::string text;
    Node want;
  };
  // Covers white space around tokens, a null git read as absent, arrays in place of objects, and a
  // reason given as a map with a single null member.
  const Case cases[] = {
      {"{}", Node{}},
      {"[]", Node{}},
      {" \n{ \"worktree\" : \"w\" }\r\n\t", worktree_only},
      {R"({"git":null,"worktree":"w"})", worktree_only},
      {R"([null,"w"])", worktree_only},
      // Unknown keys are skipped; "k" may come last.
      {R"({"x":{"deep":[1,{"y":null}]},"e":{"a":{"m":420,"x":[],"k":"file","h":"h","s":1,"t":2,"c":7}}})",
       file_c7},
      {R"(["g","w",{"l":["link","t"],"s":["skip","time",3,4]},{"sub":"id"}])", arrays},
      {R"({"e":{"a":{"k":"opaque","w":{"big":null}}}})", opaque_big},
      // Of a name given twice the later entry stays.
      {R"({"e":{"a":{"k":"dir"},"a":{"k":"opaque","w":"big"}}})", opaque_big},
  };
  for (const Case& c : cases) {
    const auto got = parse_node(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().render();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(RecordReader, RefusesWithTheReasonAndWhereReadingStood) {
  // A full set of file members. The case that puts one more `h` in front of it can therefore fail
  // only for the repeat, not for a missing field.
  const std::string file_fields = R"("h":"x","s":1,"t":2,"c":0,"m":420)";
  struct Case {
    std::string text;
    std::string message;
  };
  // The column is one past the last byte read. In `{"git":1}` the number is the 8th byte and is
  // consumed before its type is judged, so the error stands at column 9. A repeated node field is
  // refused earlier, after its colon and before its value: column 13 for the second `e`.
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected struct Node at line 1 column 2"},
      {R"("x")", "invalid type: string \"x\", expected struct Node at line 1 column 4"},
      {R"({"git":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"worktree":null})", "invalid type: null, expected a string at line 1 column 17"},
      {R"({"e":[]})", "invalid type: sequence, expected a map at line 1 column 8"},
      {R"({"d":{"a":5}})", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"e":{},"e":{}})", "duplicate field `e` at line 1 column 13"},
      // Entries: the whole entry is read before its fields are judged.
      {R"({"e":{"a":{"k":"file","h":"x","s":1,"t":2,"m":420}}})",
       "missing field `c` at line 1 column 51"},
      {R"({"e":{"a":{"k":"file","h":"y",)" + file_fields + "}}}",
       "duplicate field `h` at line 1 column 65"},
      {R"({"e":{"a":{"h":"x"}}})", "missing field `k` at line 1 column 20"},
      {R"({"e":{"a":{"k":"dir","k":"dir"}}})", "duplicate field `k` at line 1 column 32"},
      {R"({"e":{"a":{"k":"folder"}}})",
       "unknown variant `folder`, expected one of `file`, `link`, `dir`, `skip`, `opaque` at "
       "line 1 column 25"},
      {R"({"e":{"a":{"k":3}}})",
       "invalid type: integer `3`, expected variant identifier at line 1 column 18"},
      {R"({"e":{"a":{"k":"opaque","w":"Secret"}}})",
       "unknown variant `Secret`, expected one of `secret`, `big`, `quota`, `time`, `many`, "
       "`unreadable`, `ignored`, `folder`, `repo`, `name` at line 1 column 38"},
      {R"({"e":{"a":{"k":"opaque","w":1}}})",
       "invalid type: integer `1`, expected string or map at line 1 column 31"},
      {R"({"e":{"a":{"k":"opaque","w":{"big":null,"time":null}}}})",
       "invalid value: map, expected map with a single key at line 1 column 54"},
      {R"({"e":{"a":{"k":"file","h":"x","s":1,"t":2,"c":0,"m":4294967296}}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 64"},
      {R"({"e":{"a":{"k":"skip","w":"big","s":-1,"t":2}}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 46"},
      {R"({"e":{"a":{"k":"skip","w":"big","s":1,"t":1.5}}})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 47"},
      {R"({"e":{"a":{"k":"skip","w":"big","s":18446744073709551616,"t":1}}})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 64"},
      {R"({"e":{"a":["file","h",1]}})",
       "invalid length 2, expected struct variant Entry::file with 5 elements at line 1 column "
       "25"},
      {R"({"e":{"a":["skip","big",1,2,3]}})",
       "invalid length 4, expected 3 elements in sequence at line 1 column 31"},
      {R"({"e":{"a":["dir",1]}})",
       "invalid length 1, expected 0 elements in sequence at line 1 column 20"},
      {R"({"e":{"a":[]}})", "missing field `k` at line 1 column 13"},
      {R"({"e":{"a":5}})",
       "invalid type: integer `5`, expected internally tagged enum Entry at line 1 column 12"},
      {R"([null,"",{},{},5])", "trailing characters at line 1 column 15"},
      // Broken JSON: the parser's messages.
      {R"({"e":)", "EOF while parsing a value at line 1 column 6"},
      {R"({"e":{})", "EOF while parsing an object at line 1 column 8"},
      {R"({"e":{}} x)", "trailing characters at line 1 column 10"},
      {R"({"x":[1,]})", "trailing comma at line 1 column 9"},
      {R"({"e":{"a" {}}})", "expected `:` at line 1 column 11"},
      // The first problem in reading order wins.
      {R"({"e":5, )", "invalid type: integer `5`, expected a map at line 1 column 7"},
      {R"({"e":{"a":{"k":"dir"}},"git":1 x)",
       "invalid type: integer `1`, expected a string at line 1 column 31"},
      {R"({"e":{"a":{"k":"dir"}} , "git" 1})", "expected `:` at line 1 column 32"},
      {"{\n  \"git\": 1\n}", "invalid type: integer `1`, expected a string at line 2 column 11"},
  };
  for (const Case& c : cases) {
    const auto got = parse_node(c.text);
    // Has to stop the test here, because the next line reads the error, which an accepted text
    // doesn't have.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().render(), c.message) << c.text;
  }
}

TEST(RecordReader, NestingLimit) {
  // The node is the first level; 127 levels in all are read.
  const auto nested = [](int levels) {
    // The brackets sit under an unknown key, so the limit also holds for values that the node
    // reader would skip.
    return R"({"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  // The object and 126 arrays make 127 levels; one more array is refused.
  EXPECT_TRUE(parse_node(nested(126)));
  const auto deep = parse_node(nested(127));
  ASSERT_FALSE(deep);
  // `{"x":` takes 5 bytes, so the 127th bracket, which opens level 128, is byte 132.
  EXPECT_EQ(deep.error().render(), "recursion limit exceeded at line 1 column 132");
}

TEST(Entries, EqualWhenKindAndItsFieldsAgree) {
  Entry c7 = Entry::file("h", 1, 2, 420);
  c7.c = 7;
  Entry dir_with_noise = Entry::dir();
  // A field that a Dir entry doesn't use, set to show that the comparison passes over it.
  dir_with_noise.size = 99;
  struct Case {
    Entry a, b;
    bool equal;
  };
  // Most unequal pairs differ in a single field, so a comparison that forgot that field would fail
  // its own case.
  const Case cases[] = {
      {Entry::file("h", 1, 2, 420), Entry::file("h", 1, 2, 420), true},
      {Entry::file("h", 1, 2, 420), c7, false},
      {Entry::file("h", 1, 2, 420), Entry::file("h", 1, 2, 292), false},
      {Entry::file("h", 1, 2, 420), Entry::file("H", 1, 2, 420), false},
      {Entry::skip(Why::Big, 1, 2), Entry::skip(Why::Big, 1, 3), false},
      {Entry::skip(Why::Big, 1, 2), Entry::opaque(Why::Big), false},
      {Entry::opaque(Why::Time), Entry::opaque(Why::Many), false},
      {Entry::link("a"), Entry::link("a"), true},
      {Entry::dir(), dir_with_noise, true},
  };
  // Makes a failure readable by printing the entry as its record. Fields outside the kind aren't
  // written, so the Dir entry with the stray size prints like a plain one.
  const auto text_of = [](const Entry& e) {
    Node n;
    n.entries["a"] = e;
    return encode_node(n).text;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << text_of(c.a) << " vs " << text_of(c.b);
  }
}

}  // namespace
}  // namespace snapshot::marks
