/*
 * Checks how ignore text becomes rules, how rules are gathered from folders, and what verdict they
 * give for a path. Tables of probes state the expected answers, and one set of them is also put to
 * git's own check on the same tree where git is installed. Tests that read ignore files first
 * write them into a TempDir, then make rules for a root and load them, and only then ask for a
 * verdict, since a verdict rests on what has been loaded. The other tests cover built-in names,
 * files that add no rules, load order, rules built by hand and costly patterns.
 */
#include "snapshot/ignore/rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "testing/process.h"

namespace snapshot::ignore {
namespace {

using testing_support::TempDir;

// The whole rule list is compared, so a lost, extra or reordered rule fails as well as a wrong
// flag.
TEST(IgnoreText, LinesBecomeRules) {
  struct Case {
    std::string text;
    std::vector<IgnoreRule> rules;  // base "b"
  };
  // The defaults describe a plain pattern, so a case spells out only what differs: rule("build",
  // false, true) is not negated but takes folders only.
  const auto rule = [](std::string pattern, bool negate = false, bool dir_only = false,
                       bool anchored = false) {
    return IgnoreRule{"b", std::move(pattern), negate, dir_only, anchored};
  };
  const Case cases[] = {
      {"*.tmp", {rule("*.tmp")}},
      {"\\#notes", {rule("#notes")}},
      {"\\!important", {rule("!important")}},
      {"!\\#x", {rule("#x", true)}},
      {"foo\\ ", {rule("foo\\ ")}},
      {"foo  ", {rule("foo")}},
      {"foo\\\\ ", {rule("foo\\\\")}},  // the backslash is escaped, the space is not
      {"foo\t", {rule("foo\t")}},       // only spaces are trimmed
      {"/", {}},
      {"!", {}},
      {"#x", {}},
      {"   ", {}},
      {"", {}},
      {"build/", {rule("build", false, true)}},
      {"/out", {rule("out", false, false, true)}},
      {"doc/*.md", {rule("doc/*.md", false, false, true)}},
      {"!/a/**//", {rule("a/**", true, true, true)}},
      {"x\r\ny\r", {rule("x"), rule("y\r")}},  // a last line's carriage return stays
      {"a\n\n# c\n!b\n", {rule("a"), rule("b", true)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ignore_text("b", c.text), c.rules) << c.text;
  }
}

// Tries the PATH folders in order and returns the first candidate that may be executed. An empty
// result means none was found, which the git test takes as git not being installed.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  // A string must not be built from a null pointer, so an unset PATH is read as an empty one.
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The path is relative to the root of the tree. is_dir decides both what make_tree creates and
// what is_ignored is told, so the two cannot drift apart.
struct Probe {
  std::string path;
  bool is_dir;
  bool ignored;
};

// All probes of a scenario live in one tree at the same time, so no path may be needed both as a
// file and as a folder: with "gen/x.c" among the probes, "gen" has to be a folder.
struct Scenario {
  std::string name;
  std::map<std::string, std::string> ignore_files;  // relative path to content
  std::vector<Probe> probes;
};

// Names below avoid the built-in lists, so that the rules alone decide and
// git's own check can judge the same tree.
const Scenario kScenarios[] = {
    {"patterns",
     {{".gitignore",
       "*.tmp\n!keep.tmp\n/top\ngen/\ndoc/*.md\na/**/z\n\\#notes\nfoo\\ \nbar  \nCache\n"
       "[a-c]x\n[!m-o]y\n"},
      {"sub/.gitignore", "only\n/anch\n!*.tmp\nsub\n"}},
     {
         {"x.tmp", false, true},
         {"d/x.tmp", false, true},
         {"keep.tmp", false, false},
         {"d/keep.tmp", false, false},
         {"top", false, true},
         {"src/top", false, false},
         {"gen", true, true},
         {"gen/x.c", false, true},
         {"src/gen", false, false},
         {"doc/a.md", false, true},
         {"x/doc/a.md", false, false},
         {"doc/deeper/a.md", false, false},
         {"a/z", false, true},
         {"a/b/c/z", false, true},
         {"a/zz", false, false},
         {"#notes", false, true},
         {"foo ", false, true},
         {"foo", false, false},
         {"bar", false, true},
         {"Cache", true, true},
         {"cache", true, false},
         {"bx", false, true},
         {"dx", false, false},
         {"ay", false, true},
         {"ny", false, false},
         {"sub/only", false, true},
         {"sub/deep/only", false, true},
         {"sub/anch", false, true},
         {"sub/deep/anch", false, false},
         {"sub/y.tmp", false, false},
         {"sub", true, false},
         {"sub/sub", false, true},
     }},
    {"last rule wins",
     {{".gitignore", "!keep.tmp\n*.tmp\n"}, {"in/.gitignore", "!keep.tmp\n"}},
     {
         {"keep.tmp", false, true},
         {"in/keep.tmp", false, false},
         {"in/deeper/keep.tmp", false, false},
     }},
    {"ignored folders stay ignored",
     {{".gitignore", "gen/\n!gen/keep\nlib\n!lib/\n"}},
     {
         {"gen/keep", false, true},
         {"lib", true, false},
         {"lib/x", false, false},
         {"sub/lib", false, true},
     }},
};

void make_tree(const TempDir& dir, const Scenario& s) {
  for (const auto& [path, text] : s.ignore_files) dir.write(path, text);
  for (const Probe& p : s.probes) {
    // git is given only the path and looks up its type on disk, so a probe for a folder-only
    // pattern such as "gen/" has to exist with the right type.
    if (p.is_dir) {
      std::filesystem::create_directories(dir.file(p.path));
    } else {
      dir.write(p.path, "x");
    }
  }
}

// The probes that git's own check calls ignored.
std::set<std::string> git_ignored(const TempDir& dir, const std::string& git, const Scenario& s) {
  testing_support::ProcessOptions options;
  options.cwd = dir.path();
  // Home and config folders point into the temporary tree and the system-wide config is off, so
  // that a developer's own global excludes cannot change git's answers.
  options.env = {
      {"HOME", dir.path()}, {"XDG_CONFIG_HOME", dir.path()}, {"GIT_CONFIG_NOSYSTEM", "1"}};
  // check-ignore works only inside a repository, so an empty one is made first, before any input
  // is set in the options.
  EXPECT_EQ(testing_support::run_process(git, {"init", "-q"}, options).code, 0);
  // Under -z a NUL ends each path in both directions, so names such as "foo " and "#notes" go to
  // git and come back without quoting.
  for (const Probe& p : s.probes) options.input += p.path + '\0';
  const auto r =
      testing_support::run_process(git, {"check-ignore", "--no-index", "--stdin", "-z"}, options);
  // check-ignore exits with 0 when some path is ignored and with 1 when none is; other codes are
  // real errors.
  EXPECT_TRUE(r.code == 0 || r.code == 1) << r.err;
  std::set<std::string> out;
  std::stringstream lines(r.out);
  // Without its verbose option git prints only the paths it excludes, so a probe missing from the
  // set counts as kept.
  for (std::string path; std::getline(lines, path, '\0');) out.insert(path);
  return out;
}

// The scenarios pin down how rules override one another. For "sub/y.tmp" the root's "*.tmp"
// matches, but "!*.tmp" from the inner folder comes later and wins. "gen/keep" stays ignored in
// spite of "!gen/keep", because its folder is ignored already. "sub/lib" is a file, so "lib" takes
// it and the folder-only "!lib/" does not bring it back.
TEST(IgnoreRules, AgreeWithGitOnTheSameTree) {
  const std::string git = find_program("git");
  for (const Scenario& s : kScenarios) {
    TempDir dir;
    make_tree(dir, s);
    // One git run answers for the whole scenario. Without git the set stays empty and is not
    // consulted below.
    const std::set<std::string> by_git =
        git.empty() ? std::set<std::string>() : git_ignored(dir, git, s);
    for (const Probe& p : s.probes) {
      // Fresh rules for each probe, loaded along its own path only, so that a verdict cannot lean
      // on a folder that an earlier probe had loaded.
      IgnoreRules rules = new_ignore_rules(dir.path());
      load_along_path(rules, p.path);
      EXPECT_EQ(is_ignored(rules, p.path, p.is_dir), p.ignored) << s.name << ": " << p.path;
      if (!git.empty()) {
        EXPECT_EQ(by_git.contains(p.path), p.ignored) << s.name << ": git on " << p.path;
      }
    }
  }
  // GTEST_SKIP leaves the test at once, so it comes after the loops; placed earlier, it would drop
  // the checks that need no git.
  if (git.empty()) GTEST_SKIP() << "git is not installed: the rules were checked alone";
}

// Built-in names count only where no rule matches. "src/app.log" is ignored by its name alone but
// kept once "!app.log" is loaded, while "src/other.log" is met by no rule and stays ignored in
// both columns.
TEST(IgnoreRules, BuiltInNamesWhereNoRuleSpeaks) {
  TempDir dir;
  dir.write(".gitignore", "!app.log\n!node_modules\nfoo/**\n");
  // This root is never created and lies just below the folder with the ignore file. Rules above a
  // root are not applied, so the set stays empty.
  IgnoreRules none = new_ignore_rules(dir.file("empty"));
  load_along_path(none, "x");
  IgnoreRules rules = new_ignore_rules(dir.path());
  // The only ignore file is at the root, so loading along any one path is enough for all the
  // cases.
  load_along_path(rules, "x");
  struct Case {
    std::string path;
    bool is_dir;
    bool without_rules, with_rules;
  };
  const Case cases[] = {
      {"node_modules/x.js", false, true, false},
      {"src/node_modules", true, true, false},
      {"node_modules", false, false, false},  // the name list is for folders
      {"src/app.log", false, true, false},
      {"src/other.log", false, true, true},
      {"build/out.o", false, true, true},
      {"build", false, false, false},
      {"a/.DS_Store", false, true, true},
      {"Thumbs.db", false, true, true},
      {".swp", false, true, true},
      {"x.pyc", true, false, false},  // a folder is no junk file
      {"Node_modules/x", false, false, false},
      {"foo", true, false, true},  // "foo/**" also takes the folder itself
      {"foo/a", false, false, true},
      {"src/main.c", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_ignored(none, c.path, c.is_dir), c.without_rules) << c.path;
    EXPECT_EQ(is_ignored(rules, c.path, c.is_dir), c.with_rules) << c.path;
  }
  EXPECT_TRUE(is_skipped_dir_name("mypy_cache"));
  EXPECT_FALSE(is_skipped_dir_name(".mypy_cache"));
  EXPECT_TRUE(is_skipped_dir_name(".nyc_output"));
}

// The verdict keeps "no rule matched" apart from "a rule keeps it". The built-in lists take no
// part here: "node_modules" gives NoMatch.
TEST(IgnoreRules, VerdictOfTheRulesAlone) {
  TempDir dir;
  dir.write(".gitignore", "*.tmp\n!keep.tmp\n");
  IgnoreRules rules = new_ignore_rules(dir.path());
  load_gitignore(rules, dir.path());
  EXPECT_EQ(rule_verdict(rules, "a.tmp", false), IgnoreVerdict::Ignored);
  EXPECT_EQ(rule_verdict(rules, "keep.tmp", false), IgnoreVerdict::Kept);
  EXPECT_EQ(rule_verdict(rules, "node_modules", true), IgnoreVerdict::NoMatch);
}

TEST(IgnoreRules, UnusableFilesAddNothing) {
  TempDir dir;
  const std::string line = "*.tmp\n";
  // The first six bytes are overwritten with "*.tmp\n" and the size stays at the limit. What
  // follows is one long comment line, so the file gives exactly one rule.
  std::string exact(kMaxIgnoreFileBytes, '#');
  exact.replace(0, line.size(), line);
  dir.write("exact/.gitignore", exact);
  // One byte more than the limit makes the whole file count for nothing; the rule at its start is
  // not used either.
  dir.write("over/.gitignore", exact + "\n");
  dir.write("bad-utf8/.gitignore", "*.tmp\n\xff\n");
  dir.write("target/.gitignore", "*.tmp\n");
  std::filesystem::create_directories(dir.file("linked"));
  // The target is a regular file with a good rule, so an empty result can only come from the
  // ignore file being a link.
  ASSERT_EQ(symlink(dir.file("target/.gitignore").c_str(), dir.file("linked/.gitignore").c_str()),
            0);
  std::filesystem::create_directories(dir.file("folder/.gitignore"));
  struct Case {
    std::string folder;
    size_t rules;
  };
  for (const Case& c : {Case{"exact", 1}, Case{"over", 0}, Case{"bad-utf8", 0}, Case{"linked", 0},
                        Case{"folder", 0}, Case{"missing", 0}}) {
    IgnoreRules rules = new_ignore_rules(dir.file(c.folder));
    load_along_path(rules, "x.tmp");
    EXPECT_EQ(rules.rules.size(), c.rules) << c.folder;
    // The verdict is checked besides the count. No built-in name covers "x.tmp", so without the
    // rule it must come out as kept.
    EXPECT_EQ(is_ignored(rules, "x.tmp", false), c.rules > 0) << c.folder;
  }
}

TEST(IgnoreRules, EachFolderIsReadOnceAndFoldersAboveTheRootOnlyMarked) {
  TempDir dir;
  dir.write(".gitignore", "*\n");  // above the root: never applied
  dir.write("root/.gitignore", "one\n");
  dir.write("root/a/.gitignore", "two\n");
  dir.write("root/a/b/.gitignore", "three\n");
  // The slash at the end must not change the bases worked out below, which are expected as "", "a"
  // and "a/b".
  IgnoreRules rules = new_ignore_rules(dir.file("root") + "/");
  load_along_path(rules, "a/b/c.txt");
  // The second path goes through the same folders, so it must add no rules.
  load_along_path(rules, "a/b/d.txt");
  // Loading the changed file after its folder was read shows that nothing is read twice: a second
  // read would add "changed" to the list.
  dir.write("root/a/.gitignore", "changed\n");
  load_gitignore(rules, dir.file("root/a"));
  std::vector<std::pair<std::string, std::string>> got;
  for (const IgnoreRule& r : rules.rules) got.emplace_back(r.base, r.pattern);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"", "one"}, {"a", "two"}, {"a/b", "three"}}));
  // Folders above the root are marked as loaded up to "/", yet the list just compared holds
  // nothing from them.
  EXPECT_TRUE(rules.loaded.contains(dir.path()));
  EXPECT_TRUE(rules.loaded.contains("/"));
  // If the outer "*" had been applied, this would be ignored.
  EXPECT_FALSE(is_ignored(rules, "x", false));
  // Loading an inner folder first still puts the outer rules before it.
  IgnoreRules inner_first = new_ignore_rules(dir.file("root"));
  // Asking for the innermost folder has to bring in the ones above it, outermost first. The last
  // matching rule wins, so an outer rule placed after an inner one would wrongly override it.
  load_gitignore(inner_first, dir.file("root/a/b"));
  ASSERT_EQ(inner_first.rules.size(), 3u);
  EXPECT_EQ(inner_first.rules.front().pattern, "one");
}

