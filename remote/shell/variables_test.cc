#include "remote/shell/variables.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "remote/shell/escapes.h"
#include "remote/shell/parse_sh.h"

namespace remote::danger {
namespace {

using Names = std::vector<std::string>;

// The first command of the line.
SimpleCommand first(std::string_view line) {
  return parse_sh_new(line).commands.at(0);
}

// Loops and read fill their names from words, from what is handed in, or
// from the positional parameters; other commands fill nothing.
TEST(Variables, WhatACommandFillsIn) {
  const std::optional<Filling> loop = filling_of(first("for f in ~/* build; do :; done"));
  ASSERT_TRUE(loop.has_value());
  EXPECT_EQ(loop->names, Names{"f"});
  EXPECT_TRUE(loop->input);
  EXPECT_FALSE(loop->positional);
  EXPECT_EQ(loop->words, (Names{"~/*", "build"}));

  const std::optional<Filling> positional = filling_of(first("for f; do :; done"));
  ASSERT_TRUE(positional.has_value());
  EXPECT_TRUE(positional->positional);
  EXPECT_TRUE(positional->words.empty());

  const std::optional<Filling> read = filling_of(first("read -r -d '' -p x a b"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->names, (Names{"a", "b"}));
  EXPECT_TRUE(read->input);
  const std::optional<Filling> reply = filling_of(first("read -r"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->names, Names{"REPLY"});

  const std::optional<Filling> set = filling_of(first("set -- ~ /tmp"));
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->words, (Names{"~", "/tmp"}));
  EXPECT_EQ(set->names.front(), "@");
  EXPECT_FALSE(set->input);

  EXPECT_FALSE(filling_of(first("set -e")).has_value());
  // "-o" anywhere in a cluster takes the next word; a lone "+" is an option.
  for (const char* line :
       {"set -oe errexit a b", "set + a b", "set -e +o nounset -- a b", "set -oe -- a b"})
    EXPECT_EQ(filling_of(first(line)).value_or(Filling{}).words, (Names{"a", "b"})) << line;
  EXPECT_FALSE(filling_of(first("echo for")).has_value());

  const std::optional<Filling> select = filling_of(first("select d in a b; do :; done"));
  ASSERT_TRUE(select.has_value());
  EXPECT_EQ(select->names, Names{"d"});
  EXPECT_EQ(select->words, (Names{"a", "b"}));

  // mapfile fills one array: the words after it are not names.
  const std::optional<Filling> array = filling_of(first("mapfile -t -d '' -n 3 lines extra"));
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->names, Names{"lines"});
  EXPECT_TRUE(array->input);
  EXPECT_EQ(filling_of(first("readarray -O 1"))->names, Names{"MAPFILE"});
}

// An option cluster takes its value from the rest of the word or, where
// the letter ends it, from the next word; a delimiter or a count makes the
// reader hand a part of a line.
TEST(Variables, ReaderOptionClusters) {
  struct Case {
    const char* line;
    Names names;
    bool cut;
    bool counted;
  };
  const Case cases[] = {
      {"mapfile -tn 0 a", {"a"}, false, false},  {"mapfile -td , a", {"a"}, true, false},
      {"readarray -td: a", {"a"}, true, false},  {"read -rd, d", {"d"}, true, false},
      {"read -rn1 d e", {"d", "e"}, true, true}, {"read -r -N 4 d", {"d"}, true, true},
      {"read -r -d '' f", {"f"}, false, false},  {"read -rp 'name? ' n", {"n"}, false, false},
  };
  for (const Case& c : cases) {
    const std::optional<Filling> filling = filling_of(first(c.line));
    ASSERT_TRUE(filling.has_value()) << c.line;
    EXPECT_EQ(filling->names, c.names) << c.line;
    EXPECT_EQ(filling->cut, c.cut) << c.line;
    EXPECT_EQ(filling->counted, c.counted) << c.line;
  }
}

// The fields a text may be cut into, and with a count the folder each
// begins with.
TEST(Variables, FieldPartsOfAText) {
  EXPECT_EQ(field_parts("/:x", false), (Names{"/", "x"}));
  EXPECT_EQ(field_parts("/tmp/x,y", false), (Names{"/tmp/x", "y"}));
  EXPECT_EQ(field_parts("/x", true), (Names{"/x", "/"}));
  EXPECT_EQ(field_parts("a:~/b", true), (Names{"a", "~/b", "~"}));
  EXPECT_EQ(field_parts("", true), Names{});
}

// A value's fields leave out a command substitution's text, and the part
// against it, which joins what it prints.
TEST(Variables, FieldPartsOfAValueLeaveSubstitutionsOut) {
  const std::pair<const char*, Names> cases[] = {
      {"$(echo $0 | sed 's|/||')", {}},
      {"`echo $0 | sed 's|^.*/||'`", {}},
      {"a:$(x)/b:c", {"a", "c"}},
      {"$(x):/", {"/"}},
      {"$(x)/", {}},
      {"/:x", {"/", "x"}},
      {"a:$(x", {"a"}},
  };
  for (const auto& [value, parts] : cases) EXPECT_EQ(value_field_parts(value), parts) << value;
}

TEST(Variables, LinesThatSetIfs) {
  const std::pair<const char*, bool> cases[] = {
      {"IFS=: read a b", true},      {"IFS=$'\\n'; for x in $y; do :; done", true},
      {"IFS= read -r a", false},     {"IFS='' read -r a", false},
      {"while IFS= read -r", false}, {"echo $IFS=x; MYIFS=:", false},
      {"x=1; IFS=; read a", false},
  };
  for (const auto& [line, sets] : cases) EXPECT_EQ(sets_ifs(line), sets) << line;
}

// Names made references with or without a value; array elements without
// their key.
TEST(Variables, ReferencesAndElements) {
  EXPECT_EQ(references(first("declare -n r")), Names{"r"});
  EXPECT_EQ(references(first("local -rn a b=HOME")), (Names{"a", "b"}));
  EXPECT_EQ(references(first("declare -a r")), Names{});
  EXPECT_EQ(references(first("export -n r")), Names{});
  EXPECT_EQ(element_value("[k]=/"), "/");
  EXPECT_EQ(element_value("[a b]=~/x"), "~/x");
  EXPECT_EQ(element_value("[k"), "[k");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(declared(first("declare -A m=([k]=/)")), (Pairs{{"m", "/"}}));
  EXPECT_EQ(leading_assignments("m=([a]=x [k]=~) ls"), (Pairs{{"m", "x"}, {"m", "~"}}));
}

// A word with the values the line assigns the variable it names in its
// place; a name inside a script handed on is not assigned by the line.
TEST(Variables, AssignedValuesInAWord) {
  const AssignedValues assigned =
      line_assignments("x=root; export h=~ y=1; sh -c 'd=/'; x=tmp ls; echo z=1");
  EXPECT_EQ(assigned_values(assigned, "/$x"), (Names{"/root", "/tmp"}));
  EXPECT_EQ(assigned_values(assigned, "\"${h}\"/b"), Names{"\"~\"/b"});
  EXPECT_EQ(assigned_values(assigned, "$d"), Names{});
  EXPECT_EQ(assigned_values(assigned, "$z"), Names{});
  EXPECT_EQ(assigned_values(assigned, "${h"), Names{});
  EXPECT_EQ(assigned_values(assigned, "plain"), Names{});
}

// Builtins that set a variable from words of their own, and the defaults a
// "${NAME:=VALUE}" gives in any word.
TEST(Variables, WhatACommandDeclares) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const std::pair<const char*, Pairs> cases[] = {
      {"export A=1 B C=x", {{"A", "1"}, {"C", "x"}}},
      {"declare -rx D=~/d", {{"D", "~/d"}}},
      {"typeset -a E[2]=e F+=f", {{"E", "e"}, {"F", "f"}}},
      {"local -n R=HOME", {{"R", "$HOME"}}},
      {"export -n G=g", {{"G", "g"}}},
      {"readonly -- H=h", {{"H", "h"}}},
      {": ${d:=/} ${e=${f:-x}} ${g:-no}", {{"d", "/"}, {"e", "${f:-x}"}}},
      {"echo A=1", {}},
      {"export =x 1x=y", {}},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(declared(first(line)), want) << line;
}

// Here-strings hand in their word as the shell cuts it; a here-document
// names the delimiter its body runs to.
TEST(Variables, WhatHereInputHandsIn) {
  const HereInput input = here_input("read a <<< \"$HOME\" 0<<<'x y' <<-'END' << EOF");
  ASSERT_EQ(input.strings.size(), 2u);
  EXPECT_EQ(input.strings[0].text, "$HOME");
  EXPECT_TRUE(input.strings[0].expands);
  EXPECT_EQ(input.strings[1].text, "x y");
  EXPECT_EQ(input.delimiters, (Names{"END", "EOF"}));
  EXPECT_TRUE(here_input("read a < file").strings.empty());
}

TEST(Variables, AssignmentsAStageBeginsWith) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(leading_assignments("do d=~ e='a b' rm -rf \"$d\""), (Pairs{{"d", "~"}, {"e", "a b"}}));
  EXPECT_EQ(leading_assignments("a=(x 'y z') b=(w) c=1 ls"),
            (Pairs{{"a", "x"}, {"a", "y z"}, {"b", "w"}, {"c", "1"}}));
  EXPECT_EQ(leading_assignments("rm x=1"), Pairs{});
  EXPECT_EQ(environment_assignments("sudo -u a X=1 env -i Y=2 sh -c 'echo'"),
            (Pairs{{"X", "1"}, {"Y", "2"}}));
  EXPECT_EQ(leading_assignments("=x y=1"), Pairs{});
}

// What a value gives where its variable stands unquoted, and which written
// words name a variable whole.
TEST(Variables, FieldsOfAValueAndTheWordsThatNameIt) {
  EXPECT_EQ(value_fields("-rf /", false), (Names{"-rf", "/"}));
  EXPECT_EQ(value_fields(" a\t\tb\n", false), (Names{"a", "b"}));
  EXPECT_EQ(value_fields("${Y:-x /}", false), (Names{"${Y:-x /}", "x", "/"}));
  EXPECT_EQ(value_fields("-rf $d", false), (Names{"-rf", "$d"}));
  EXPECT_EQ(value_fields("-rf:/", false), Names{"-rf:/"});
  EXPECT_EQ(value_fields("-rf:/", true), (Names{"-rf:/", "-rf", "/"}));
  EXPECT_EQ(value_fields("", false), Names{});
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(leading_assignments("X=${Y:-x /} Z=1 ls"), (Pairs{{"X", "${Y:-x /}"}, {"Z", "1"}}));
  const struct {
    const char* written;
    std::optional<std::string> name;
    bool quoted, element;
  } cases[] = {
      {"$v", "v", false, false},
      {"${v}", "v", false, false},
      {"\"$v\"", "v", true, false},
      {"\"${a[@]}\"", "a", true, true},
      {"${a[1]}", "a", false, true},
      {"$1", std::nullopt, false, false},
      {"$@", std::nullopt, false, false},
      {"$v/x", std::nullopt, false, false},
      {"${v:-x}", std::nullopt, false, false},
      {"${a[]}", std::nullopt, false, false},
      {"'$v'", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    const std::optional<NamedWord> named = named_word(c.written);
    EXPECT_EQ(named ? std::optional(named->name) : std::nullopt, c.name) << c.written;
    if (named) {
      EXPECT_EQ(std::pair(named->quoted, named->element), std::pair(c.quoted, c.element));
    }
  }
}

// A variable is named wherever its value may stand, but not as the folder
// a plain path goes down from.
TEST(Variables, WordsThatNameAVariable) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"$f", "f", true},
      {"${f}", "f", true},
      {"${f%/*}", "f", true},
      {"x${f:-y}", "f", true},
      {"$f/build", "f", false},
      {"$f/../x", "f", true},
      {"$f/*", "f", true},
      {"x/$f/build", "f", true},
      {"$files", "f", false},
      {"f", "f", false},
      // A number's leading zeros count for nothing within braces; without
      // them "$01" is "$0" and a 1.
      {"${010}", "10", true},
      {"${0001%/}", "1", true},
      {"${00}", "0", true},
      {"$01", "1", false},
      {"${10}", "1", false},
      {"${010}", "1", false},
  };
  for (const auto& [word, name, named] : cases)
    EXPECT_EQ(names_variable(word, name), named) << word;
}

