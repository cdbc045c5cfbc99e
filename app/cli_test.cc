/*
 * Checks the command line of orvo from the words typed to the typed result, the help pages and the
 * exit codes. Most cases go through parse, which adds the program name and calls parse_cli, so the
 * tree, the parser and the readers are tested together; the last three tests call the value checks
 * directly. Many expectations compare Korean text literally, so a change of wording in the tree or
 * the parser has to be repeated here.
 */
#include "app/cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvo {
namespace {

// parse_cli drops its first argument, so the cases can list only what the user types after `orvo`.
ParseResult parse(std::vector<std::string> words) {
  words.insert(words.begin(), "orvo");
  return parse_cli(words);
}

// Fetches the command as type T. std::get throws when another command was matched, which fails the
// test at that point.
template <class T>
T command_of(const ParseResult& r) {
  EXPECT_TRUE(r.cli.has_value()) << r.exit.err;
  EXPECT_TRUE(r.cli->command.has_value());
  return std::get<T>(*r.cli->command);
}

TEST(Grammar, FirstWordDecidesBetweenCommandAndFolder) {
  struct Case {
    std::vector<std::string> words;
    bool is_command;
    std::optional<std::string> folder;
    int exit_code;  // -1: parsed
  };
  // A command name counts only as the first word. After --plain or "--" the same word is the
  // folder, and after a folder it is one word too many, which gives code 2.
  const Case cases[] = {
      {{"connect"}, true, std::nullopt, -1},
      {{"./connect"}, false, "./connect", -1},
      {{"./help"}, false, "./help", -1},
      {{"--plain", "status"}, false, "status", -1},
      {{"somefolder", "status"}, false, std::nullopt, 2},
      {{}, false, std::nullopt, -1},
      {{"--", "login"}, false, "login", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const ParseResult r = parse(c.words);
    if (c.exit_code >= 0) {
      EXPECT_FALSE(r.cli.has_value());
      EXPECT_EQ(r.exit.code, c.exit_code);
      EXPECT_NE(r.exit.err.find("사용법: "), std::string::npos);
      continue;
    }
    // Stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(r.cli.has_value()) << r.exit.err;
    EXPECT_EQ(r.cli->command.has_value(), c.is_command);
    EXPECT_EQ(r.cli->folder, c.folder);
  }
}

TEST(Grammar, ResumeForms) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> resume;
    std::optional<std::string> folder;
  };
  // An empty string means that -r was given without a value, which the parser stores when the
  // words end or another option follows. "-r myfolder" shows that the next word goes to -r, while
  // "myfolder -r" leaves it as the folder.
  const Case cases[] = {
      {{"-r"}, "", std::nullopt},
      {{"--resume"}, "", std::nullopt},
      {{"-r", "12"}, "12", std::nullopt},
      {{"-r12"}, "12", std::nullopt},
      {{"--conv=12"}, "12", std::nullopt},
      {{"--resume=12"}, "12", std::nullopt},
      {{"-r", "myfolder"}, "myfolder", std::nullopt},
      {{"myfolder", "-r"}, "", "myfolder"},
      {{"-r", "--plain"}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const ParseResult r = parse(c.words);
    ASSERT_TRUE(r.cli.has_value()) << r.exit.err;
    EXPECT_EQ(r.cli->flags.resume, c.resume);
    EXPECT_EQ(r.cli->folder, c.folder);
  }
}

TEST(Grammar, ChatFlagsAndAllowListKeepOrder) {
  // Mixes the separate and the attached spelling of --allow, and puts the options after the
  // folder, which `chat` allows in any order.
  const ParseResult r = parse({"chat", "dir", "--allow", "mvn test", "--allow=npm", "-p", "hi",
                               "--mode", "ask", "--yes", "-c", "--namespace", "ns"});
  const auto chat = command_of<ChatCmd>(r);
  EXPECT_EQ(chat.folder, "dir");
  // Both values must survive in the order typed, since --allow is the one option here that may be
  // repeated.
  EXPECT_EQ(chat.flags.allow, (std::vector<std::string>{"mvn test", "npm"}));
  EXPECT_EQ(chat.flags.prompt, "hi");
  EXPECT_EQ(chat.flags.mode, "ask");
  EXPECT_TRUE(chat.flags.yes);
  EXPECT_TRUE(chat.flags.cont);
  EXPECT_EQ(chat.flags.namespace_name, "ns");
  EXPECT_EQ(chat.flags.format, "default");
}

TEST(Grammar, SubcommandDefaultsAndValues) {
  const auto connect = command_of<ConnectCmd>(parse({"connect", "--ide", "--yes"}));
  EXPECT_EQ(connect.mode, "auto");
  // No folder is reported as absent; the parser does not put the current folder in its place.
  EXPECT_FALSE(connect.folder.has_value());
  EXPECT_TRUE(connect.ide);
  EXPECT_TRUE(connect.yes);

  const auto upload = command_of<UploadCmd>(parse({"upload", "--list"}));
  EXPECT_EQ(upload.namespace_name, "default");
  EXPECT_TRUE(upload.list);

  const auto del = command_of<DeleteCmd>(parse({"delete", "42", "--project", "p"}));
  EXPECT_EQ(del.id, 42);
  EXPECT_EQ(del.project, "p");
  EXPECT_EQ(del.namespace_name, "default");

  const auto login = command_of<LoginCmd>(
      parse({"login", "https://x.example", "--id", "kim", "--password-stdin"}));
  EXPECT_EQ(login.server, "https://x.example");
  EXPECT_EQ(login.id, "kim");
  EXPECT_TRUE(login.password_stdin);
  EXPECT_FALSE(login.insecure_http);

  // The result type stands for both words: read_command sees only "device", and the parser has
  // already insisted on the "proof" after it.
  EXPECT_TRUE(std::holds_alternative<DeviceProofCmd>(*parse({"device", "proof"}).cli->command));
  EXPECT_TRUE(command_of<LimitsCmd>(parse({"limits", "--markdown"})).markdown);
}

TEST(Grammar, RejectedCommandLinesEndWithCodeTwo) {
  // The delete cases cover a missing id, text that is no number, a number with a rest after it,
  // and one beyond 64 bits. The others cover a value on a flag, an unknown option, words too many,
  // a missing value and a repeated option.
  const std::vector<std::vector<std::string>> cases = {
      {"delete"},
      {"delete", "x1"},
      {"delete", "1.5"},
      {"--vm=1"},
      {"--bogus"},
      {"status", "extra"},
      {"--project"},
      {"login", "a", "b"},
      {"--mode", "a", "--mode", "b"},
      {"delete", "99999999999999999999"},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(testing::PrintToString(words));
    const ParseResult r = parse(words);
    EXPECT_FALSE(r.cli.has_value());
    EXPECT_EQ(r.exit.code, 2);
    // Errors belong on standard error alone, so that a script reading standard output gets
    // nothing.
    EXPECT_TRUE(r.exit.out.empty());
    // Matches the root and the subcommands alike, because each usage path begins with orvo.
    EXPECT_NE(r.exit.err.find("사용법: orvo"), std::string::npos) << r.exit.err;
  }
}

// An option's error names it the way it was typed, not as its help row.
TEST(Grammar, OptionErrorsNameTheOptionAsTyped) {
  // In the repeat cases the message names the second spelling, the one that was refused: "-r1
  // --conv 2" complains about --conv although both share one id.
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"login", "--id"}, "'--id' 에 값이 필요합니다"},
      {{"--project", "--vm"}, "'--project' 에 값이 필요합니다"},
      {{"-p"}, "'-p' 에 값이 필요합니다"},
      {{"--mode", "a", "--mode", "b"}, "'--mode' 은(는) 한 번만 쓸 수 있습니다"},
      {{"-p", "a", "--print", "b"}, "'--print' 은(는) 한 번만 쓸 수 있습니다"},
      {{"--conv=1", "--resume=2"}, "'--resume' 은(는) 한 번만 쓸 수 있습니다"},
      {{"-r1", "--conv", "2"}, "'--conv' 은(는) 한 번만 쓸 수 있습니다"},
      {{"--vm=1"}, "'--vm' 은(는) 값을 받지 않습니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const ParseResult r = parse(c.words);
    EXPECT_EQ(r.exit.code, 2);
    // Compares the first line only; the usage and the hint to --help follow after a blank line.
    EXPECT_EQ(r.exit.err.substr(0, r.exit.err.find('\n')), "오류: " + c.message);
  }
}

