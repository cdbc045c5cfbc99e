/*
 * Drives choose_project from end to end: a temporary folder, a memo and string streams stand in
 * for the user's side, and a test server holds the projects and the repository registrations. A
 * test adds projects, sets the flag, the memo or a working copy, calls choose, then compares the
 * project opened, the text on both outputs, the requests received and what the memo now holds.
 * Output and memo carry over between calls in one test, so tests that call it repeatedly reset
 * what they compare. One test uses a terminal instead of the streams; the last groups call the
 * memo and naming functions directly.
 */
#include "chat/project_choice.h"

#include <sstream>

#include <gtest/gtest.h>

#include "base/json/json.h"
#include "chat/test_chat.h"
#include "os/lookup.h"
#include "testing/process.h"
#include "testing/terminal.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;
using testing_support::TempDir;

// Serves both as the clone's remote and as the address registered on the server; the repository
// tests need the two to be equal.
constexpr const char* kOrigin = "https://git.example/org/app.git";

// Ties the temporary folder and the test server to the options and the memo, so that each test
// starts with an empty memo for that server.
class ProjectChoiceTest : public test::ServerTest {
 protected:
  TempDir work;
  ChatOptions options;
  Memo memo;
  std::istringstream in;
  // Both collect text over all calls of a test; a test that expects exact text from a later call
  // empties them first.
  std::ostringstream out, err;

  ProjectChoiceTest() {
    options.folder = work.path();
    memo.server = server.url();
  }
  ChatIo io() { return ChatIo{&in, &out, &err}; }
  // Computed anew on each call, because a test may change the options after the fixture is built:
  // with options.vm set there is no key.
  std::optional<std::string> key() { return folder_key(options); }
  // An empty typed text means end of input at once, which differs from an empty line.
  Result<ProjectChoice> choose(bool interactive, std::string typed = "") {
    // Replacing the text leaves the stream's end-of-file and failure flags set, so without this a
    // second call in the same test would read nothing.
    in.clear();
    in.str(std::move(typed));
    return choose_project(c, options, memo, interactive, key(), io());
  }
  // The work folder as a git clone of kOrigin with one commit.
  void make_clone() {
    const auto git = [&](std::vector<std::string> args) {
      // The identity goes on the command line so that the commit works on a machine without a git
      // configuration. Four arguments are put in front, which makes args[4] the subcommand shown
      // on failure.
      args.insert(args.begin(), {"-c", "user.name=t", "-c", "user.email=t@t"});
      ASSERT_TRUE(os::run_capture("git", args, work.path())) << args[4];
    };
    git({"init", "-q"});
    git({"remote", "add", "origin", kOrigin});
    // The commit needs no files; it is there to give the repository a root commit, whose hash one
    // test looks for in the match query.
    git({"commit", "-q", "--allow-empty", "-m", "first"});
  }
  // Needs at least one namespace request to have been made, since it takes the last element.
  std::string last_body() { return json::to_compact_text(chat.namespace_bodies().back()); }
  // Added in the order 7, 8, 9, but listed as app, ops, web, because group projects sort by their
  // label. Answer 2 therefore opens number 9, not number 8.
  void add_three() {
    chat.add_project(testing_support::personal_project(7, "app"));
    chat.add_project(testing_support::group_project(8, "web", "플랫폼"));
    chat.add_project(testing_support::group_project(9, "ops", "운영"));
  }
};

TEST_F(ProjectChoiceTest, TheFlagDecidesByNumberOrNameWithoutAsking) {
  add_three();
  make_clone();
  // A registration that points to another project: if the flag did not come first, ops would open
  // instead of web. The count of zero match requests below shows that the repository is not even
  // looked up.
  chat.register_repo(testing_support::git_repo(9, kOrigin));
  options.project = "8";
  const ProjectChoice pc = choose(true).value();
  EXPECT_EQ(pc.project, "web");
  EXPECT_EQ(pc.namespace_name, "default");
  EXPECT_EQ(last_body(), R"({"namespace":"default","project_id":8})");
  EXPECT_EQ(server.count("GET", "/api/repos/match"), 0u);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(memo.project, "8");
  EXPECT_EQ(memo.folders.at(*key()), "8");
  EXPECT_EQ(memo.namespace_name, "default");

  // The blanks around the name are trimmed before it is sent, and a name travels as "project"
  // where a number travels as "project_id".
  options.project = " app ";
  options.namespace_name = "work";
  EXPECT_EQ(choose(true).value().project, "app");
  EXPECT_EQ(last_body(), R"({"namespace":"work","project":"app"})");
  EXPECT_EQ(memo.folders.at(*key()), "7");  // the key is remembered, not the typed name
  EXPECT_EQ(memo.namespace_name, "work");

  // A project given on the command line that is gone is an error: no fallback.
  chat.add_project(testing_support::personal_project(1, "기본", true));
  options.project = "77";
  const auto gone = choose(true);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().render(), "프로젝트를 찾지 못했습니다");
}