// Which parameter a word is whole: a shell counts a number with leading
// zeros as the number itself.
TEST(Variables, WholeParameterNumbers) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"${010}", "10"}, {"${0001}", "1"}, {"${00}", "0"}, {"$0", "0"},
      {"$01", {}},      {"${@}", "@"},    {"${p}", "p"},
  };
  for (const auto& [word, name] : cases) EXPECT_EQ(whole_variable(word), name) << word;
  EXPECT_EQ(parameter_number("000000000000000000000000000000012"), 12u);
  EXPECT_EQ(parameter_number("123456789012345678901234567890"), std::numeric_limits<size_t>::max());
  EXPECT_EQ(parameter_number("1a"), std::nullopt);
  EXPECT_EQ(parameter_number(""), std::nullopt);
}

// Quotes, escapes and $'…' as the shell cuts a stage; what may still
// change the word or split it.
TEST(Variables, ShellWordsOfAStage) {
  const std::vector<ShellWord> words = shell_words("xargs -d $'\\n' \"$X\" 'a b' c\\ d $Y");
  ASSERT_EQ(words.size(), 7u);
  EXPECT_EQ(words[2].text, "\n");
  EXPECT_TRUE(words[3].expands);
  EXPECT_FALSE(words[3].splits);
  EXPECT_EQ(words[4].text, "a b");
  EXPECT_EQ(words[5].text, "c d");
  EXPECT_FALSE(words[4].expands);
  EXPECT_TRUE(words[6].splits);
}