// Rules parsed from text are read once; the same rules made by hand are read
// at each use. Both must give the same verdicts, in an inner folder too.
TEST(IgnoreRules, RulesMadeByHandMatchLikeParsedOnes) {
  const std::string text = "a/**/z\nx/*/y/\n**/gen\n*.o\n!keep.o\nout/\n";
  // The root does not exist and nothing is loaded; the rules are put in directly, with "in/side"
  // as their base.
  IgnoreRules parsed = new_ignore_rules("/nonexistent-root");
  parsed.rules = parse_ignore_text("in/side", text);
  IgnoreRules by_hand = new_ignore_rules("/nonexistent-root");
  for (const IgnoreRule& r : parsed.rules) {
    // Built anew from these five fields instead of copied whole, so that nothing else parsing may
    // have left in the rule comes along.
    by_hand.rules.push_back({r.base, r.pattern, r.negate, r.dir_only, r.anchored});
  }
  struct Case {
    std::string path;
    bool is_dir;
    bool ignored;
  };
  const Case cases[] = {
      {"in/side/a/z", false, true},
      {"in/side/a/b/c/z", false, true},
      {"in/side/q/a/z", false, false},  // anchored at the rule's folder
      {"in/a/z", false, false},         // outside it
      {"in/side/x/m/y", false, false},  // folders only
      {"in/side/x/m/y", true, true},
      {"in/side/x/m/y/f", false, true},  // below an ignored folder
      {"in/side/p/gen/f", false, true},
      {"in/side/d/f.o", false, true},
      {"in/side/d/keep.o", false, false},
      {"in/side/out", false, false},
      {"in/side/out/f", false, true},
      {"in/side", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_ignored(parsed, c.path, c.is_dir), c.ignored) << c.path;
    EXPECT_EQ(is_ignored(by_hand, c.path, c.is_dir), c.ignored) << "by hand: " << c.path;
  }
}

TEST(IgnoreRules, CraftedLineDoesNotHangTheTest) {
  TempDir dir;
  // Both patterns need a "b" that the path below does not have, so neither can match. A matcher
  // that tried each way of sharing the text among the stars would take far too long to find that
  // out.
  dir.write(".gitignore", "*a*a*a*a*a*a*a*a*a*a*a*a*b\n**/**/**/**/**/**/**/**/**/**/**/b\n");
  IgnoreRules rules = new_ignore_rules(dir.path());
  load_gitignore(rules, dir.path());
  std::string deep;
  // Sixty folders of 200 letters and a last name of 250 make 60 * 201 + 250 = 12310 characters.
  // The path is only a string and is never created on disk.
  for (int i = 0; i < 60; ++i) deep += std::string(200, 'a') + "/";
  deep += std::string(250, 'a');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(is_ignored(rules, deep, false));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace snapshot::ignore