// The memo's namespace counts only while the flag is unset. The first test covers the third step,
// "default", with both empty.
TEST_F(ProjectChoiceTest, NamespaceFromTheFlagTheMemoOrDefault) {
  add_three();
  options.project = "7";
  memo.namespace_name = "remembered";
  EXPECT_EQ(choose(false).value().namespace_name, "remembered");
  options.namespace_name = "given";
  EXPECT_EQ(choose(false).value().namespace_name, "given");
}

// One registration decides without a prompt even though a terminal is allowed; the note on
// standard error tells the user why this project was opened.
TEST_F(ProjectChoiceTest, ARepositoryRegisteredInOneProjectOpensItWithANote) {
  add_three();
  make_clone();
  chat.register_repo(testing_support::git_repo(8, kOrigin));
  const ProjectChoice pc = choose(true).value();
  EXPECT_EQ(pc.project, "web");
  EXPECT_EQ(err.str(),
            "이 폴더의 저장소가 등록된 web(플랫폼) 프로젝트로 엽니다. 다른 프로젝트는 "
            "--project 로 지정합니다.\n");
  EXPECT_EQ(out.str(), "");
  const auto queries = chat.match_queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].at("origin"), kOrigin);
  // A SHA-1 commit hash in hexadecimal has 40 digits.
  EXPECT_EQ(queries[0].at("root").size(), 40u);
}

TEST_F(ProjectChoiceTest, ASubversionWorkingCopyIsMatchedByItsAddress) {
  add_three();
  const std::string uuid = "13f79535-47bb-0310-9956-ffa450edef68";
  // A working copy in the old format: its entries file names the folder's
  // address, the repository root and the repository's UUID.
  work.write(".svn/entries",
             "10\n\ndir\n3\nsvn://svn.example/repo/trunk\nsvn://svn.example/repo\n"
             "\n\n" +
                 uuid + "\n\f\n");
  // The address, the root and the UUID repeat those in the entries file, so the project is found
  // only if the folder's facts were read from that file.
  chat.register_repo(
      testing_support::svn_repo(9, "svn://svn.example/repo/trunk", "svn://svn.example/repo", uuid));
  EXPECT_EQ(choose(true).value().project, "ops");
  EXPECT_EQ(err.str(),
            "이 폴더의 저장소가 등록된 ops(운영) 프로젝트로 엽니다. 다른 프로젝트는 --project 로 "
            "지정합니다.\n");
  const auto queries = chat.match_queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].at("kind"), "svn");
  EXPECT_EQ(queries[0].at("uuid"), uuid);
}

// The folder's own entry names 9 and the repository is registered in 8. The entry wins, and the
// empty standard error shows that the registration note was not given.
TEST_F(ProjectChoiceTest, ARememberedProjectStaysWhenTheRepositoryIsElsewhere) {
  add_three();
  make_clone();
  chat.register_repo(testing_support::git_repo(8, kOrigin));
  memo.folders[*key()] = "9";
  EXPECT_EQ(choose(true).value().project, "ops");
  EXPECT_EQ(err.str(), "");
}

TEST_F(ProjectChoiceTest, WithoutAFolderKeyTheLastProjectIsRememberedAndNoFactsGathered) {
  add_three();
  make_clone();
  chat.register_repo(testing_support::git_repo(8, kOrigin));
  // Takes the folder key away. The clone and its registration would otherwise lead to web, so
  // opening ops shows that memo.project was used in their place.
  options.vm = true;
  memo.project = "9";
  EXPECT_EQ(choose(true).value().project, "ops");
  EXPECT_EQ(server.count("GET", "/api/repos/match"), 0u);
  // Without a key there is nothing to store the choice under; only memo.project can keep it.
  EXPECT_TRUE(memo.folders.empty());
}

// The folder has a key but no entry, so memo.project (9) is passed over and the default project
// opens; afterwards memo.project holds that choice, 1.
TEST_F(ProjectChoiceTest, AFolderWithoutItsOwnEntryIgnoresTheLastProjectUntilTheEnd) {
  add_three();
  chat.add_project(testing_support::personal_project(1, "기본", true));
  memo.project = "9";
  // The default project is chosen without a prompt.
  EXPECT_EQ(choose(true).value().project, "기본");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(memo.project, "1");
}

