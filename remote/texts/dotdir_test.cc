/*
 * Checks the dot-folder text rules with tables of literal inputs and expected results, without
 * touching the disk. Most tables loop over their cases under a SCOPED_TRACE, so a failure names
 * the input that caused it. Refused inputs stand beside accepted ones that differ in a single
 * detail, which pins down where each rule stops. The header readers are tested separately because
 * they differ on byte-order marks, repeated keys and the line limit.
 */
#include "remote/texts/dotdir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace remote::dotdir {
namespace {

// When `kind` is empty the loop stops before `name` is compared, so refused paths leave it empty
// as well.
struct PathCase {
  const char* path;
  const char* kind;  // "command", "skill" or "" for nothing
  const char* name;
};

// Near misses come in pairs: "Review.MD" is accepted while "skill.md" is not, since only the
// command extension ignores case. Likewise "command" and "skill" in the singular count under
// ".opencode" but not under ".claude".
TEST(DotdirClassifyPath, CommandsSkillsAndPathsThatAreNeither) {
  const PathCase cases[] = {
      {".claude/commands/review.md", "command", "review"},
      {".claude/commands/Review.MD", "command", "Review"},
      {".claude/commands/git/push.md", "command", "git:push"},
      {".orvo/commands/deploy.md", "command", "deploy"},
      {".claude/commands/a/b/c.md", "", ""},
      {".opencode/command/fix.md", "command", "fix"},
      {".opencode/commands/tools/fix.md", "command", "tools:fix"},
      {".codex/prompts/fix.md", "command", "fix"},
      {".codex/prompts/tools/fix.md", "", ""},
      {".codex/commands/fix.md", "", ""},
      {".agents/commands/fix.md", "", ""},
      {".claude/command/fix.md", "", ""},
      {".claude/commands/my.tool.md", "", ""},
      {".claude/commands/리뷰.md", "command", "리뷰"},
      {".claude/commands/.md", "", ""},
      {".claude/commands/-x.md", "", ""},
      {".claude/commands/fix.txt", "", ""},
      {".claude/Commands/fix.md", "", ""},
      {".Claude/commands/fix.md", "", ""},
      {".github/commands/fix.md", "", ""},
      {".claude/commands//fix.md", "", ""},
      {".claude/commands/../fix.md", "", ""},
      {".claude/skills/pdf/SKILL.md", "skill", "pdf"},
      {".agents/skills/pdf/SKILL.md", "skill", "pdf"},
      {".codex/skills/Pdf_2/SKILL.md", "skill", "Pdf_2"},
      {".claude/skills/pdf/skill.md", "", ""},
      {".claude/skills/pdf/docs/SKILL.md", "", ""},
      {".claude/skills/notes.md", "", ""},
      {".claude/skill/pdf/SKILL.md", "", ""},
      {".opencode/skill/pdf/SKILL.md", "skill", "pdf"},
      {".claude/skills/my pdf/SKILL.md", "", ""},
      {".claude/skills/a:b/SKILL.md", "", ""},
      {".claude", "", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<PathEntry> got = classify_path(c.path);
    if (std::string(c.kind).empty()) {
      // The message is evaluated only when the check fails, which is when `got` holds a value, so
      // reading got->name there is valid.
      EXPECT_FALSE(got.has_value()) << got->name;
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference `got`. A failure here ends
    // the whole test, so later cases do not run.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->is_skill, std::string(c.kind) == "skill");
    EXPECT_EQ(got->name, c.name);
  }
}

// Each Hangul syllable takes three bytes, so the accepted name is 192 bytes long. A limit counted
// in bytes would pass the Latin checks and fail this one.
TEST(DotdirNames, PartLengthCountsCharactersNotBytes) {
  EXPECT_TRUE(is_valid_name_part(std::string(64, 'a')));
  EXPECT_FALSE(is_valid_name_part(std::string(65, 'a')));
  std::string hangul;
  for (int i = 0; i < 64; ++i) hangul += "가";
  EXPECT_TRUE(is_valid_name_part(hangul));
  EXPECT_FALSE(is_valid_name_part(hangul + "가"));
}

// The two flags differ only for names with a colon between valid parts: "git:push" is no single
// part but is a command name. The byte \xff is not valid UTF-8 and must not pass as a letter.
TEST(DotdirNames, PartAndCommandNameRules) {
  const struct {
    const char* text;
    bool part;
    bool command;
  } cases[] = {
      {"review", true, true}, {"9lives", true, true}, {"a-b_c", true, true},
      {"_x", false, false},   {"-x", false, false},   {"", false, false},
      {"a b", false, false},  {"a.b", false, false},  {"git:push", false, true},
      {"a:b:c", false, true}, {":a", false, false},   {"a:", false, false},
      {"a::b", false, false}, {"리뷰", true, true},   {"x\xff", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_valid_name_part(c.text), c.part);
    EXPECT_EQ(is_valid_command_name(c.text), c.command);
  }
}

// The whole name has to match, so a reserved word inside a longer name, as in "planner" or
// "git:plan", does not count.
TEST(DotdirNames, ReservedNamesIgnoreCase) {
  for (const char* name : {"plan", "PLAN", "Help", "q", "압축", "이어서", "open"})
    EXPECT_TRUE(is_reserved_name(name)) << name;
  for (const char* name : {"planner", "git:plan", "qq", "", "helps"})
    EXPECT_FALSE(is_reserved_name(name)) << name;
}

// White space is allowed between key and colon but not before the key. The rest is compared with
// its spaces and later colons intact, since trimming is left to the callers.
TEST(DotdirKeyLines, KeyMustStartTheLineInExactCase) {
  const struct {
    const char* line;
    const char* key;  // "" when refused
    const char* rest;
  } cases[] = {
      {"name: x", "name", " x"},
      {"name :x", "name", "x"},
      {"name:", "name", ""},
      {"description\t: a: b ", "description", " a: b "},
      {"user-invocable: false", "user-invocable", " false"},
      {"disable-model-invocation: true", "disable-model-invocation", " true"},
      {" name: x", "", ""},
      {"Name: x", "", ""},
      {"namespace: x", "", ""},
      {"name x", "", ""},
      {"name", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<KeyLine> got = split_key_line(c.line);
    if (std::string(c.key).empty()) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->key, c.key);
    EXPECT_EQ(got->rest, c.rest);
  }
}

// The check sees one line without its position, so a key line counts even when it stands below the
// header.
TEST(DotdirKeyLines, FrontmatterLines) {
  EXPECT_TRUE(is_frontmatter_line("---"));
  EXPECT_TRUE(is_frontmatter_line("---   \t"));
  EXPECT_TRUE(is_frontmatter_line("--- \xe3\x80\x80"));  // ideographic space
  EXPECT_FALSE(is_frontmatter_line("  ---"));
  EXPECT_FALSE(is_frontmatter_line("----"));
  EXPECT_TRUE(is_frontmatter_line("description: below the header"));
  EXPECT_FALSE(is_frontmatter_line("# Title"));
}

// The raw strings hold their backslashes literally, so R"("a\nb\tc")" feeds in backslash and
// letter, and the expected side holds the real line feed and tab. A lone quote or a mismatched
// pair comes back unchanged.
TEST(DotdirUnquote, QuotesAndEscapes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  plain text ", "plain text"},
      {R"("say \"hi\"")", R"(say "hi")"},
      {R"("a\nb\tc")", "a\nb\tc"},
      {R"("two \\ one")", R"(two \ one)"},
      {R"("x\q")", "xq"},
      {R"("end\")", "end"},
      {R"("\한")", "한"},
      {"'it''s'", "it's"},
      {"''", ""},
      {"\"", "\""},
      {"'half\"", "'half\""},
  };
  for (const auto& c : cases) EXPECT_EQ(unquote_value(c.in), c.out) << c.in;
}

TEST(DotdirFrontmatter, ReadsTheThreeUsedKeys) {
  // The carriage returns show that CRLF files work. The indented line starts with no key and is
  // passed over, and the description after the closing line must not replace the one inside.
  const Frontmatter fm = read_frontmatter(
      "---   \r\n"
      "name: review\r\n"
      "description: \"Review the \\\"diff\\\"\"\r\n"
      "  - indented item\r\n"
      "argument-hint: '[file]'\r\n"
      "user-invocable: False\r\n"
      "---\r\n"
      "description: after the header\r\n");
  EXPECT_EQ(fm.description, "Review the \"diff\"");
  EXPECT_EQ(fm.argument_hint, "[file]");
  EXPECT_TRUE(fm.hidden);
}

TEST(DotdirFrontmatter, ValuesThatAddNothingOrReplace) {
  // A later value replaces an earlier one, also for `hidden`: "no" turns off what the quoted
  // "false" had set. The bare ">" leaves the hint unset, and the folded line below it starts with
  // a space, so it is not read as a key.
  const Frontmatter fm = read_frontmatter(
      "---\n"
      "description: first\n"
      "description: second\n"
      "argument-hint: >\n"
      "  folded text\n"
      "user-invocable: \"false\"\n"
      "user-invocable: no\n"
      "---\n");
  EXPECT_EQ(fm.description, "second");
  EXPECT_FALSE(fm.argument_hint.has_value());
  EXPECT_FALSE(fm.hidden);

  // The two values drop out at different steps: "|" before unquoting, and the quoted blanks after
  // it, when the second trim leaves nothing.
  const Frontmatter empty_values =
      read_frontmatter("---\ndescription: |\nargument-hint: '  '\n---\n");
  EXPECT_FALSE(empty_values.description.has_value());
  EXPECT_FALSE(empty_values.argument_hint.has_value());
  EXPECT_TRUE(read_frontmatter("---\nuser-invocable: \"FALSE\"\n---").hidden);
}

TEST(DotdirFrontmatter, NoHeaderGivesNothing) {
  const std::string body = "description: x\n---\n";
  std::string late_close = "---\ndescription: x\n";
  for (int i = 3; i <= 40; ++i) late_close += "line\n";
  late_close += "---\n";  // line 41
  std::string close_at_40 = "---\ndescription: x\n";
  for (int i = 3; i <= 39; ++i) close_at_40 += "line\n";
  close_at_40 += "---\n";  // line 40

  // The explicit std::string gives the list a single element type; with a bare literal among the
  // strings it could not be deduced.
  for (const std::string& text : {"\n---\n" + body, "\xEF\xBB\xBF---\n" + body, " ---\n" + body,
                                  std::string("---\ndescription: x\n"), late_close}) {
    const Frontmatter fm = read_frontmatter(text);
    EXPECT_FALSE(fm.description.has_value()) << text;
  }
  EXPECT_EQ(read_frontmatter(close_at_40).description, "x");
}

TEST(DotdirParseFrontmatter, FieldsInOrderAndTheBodyAfterTheBlock) {
  // Two byte-order marks show that more than one is skipped. The line without a colon and the one
  // with an empty key yield no field, while the second "name" is kept.
  const std::optional<ParsedFrontmatter> fm = parse_frontmatter(
      "\xEF\xBB\xBF\xEF\xBB\xBF---  \r\n"
      "name:  \"Deploy \\\"x\\\"\"  \r\n"
      "not a field\n"
      ": no key\n"
      "description: 'it''s' \n"
      "name: second\n"
      "---\t\n"
      "\nBody line\n---\nmore\n");
  ASSERT_TRUE(fm.has_value());
  const std::vector<std::pair<std::string, std::string>> want = {
      {"name", "Deploy \"x\""}, {"description", "it's"}, {"name", "second"}};
  EXPECT_EQ(fm->fields, want);
  // Here the first of two equal keys wins, whereas read_frontmatter takes the last.
  EXPECT_EQ(fm->first("name"), "Deploy \"x\"");
  EXPECT_FALSE(fm->first("paths").has_value());
  EXPECT_EQ(fm->body, "\nBody line\n---\nmore\n");
}

// A lone "---" only opens a block: it uses up the text, and no line is left to close it.
TEST(DotdirParseFrontmatter, NoBlockGivesNone) {
  for (const char* text : {"", "---", "---\nname: x\n", "x\n---\nname: x\n---\n", " ---\n---\n",
                           "\n---\nname: x\n---\n"}) {
    EXPECT_FALSE(parse_frontmatter(text).has_value()) << text;
  }
  // The closing line may be the last one, with or without a line end.
  const std::optional<ParsedFrontmatter> bare = parse_frontmatter("---\n---");
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->fields.empty());
  EXPECT_EQ(bare->body, "");
}

// "/a:b:c" is refused here although is_valid_command_name accepts it. Inner spaces of the
// arguments survive, as in "a  b", while the outer ones and the final line feed are trimmed.
TEST(DotdirTypedCommand, SplitsNameAndArguments) {
  const struct {
    const char* typed;
    bool ok;
    const char* name;
    const char* arguments;
  } cases[] = {
      {"  /review  src/main.rs ", true, "review", "src/main.rs"},
      {"/git:push", true, "git:push", ""},
      {"/리뷰 지금", true, "리뷰", "지금"},
      {"/Review\xe3\x80\x80please", true, "Review", "please"},
      {"\t/fix a  b\n", true, "fix", "a  b"},
      {"/a:b:c", false, "", ""},
      {"/a.b", false, "", ""},
      {"/x/y", false, "", ""},
      {"/", false, "", ""},
      {"/ review", false, "", ""},
      {"review", false, "", ""},
      {"/:x", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<TypedCommand> got = parse_typed_command(c.typed);
    ASSERT_EQ(got.has_value(), c.ok);
    // Reached without a value only when the case expects a refusal, as the ASSERT above has
    // compared the two.
    if (!got) continue;
    EXPECT_EQ(got->name, c.name);
    EXPECT_EQ(got->arguments, c.arguments);
  }
}

TEST(DotdirHeadLines, SplitsLikeTextLines) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(head_lines("", 40), V{});
  EXPECT_EQ(head_lines("a\r\nb\n\nc", 40), (V{"a", "b", "", "c"}));
  EXPECT_EQ(head_lines("a\n", 40), V{"a"});
  // One carriage return goes, and only before a line feed: the first line keeps its other one, and
  // the unterminated last line keeps its own.
  EXPECT_EQ(head_lines("a\r\r\nb\r", 40), (V{"a\r", "b\r"}));
  EXPECT_EQ(head_lines("1\n2\n3\n", 2), (V{"1", "2"}));
}

// A separator at either end yields an empty piece, so ";x;" gives three items.
TEST(CollectItems, SplitsKeepingEmptyPieces) {
  EXPECT_EQ(collect_items("x;y", ';'), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(collect_items(";x;", ';'), (std::vector<std::string>{"", "x", ""}));
}

}  // namespace
}  // namespace remote::dotdir