TEST(Escapes, AsEchoAndPrintfWriteThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\\nb", "a\nb"},    {"\\057", "/"},
      {"\\0176", "~"},      {"\\x2f", "/"},
      {"\\x", "\\x"},       {"\\c", ""},
      {"\\q", "q"},         {"end\\", "end\\"},
      {"\\u002f", "/"},     {"\\u00e9", "\xc3\xa9"},
      {"\\U0000007e", "~"}, {"\\u", "\\u"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(decode_escapes(text), decoded) << text;
}

// A $'…' word's escapes as the shell applies them, not as echo does.
TEST(Escapes, AsTheShellAppliesThemInAnsiCQuotes) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\e/", "\x1b/"},    {"\\a\\b", "\a\b"},      {"\\r\\v\\f", "\r\v\f"},
      {"\\cAx", "\x01x"},   {"\\u00e9", "\xc3\xa9"}, {"\\U0001F600", "\xf0\x9f\x98\x80"},
      {"\\057\\x2f", "//"}, {"\\q", "\\q"},          {"\\'\\\"", "'\""},
      {"a\\0b", "a"},       {"a\\x00b", "a"},        {"end\\", "end\\"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(decode_ansi_c(text), decoded) << text;
  // The same text read as a word of a line.
  const std::vector<ShellWord> words = shell_words("cd $'\\e/\\u00e9'");
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1].text, "\x1b/\xc3\xa9");
}

}  // namespace
}  // namespace remote::danger