// The only project is neither personal nor the default, so it is its being alone that decides.
TEST_F(ProjectChoiceTest, ASingleProjectIsChosenWithoutAPrompt) {
  chat.add_project(testing_support::group_project(9, "ops", "운영"));
  EXPECT_EQ(choose(true).value().project, "ops");
  EXPECT_EQ(out.str(), "");
}

TEST_F(ProjectChoiceTest, WithoutATerminalOnlyTheLastProjectOrTheFlagDecide) {
  add_three();
  const auto r = choose(false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "--project 로 프로젝트를 지정하십시오");
  EXPECT_EQ(out.str(), "");
  // The same folder, still without an entry, now opens the last project: when nobody can be asked,
  // memo.project is used before giving up. With a terminal it would have been passed over.
  memo.project = "9";
  EXPECT_EQ(choose(false).value().project, "ops");
}

// A signed number is accepted when it is in the list, so " +3 " opens the third row, web. Out of
// range, plain digits get the range error, while "+9" is treated as a project argument and gets
// that parser's error. An empty line and the end of input count as no choice; other text is taken
// as a new name, with the blanks around it removed.
TEST_F(ProjectChoiceTest, NumberedChoiceAnswers) {
  add_three();
  struct Case {
    std::string typed;
    std::string project;  // the project opened
    std::string error;
  } cases[] = {
      {"2\n", "ops", ""},
      {" +3 \n", "web", ""},
      {"0\n", "", "목록에 있는 번호를 고릅니다(1~3)"},
      {"4\n", "", "목록에 있는 번호를 고릅니다(1~3)"},
      {"99999999999999999999999\n", "", "목록에 있는 번호를 고릅니다(1~3)"},
      {"+9\n", "", "프로젝트 번호는 1 이상의 숫자로 적습니다: +9"},
      {"\n", "", "프로젝트를 선택하지 않았습니다"},
      {"", "", "프로젝트를 선택하지 않았습니다"},
      {"  new name  \n", "new name", ""},  // last: it adds a project to the list
  };
  for (const Case& k : cases) {
    out.str("");
    // A successful case stores its project for this folder; left in place, it would open in the
    // next case without a prompt.
    memo.folders.clear();
    const auto r = choose(true, k.typed);
    if (k.error.empty()) {
      ASSERT_TRUE(r.has_value()) << k.typed << r.error().render();
      EXPECT_EQ(r->project, k.project) << k.typed;
    } else {
      ASSERT_FALSE(r.has_value()) << k.typed;
      EXPECT_EQ(r.error().render(), k.error) << k.typed;
    }
    // Checked for the failing cases too, as the list is printed before the answer is read. The
    // numbering runs on across the headings.
    EXPECT_EQ(out.str(),
              "이 폴더에서 사용할 프로젝트의 번호를 선택하십시오. 새 이름을 입력하면 프로젝트를 "
              "생성합니다:\n"
              "  [내 프로젝트]\n"
              "  1) app\n"
              "  [그룹 운영]\n"
              "  2) ops (운영)\n"
              "  [그룹 플랫폼]\n"
              "  3) web (플랫폼)\n"
              "프로젝트: ");
  }
}

// With no rows the range in the error reads 1~0, so no number can be right, but a name still
// creates a project.
TEST_F(ProjectChoiceTest, AnEmptyListStillTakesANewName) {
  const auto number = choose(true, "1\n");
  ASSERT_FALSE(number.has_value());
  EXPECT_EQ(number.error().render(), "목록에 있는 번호를 고릅니다(1~0)");
  EXPECT_EQ(out.str(),
            "이 폴더에서 사용할 프로젝트의 번호를 선택하십시오. 새 이름을 입력하면 프로젝트를 "
            "생성합니다:\n프로젝트: ");
  EXPECT_EQ(choose(true, "first\n").value().project, "first");
}

// Unlike a missing project given by the flag, a missing remembered one is replaced by the default
// with a note, and the folder's entry changes from 77 to 1, so the note does not come back at the
// next start.
TEST_F(ProjectChoiceTest, ARememberedProjectThatIsGoneFallsBackToTheDefault) {
  chat.add_project(testing_support::personal_project(1, "기본", true));
  memo.folders[*key()] = "77";
  const ProjectChoice pc = choose(true).value();
  EXPECT_EQ(pc.project, "기본");
  EXPECT_EQ(err.str(), "기억한 프로젝트를 열 수 없어 기본 프로젝트로 엽니다.\n");
  EXPECT_EQ(memo.folders.at(*key()), "1");
}