TEST(Grammar, DeviceWithoutProofShowsItsHelpOnStandardError) {
  const ParseResult r = parse({"device"});
  EXPECT_EQ(r.exit.code, 2);
  EXPECT_TRUE(r.exit.out.empty());
  EXPECT_NE(r.exit.err.find("사용법: orvo device"), std::string::npos);
  // The two blanks are the indent of a row, so this finds proof in the list of commands and not in
  // some running text.
  EXPECT_NE(r.exit.err.find("  proof"), std::string::npos);
}

TEST(Grammar, HelpWordRule) {
  const ParseResult a = parse({"help", "status"});
  const ParseResult b = parse({"status", "--help"});
  EXPECT_EQ(a.exit.code, 0);
  // The pages are equal because parse_cli rewrites the help word into --help before parsing. That
  // also selects the long description, as the bare `help` below confirms.
  EXPECT_EQ(a.exit.out, b.exit.out);
  EXPECT_NE(a.exit.out.find("사용법: orvo status"), std::string::npos);
  EXPECT_EQ(parse({"help"}).exit.out, parse({"--help"}).exit.out);
}

TEST(Help, HiddenItemsStayHidden) {
  const std::string top = parse({"--help"}).exit.out;
  // Searches the whole page, so mentioning --yes in the help text of another option would fail
  // this as well.
  EXPECT_EQ(top.find("--yes"), std::string::npos);
  EXPECT_EQ(top.find("device"), std::string::npos);
  EXPECT_EQ(parse({"connect", "--help"}).exit.out.find("--yes"), std::string::npos);
  // These three commands declare --yes with a help text of their own. The pattern allows any
  // number of blanks, because the padding depends on the widest label of each page.
  for (const char* cmd : {"upload", "delete", "update"})
    EXPECT_THAT(parse({cmd, "--help"}).exit.out, testing::ContainsRegex("--yes +확인을 건너뜁니다"))
        << cmd;
}