TEST_F(ProjectChoiceTest, ANameSharedWithAnUnreachableProjectGetsANote) {
  // Differs from the typed name only in case. The name opens another project, "web", and the note
  // gives the number by which this one can be reached.
  chat.add_project(testing_support::group_project(8, "Web", "플랫폼"));
  options.project = "web";
  const ProjectChoice pc = choose(true).value();
  EXPECT_EQ(pc.project, "web");
  EXPECT_EQ(err.str(),
            "이름이 같은 프로젝트가 있습니다(그룹 플랫폼, 번호 8). 이름으로는 열리지 않아 그 "
            "프로젝트는 --project 8 로 엽니다.\n");
  err.str("");
  options.project = "8";  // a number gives no note
  choose(true).value();
  EXPECT_EQ(err.str(), "");
}

// The note carries the server's group name: a terminal title sequence in it
// reaches standard error as visible escapes.
TEST_F(ProjectChoiceTest, TheSameNameNoteIsCleaned) {
  // Holds an escape, a bell and a right-to-left override. Each must come out as its code point in
  // text, while the printable characters between them stay as they are.
  chat.add_project(testing_support::group_project(8, "Web", "\x1b]0;T\x07\u202e"));
  options.project = "web";
  choose(true).value();
  EXPECT_EQ(err.str(),
            "이름이 같은 프로젝트가 있습니다(그룹 \\u{001B}]0;T\\u{0007}\\u{202E}, 번호 8). "
            "이름으로는 열리지 않아 그 프로젝트는 --project 8 로 엽니다.\n");
}

// The repository is registered in two projects: they head the list on a real
// terminal and the answer picks among them.
TEST_F(ProjectChoiceTest, SeveralRegistrationsAskOnATerminal) {
  add_three();
  chat.add_project(testing_support::personal_project(1, "기본", true));
  make_clone();
  chat.register_repo(testing_support::git_repo(9, kOrigin));
  chat.register_repo(testing_support::git_repo(8, kOrigin));
  const std::optional<std::string> folder = key();
  // The outcome comes back as the printed CHOSE line and the exit status, which is why the
  // function has a memo of its own. No ChatIo is passed, so the choice uses the terminal itself.
  testing_support::Terminal t([&] {
    Memo m;
    m.server = server.url();
    const Result<ProjectChoice> pc = choose_project(c, options, m, true, folder);
    // Indexing gives an empty text when nothing was remembered, so the line can be printed after a
    // failure as well.
    std::cout << "\nCHOSE " << (pc ? pc->project : pc.error().render()) << " " << m.folders[*folder]
              << std::endl;
    return pc.has_value();
  });
  ASSERT_TRUE(t.started());
  // The terminal turns each line feed into a carriage return and a line feed. The registered
  // projects are not repeated further down, and the rest go on from number 3. A default project
  // exists, yet the question is still asked.
  ASSERT_TRUE(
      t.expect("이 폴더의 저장소가 여러 프로젝트에 등록되어 있습니다.\r\n"
               "이 폴더에서 사용할 프로젝트의 번호를 선택하십시오. 새 이름을 입력하면 "
               "프로젝트를 생성합니다:\r\n"
               "  [이 저장소가 등록된 프로젝트]\r\n"
               "  1) ops (운영)\r\n"
               "  2) web (플랫폼)\r\n"
               "  [내 프로젝트]\r\n"
               "  3) 기본 (기본)\r\n"
               "  4) app\r\n"
               "프로젝트: "))
      << t.output();
  t.type("2\n");
  ASSERT_TRUE(t.expect("CHOSE web 8")) << t.output();
  EXPECT_EQ(WEXITSTATUS(t.finish()), 0) << t.output();
}

TEST(RememberFolders, TheOldestChoiceGoesPastTwoHundred) {
  Memo m;
  for (int i = 0; i < 200; ++i) {
    // The times run from 1000 to 1199, so "/f/0" is the oldest folder that has a time.
    remember_folder_choice_at(m, "/f/" + std::to_string(i), "p", 1000 + static_cast<uint64_t>(i));
  }
  m.folders_at.erase("/f/150");  // a folder without a time counts as the oldest
  remember_folder_choice_at(m, std::string("/f/new"), "q", 5000);
  EXPECT_EQ(m.folders.size(), 200u);
  EXPECT_FALSE(m.folders.contains("/f/150"));
  EXPECT_TRUE(m.folders.contains("/f/0"));
  // Now every folder has a time, so the smallest one, 1000, goes, and its entry leaves both maps.
  remember_folder_choice_at(m, std::string("/f/newer"), "q", 6000);
  EXPECT_FALSE(m.folders.contains("/f/0"));
  EXPECT_FALSE(m.folders_at.contains("/f/0"));
  EXPECT_EQ(m.folders.size(), 200u);
  EXPECT_EQ(m.project, "q");

  // Without a key only memo.project changes; no folder is added or dropped.
  remember_folder_choice_at(m, std::nullopt, "z", 7000);
  EXPECT_EQ(m.project, "z");
  EXPECT_EQ(m.folders.size(), 200u);
  remember_folder_choice(m, std::string("/f/now"), "n");
  // A clock counting seconds would give a value about a thousand times smaller, so this bound
  // checks the unit.
  EXPECT_GT(m.folders_at.at("/f/now"), 1'600'000'000'000u);
}

TEST(RememberFolders, RememberedValue) {
  Memo m;
  m.project = "last";
  m.folders["/a"] = "a";
  ChatOptions o;
  EXPECT_EQ(folder_remembered_value(o, m, std::string("/a")), "a");
  // A folder with a key but no entry gives none; memo.project stands in only when there is no key
  // at all.
  EXPECT_EQ(folder_remembered_value(o, m, std::string("/b")), std::nullopt);
  EXPECT_EQ(folder_remembered_value(o, m, std::nullopt), "last");
  o.project = "flag";
  EXPECT_EQ(folder_remembered_value(o, m, std::string("/a")), "flag");
}

TEST(ProjectDescriptions, WhereANameWouldBeRegistered) {
  // Rows 3, 4 and 6 have the same name once case and blanks are evened out. The personal row 4 is
  // chosen over the whole-group row 3, and row 6, which a name cannot reach, supplies the note.
  const std::vector<ProjectRow> rows = {
      {"3", "Shared  App", "전체", true, false},
      {"4", "shared app", "개인", true, false},
      {"5", "other", "개인", true, false},
      {"6", "SHARED APP", "그룹 g", false, false},
  };
  const ProjectDescription own = describe_project_choice(rows, " shared\tapp ");
  EXPECT_EQ(own.text, "내 개인 프로젝트 shared app(번호 4)");
  EXPECT_EQ(own.note,
            "이름이 같은 프로젝트가 있습니다(그룹 g, 번호 6). 이름으로는 열리지 않아 그 "
            "프로젝트는 --project 6 로 엽니다.");
  // With row 3 alone the name leads to the existing whole-group project, printed with its own
  // spelling and its two blanks.
  const std::vector<ProjectRow> shared(rows.begin(), rows.begin() + 1);
  EXPECT_EQ(describe_project_choice(shared, "shared app").text,
            "전체 그룹의 기존 프로젝트 Shared  App(번호 3)");
  const ProjectDescription fresh = describe_project_choice(rows, "new");
  EXPECT_EQ(fresh.text, "새로 만들 개인 프로젝트 'new'");
  EXPECT_EQ(fresh.note, std::nullopt);
  // Control sequences in the key, the name and the group label: names are compared as they came,
  // and each part is made visible only when the text is built.
  const std::vector<ProjectRow> hostile = {
      {"3\x1b[2J", "x\x1b]0;T\x07", "개인", true, false},
      {"6", "X\x1b]0;T\x07", "그룹 \x1b]0;T\x07", false, false},
  };
  const ProjectDescription h = describe_project_choice(hostile, "x\x1b]0;T\x07");
  EXPECT_EQ(h.text, "내 개인 프로젝트 x\\u{001B}]0;T\\u{0007}(번호 3\\u{001B}[2J)");
  EXPECT_EQ(h.note,
            "이름이 같은 프로젝트가 있습니다(그룹 \\u{001B}]0;T\\u{0007}, 번호 6). 이름으로는 "
            "열리지 않아 그 프로젝트는 --project 6 로 엽니다.");
  EXPECT_EQ(describe_project_choice({}, "n\x1b").text, "새로 만들 개인 프로젝트 'n\\u{001B}'");
  // Lower-casing covers letters outside ASCII, and the ideographic space U+3000 separates words
  // like a blank or a tab.
  EXPECT_EQ(normalize_project_name("  Ärger \u3000 im\tBüro "), "ärger im büro");
}

}  // namespace
}  // namespace orvo::chat