TEST(Help, ShortAndLongDescriptionsAndHeadings) {
  // -h and --help differ only in the opening description: the short page uses about and the long
  // one long_about.
  const std::string short_page = parse({"-h"}).exit.out;
  const std::string long_page = parse({"--help"}).exit.out;
  EXPECT_TRUE(short_page.starts_with(
      "Talvesk Orvo 클라이언트. 쓰는 법: cd <폴더> && orvo (그 폴더를 작업 폴더로 대화를 "
      "시작합니다)\n\n사용법: "));
  EXPECT_TRUE(
      long_page.starts_with("Talvesk Orvo 클라이언트.\n\n쓰는 법: cd <폴더> && orvo\n  그 "
                            "폴더를 작업 폴더(로컬 작업 환경)로"));
  // The folder is the only positional of the root, so its label is the widest and exactly two
  // blanks follow it.
  for (const char* heading :
       {"\n명령:\n", "\n인자:\n  [폴더]  작업 폴더(기본: 지금 폴더).", "\n옵션:\n", "  -h, --help",
        "  -V, --version", "  -r, --resume [<대화 번호>]", "[별칭: --conv]"})
    EXPECT_NE(long_page.find(heading), std::string::npos) << heading;
  // Sections in the order of the subcommand table.
  EXPECT_LT(long_page.find("  login "), long_page.find("  logout "));
  // Rows keep the order in which make_tree adds the commands; moving one there can break these
  // checks.
  EXPECT_LT(long_page.find("  update "), long_page.find("  limits "));

  const std::string login = parse({"help", "login"}).exit.out;
  EXPECT_TRUE(
      login.starts_with("서버에 아이디·비밀번호로 로그인합니다(비밀번호는 화면에 보이지 "
                        "않고 저장하지 않습니다)\n\n사용법: orvo login"));
  EXPECT_NE(login.find("인자:\n  [SERVER]"), std::string::npos);
  // Six blanks are the row indent of two plus the four that stand in for a missing short name.
  EXPECT_NE(login.find("      --id <ID>"), std::string::npos);
  // add_help gives the version option to the root only.
  EXPECT_EQ(login.find("--version"), std::string::npos);
}

TEST(Help, VersionLine) {
  // Holds the version number itself, so it has to change together with kVersion.
  EXPECT_EQ(parse({"-V"}).exit.out, "orvo 0.9.8\n");
  EXPECT_EQ(parse({"--version"}).exit.code, 0);
}

TEST(Checks, Mode) {
  // Blanks and capitals are accepted for the mode, whereas the format below is refused in
  // capitals.
  EXPECT_EQ(check_mode(" Allow ").value(), remote::Mode::Allowlist);
  EXPECT_EQ(check_mode("xyz").error().render(), "--mode 는 read, ask, allow, auto 중 하나입니다");
}

TEST(Checks, Format) {
  EXPECT_EQ(check_format("").value(), OutputFormat::Plain);
  EXPECT_EQ(check_format("default").value(), OutputFormat::Plain);
  EXPECT_EQ(check_format("  json ").value(), OutputFormat::JsonLines);
  // The message quotes the word without the blanks around it.
  EXPECT_EQ(check_format(" JSON ").error().render(),
            "--format 은 default 나 json 입니다(JSON 는 모릅니다)");
}

TEST(Checks, Resume) {
  EXPECT_EQ(check_resume(std::nullopt).value(), ResumeChoice{});
  EXPECT_EQ(check_resume(" ").value().kind, ResumeKind::ChooseFromList);
  EXPECT_EQ(check_resume(" 12 ").value(), (ResumeChoice{ResumeKind::Conversation, 12}));
  EXPECT_EQ(check_resume("+7").value(), (ResumeChoice{ResumeKind::Conversation, 7}));
  // "0" and "-3" are numbers but not above zero, and "+" and "-" have no digits. The last is the
  // smallest 64-bit number: it parses without overflow and is refused only for being negative.
  for (const char* bad :
       {"myfolder", "1.5", "0", "-3", "+", "-", "99999999999999999999", "-9223372036854775808"}) {
    auto r = check_resume(std::string(bad));
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().render(), "-r 다음에는 대화 번호를 씁니다(" + std::string(bad) +
                                      " 은 번호가 아닙니다). 폴더를 함께 주려면 orvo <폴더> -r "
                                      "처럼 폴더를 앞에 씁니다");
  }
}

}  // namespace
}  // namespace orvo
