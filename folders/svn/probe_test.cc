/*
 * Tests the probe at three levels: on real working copies made by the Subversion tools, on
 * hand-written administrative folders, and on candidate_paths alone. FakeSvn stands in for the
 * platform and records the folder of each run, so a test can check both the facts returned and
 * whether the command was reached. The real copies are built once and shared by the tests of their
 * fixture; the hand-written ones are new for each test.
 */
#include "folders/svn/probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/utf8.h"
#include "folders/svn/test_db.h"
#include "folders/svn/test_print.h"
#include "testing/process.h"

namespace orvo::svn {
namespace {

namespace fs = std::filesystem;
using folders::Platform;
using remote::SvnInfo;
using test_db::sqlite;
using testing_support::TempDir;

const std::string kUuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// Hangul syllables taken apart into their conjoining jamo.
std::string decomposed(std::string_view text) {
  std::string out;
  for (char32_t c : utf8::decode_all(text)) {
    // Whatever lies outside the block of precomposed syllables is copied as it is.
    if (c < 0xAC00 || c > 0xD7A3) {
      utf8::append(out, c);
      continue;
    }
    // The index splits into lead, vowel and tail, with 28 tails per vowel and 21 × 28 = 588
    // syllables per lead. For "한", U+D55C, it is 10588: lead 18, vowel 0, tail 4, giving U+1112
    // U+1161 U+11AB.
    const char32_t s = c - 0xAC00;
    utf8::append(out, 0x1100 + s / 588);
    utf8::append(out, 0x1161 + s % 588 / 28);
    // Tail 0 means an open syllable, so "가" gives just two jamo.
    if (s % 28 != 0) utf8::append(out, 0x11A7 + s % 28);
  }
  return out;
}

// Runs of `svn` as the probe asks for them, recorded; `answer` gives the
// output for a working folder, or none for a failed run.
struct FakeSvn {
  std::function<std::optional<std::string>(const std::string& folder)> answer;
  bool installed = true;
  std::vector<std::string> folders;

  // The functions capture this object, so it must stay alive and in place while the platform is
  // used. The members not set here are empty, and calling one would throw.
  Platform platform() {
    Platform p;
    p.find_on_path = [this](std::string_view name) -> std::optional<std::string> {
      if (!installed || name != "svn") return std::nullopt;
      return "/usr/bin/svn";
    };
    p.run_capture = [this](std::string_view program, const std::vector<std::string>& args,
                           const std::string& folder) -> std::optional<std::string> {
      EXPECT_EQ(program, "svn");
      EXPECT_EQ(args, (std::vector<std::string>{"info", "--non-interactive", "--xml"}));
      // Recorded before the answer is sought, so failed runs count as well.
      folders.push_back(folder);
      // With no answer set, a run counts as failed.
      return answer ? answer(folder) : std::nullopt;
    };
    return p;
  }
};

// The values go in without XML escaping, so a caller must not pass characters such as "&" or "<".
std::string info_xml(const std::string& url, const std::string& root, const std::string& uuid) {
  return "<?xml version=\"1.0\"?>\n<info>\n<entry kind=\"dir\" path=\".\">\n<url>" + url +
         "</url>\n<repository>\n<root>" + root + "</root>\n<uuid>" + uuid +
         "</uuid>\n</repository>\n</entry>\n</info>\n";
}

std::string entries(const std::string& url, const std::string& root = "") {
  return "10\n\ndir\n3\n" + url + "\n" + root + "\n\n\n" + kUuid + "\n\f\nfile.txt\nfile\n\f\n";
}

// Real working copies: a repository made by svnadmin, checked out over
// file://, with the recorded repository root then rewritten to an svn://
// address (a file:// address is never reported).
class WorkingCopies : public ::testing::Test {
 protected:
  // Runs once for the whole fixture, so a test that changes the copies has to undo it or work on a
  // copy of its own.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    const std::string repo = dir_->file("repo");
    run({"svnadmin", "create", repo});
    uuid_ = run({"svnlook", "uuid", repo});
    // These become the repository's trunk and branches on import; the tree itself stays an
    // ordinary folder without administrative data.
    for (const char* folder :
         {"trunk/a/b", "trunk/한글/폴더", "trunk/가", "trunk/sp ace%", "trunk/sw", "branches/b1/x"})
      fs::create_directories(dir_->file(std::string("tree/") + folder));
    run({"svn", "import", "-q", "-m", "init", dir_->file("tree"), "file://" + repo});
    run({"svn", "checkout", "-q", "file://" + repo + "/trunk", wc()});
    // The branch was imported on its own and shares no history with trunk/sw; without
    // --ignore-ancestry svn would refuse the switch.
    run({"svn", "switch", "-q", "--ignore-ancestry", "^/branches/b1", wc("sw")});
    // A separate checkout inside the first, with its own .svn folder and database.
    run({"svn", "checkout", "-q", "file://" + repo + "/branches/b1", wc("inner")});
    for (const std::string& db : {wc(".svn/wc.db"), wc("inner/.svn/wc.db")})
      sqlite(db, "UPDATE REPOSITORY SET root = 'svn://srv/repo';");
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string run(std::vector<std::string> args) {
    // svn gets a configuration folder inside the temporary one, so the user's settings play no
    // part; svnadmin and svnlook are run without the option.
    if (args[0] == "svn") args.insert(args.begin() + 1, {"--config-dir", dir_->file("config")});
    testing_support::ProcessOptions o;
    // A UTF-8 locale is needed for svn to handle the Korean folder names.
    o.env = {{"LC_ALL", "C.UTF-8"}, {"HOME", dir_->path()}};
    const testing_support::ProcessResult r = testing_support::run_process("/usr/bin/env", args, o);
    // Throwing stops the setup at the failed command, before later steps build on it.
    if (r.code != 0) throw std::runtime_error(args[0] + ": " + r.err);
    // Trimmed because svnlook ends the UUID with a newline, which would spoil the comparison in
    // expected().
    return std::string(utf8::trim(r.out));
  }
  static std::string wc(const std::string& below = "") {
    return below.empty() ? dir_->file("wc") : dir_->file("wc/" + below);
  }
  SvnInfo expected(const std::string& path) {
    return {"svn://srv/repo/" + path, "svn://srv/repo", uuid_};
  }

  FakeSvn svn_;
  static inline std::unique_ptr<TempDir> dir_;
  static inline std::string uuid_;
};

TEST_F(WorkingCopies, FoldersOfTheDatabase) {
  // Several of these folders are not on disk: the probe works from path text and looks for files
  // only in the administrative folders. "a/../a/b" is normalised before the climb.
  struct Case {
    std::string folder;  // below the working copy
    std::string url;     // below the repository root
  } cases[] = {
      {"", "trunk"},
      {"a", "trunk/a"},
      {"a/b/", "trunk/a/b"},
      {"한글/폴더", "trunk/%ED%95%9C%EA%B8%80/%ED%8F%B4%EB%8D%94"},
      {"sp ace%", "trunk/sp%20ace%25"},
      // Folders the database does not know continue the nearest one it does.
      {"a/b/new/deeper", "trunk/a/b/new/deeper"},
      {"a/../a/b", "trunk/a/b"},
      // A switched folder and a working copy inside another.
      {"sw", "branches/b1"},
      {"sw/x/y", "branches/b1/x/y"},
      {"inner/x", "branches/b1/x"},
  };
  Platform platform = svn_.platform();
  for (const Case& c : cases) {
    EXPECT_EQ(probe_working_copy(wc(c.folder), platform), expected(c.url)) << c.folder;
  }
  // No run was recorded, so the database alone answered all the cases.
  EXPECT_TRUE(svn_.folders.empty());
}

TEST_F(WorkingCopies, DecomposedHangulOnDisk) {
  // The database stores "가" composed; a folder whose name holds the same
  // syllable in jamo matches it, and a folder below keeps its own form.
  const std::string jamo = decomposed("가");
  // Were both forms equal, the rename below would change nothing and the test would prove nothing.
  ASSERT_NE(jamo, "가");
  // Only the name on disk changes; the database still holds the composed one.
  fs::rename(wc("가"), wc(jamo));
  fs::create_directories(wc(jamo + "/" + decomposed("나")));
  Platform platform = svn_.platform();
  EXPECT_EQ(probe_working_copy(wc(jamo), platform), expected("trunk/%EA%B0%80"));
  // The known part takes the database's spelling, %EA%B0%80, while "나" below it is unknown there
  // and keeps its two jamo, U+1102 and U+1161, at three bytes each.
  EXPECT_EQ(probe_working_copy(wc(jamo + "/" + decomposed("나")), platform),
            expected("trunk/%EA%B0%80/%E1%84%82%E1%85%A1"));
  // Restores the shared copy for the other tests; failed EXPECT checks do not leave the function,
  // so this still runs.
  fs::rename(wc(jamo), wc("가"));
}

TEST_F(WorkingCopies, OutsideAnyWorkingCopyNothingRuns) {
  Platform platform = svn_.platform();
  EXPECT_EQ(probe_working_copy(dir_->file("tree/trunk/a"), platform), std::nullopt);
  // The climb starts at the top here and must end rather than loop.
  EXPECT_EQ(probe_working_copy("/", platform), std::nullopt);
  EXPECT_TRUE(svn_.folders.empty());
}

TEST_F(WorkingCopies, TheSvnCommandWhenTheFilesFail) {
  // A copy whose repository table goes by another letter case: svn reads
  // it, the probe's own reading of the database does not, and the entries
  // file is of the database's format.
  TempDir copy;
  // The table is renamed in a private copy, since the other tests need the shared one intact.
  fs::copy(wc(), copy.file("wc"), fs::copy_options::recursive);
  // Renamed by way of r, because SQLite compares table names without regard to case and would find
  // the new name taken.
  sqlite(copy.file("wc/.svn/wc.db"),
         "ALTER TABLE REPOSITORY RENAME TO r; ALTER TABLE r RENAME TO repository;");
  FakeSvn real;
  // Runs the real program in the folder the probe asked for, while FakeSvn still records the call.
  real.answer = [&](const std::string& folder) -> std::optional<std::string> {
    testing_support::ProcessOptions o;
    o.env = {{"LC_ALL", "C.UTF-8"}, {"HOME", dir_->path()}};
    o.cwd = folder;
    const auto r = testing_support::run_process("/usr/bin/env",
                                                {"svn", "info", "--non-interactive", "--xml"}, o);
    if (r.code != 0) return std::nullopt;
    return r.out;
  };
  Platform platform = real.platform();
  EXPECT_EQ(probe_working_copy(copy.file("wc/a/b"), platform), expected("trunk/a/b"));
  // One run is enough when the folder itself is versioned.
  EXPECT_EQ(real.folders, std::vector<std::string>{copy.file("wc/a/b")});

  // An unversioned folder: svn fails there and answers in the root.
  fs::create_directories(copy.file("wc/a/새 폴더"));
  real.folders.clear();
  EXPECT_EQ(probe_working_copy(copy.file("wc/a/새 폴더"), platform),
            expected("trunk/a/%EC%83%88%20%ED%8F%B4%EB%8D%94"));
  // The order matters: the folder first, then the root, whose "trunk" is extended by "a/새 폴더", the
  // space becoming %20.
  EXPECT_EQ(real.folders, (std::vector<std::string>{copy.file("wc/a/새 폴더"), copy.file("wc")}));
}

// Hand-made administrative folders.
class AdminFolders : public ::testing::Test {
 protected:
  // Creates the folder with its parents and returns its path, so it can be used directly as the
  // probe's argument.
  std::string folder(const std::string& below) {
    fs::create_directories(dir_.file(below));
    return dir_.file(below);
  }
  TempDir dir_;
  FakeSvn svn_;
};

TEST_F(AdminFolders, EntriesFileOfTheRootAndTheFolderBelow) {
  dir_.write("wc/.svn/entries", entries("svn://srv/r/trunk", "svn://srv/r"));
  Platform platform = svn_.platform();
  // The file describes the root, so "x y/z" is encoded and appended to the URL while the
  // repository root stays unchanged.
  EXPECT_EQ(probe_working_copy(folder("wc/x y/z"), platform),
            (SvnInfo{"svn://srv/r/trunk/x%20y/z", "svn://srv/r", kUuid}));
  EXPECT_EQ(probe_working_copy(folder("wc"), platform),
            (SvnInfo{"svn://srv/r/trunk", "svn://srv/r", kUuid}));
  EXPECT_TRUE(svn_.folders.empty());
}

TEST_F(AdminFolders, WhichAdminFolderCounts) {
  dir_.write("wc/.svn/entries", entries("svn://srv/dot"));
  dir_.write("wc/_svn/entries", entries("svn://srv/underscore"));
  dir_.write("wc/u/_svn/entries", entries("svn://srv/inner"));
  dir_.write("wc/v/.svn/format", "12\n");  // no marker file: not a level
  dir_.write("wc/w/.svn/wc.db/entries", "a folder named like the database does not count");
  Platform platform = svn_.platform();
  // At one level ".svn" is tried before "_svn".
  EXPECT_EQ(probe_working_copy(folder("wc"), platform)->url, "svn://srv/dot");
  // The nearer level wins, even though it has just an "_svn" folder; the parts start anew there,
  // leaving "k".
  EXPECT_EQ(probe_working_copy(folder("wc/u/k"), platform)->url, "svn://srv/inner/k");
  // The climb passes wc/v and ends at wc, so "v" is appended to the outer URL.
  EXPECT_EQ(probe_working_copy(folder("wc/v"), platform)->url, "svn://srv/dot/v");
  EXPECT_EQ(probe_working_copy(folder("wc/w"), platform)->url, "svn://srv/dot/w");
}

TEST_F(AdminFolders, TheSvnCommandInTheFolderThenInTheRoot) {
  // The file marks the root but holds a format above 11, so neither it nor the absent database can
  // answer and the command's turn comes.
  dir_.write("wc/.svn/entries", "12\n");
  const std::string here = folder("wc/a/b");
  // Needs cleaning in every field: the URL carries a user, a trailing slash and a query, the root
  // a trailing slash, and "ABC" is no UUID.
  const std::string xml = info_xml("https://u@srv/r/trunk/a/b/?x=1", "https://srv/r/", "ABC");
  struct Case {
    std::string name;
    std::function<std::optional<std::string>(const std::string&)> answer;
    std::optional<SvnInfo> info;
    size_t runs;
  } cases[] = {
      {"answered in the folder, cleaned", [&](auto) { return xml; },
       SvnInfo{"https://srv/r/trunk/a/b", "https://srv/r", std::nullopt}, 1},
      {"answered in the root, joined",
       [&](const std::string& f) -> std::optional<std::string> {
         // Fails in the folder alone, so the second run, in the root, gets the answer.
         if (f == here) return std::nullopt;
         return info_xml("svn://srv/r/trunk", "svn://srv/r", kUuid);
       },
       SvnInfo{"svn://srv/r/trunk/a/b", "svn://srv/r", kUuid}, 2},
      {"output without a url, twice", [](auto) { return std::string("<info/>"); }, std::nullopt, 2},
      {"failing twice", [](auto) { return std::nullopt; }, std::nullopt, 2},
      {"an address that cannot be reported",
       [&](auto) { return info_xml("file:///srv/r/trunk", "file:///srv/r", kUuid); }, std::nullopt,
       1},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so the count of runs starts at zero.
    FakeSvn svn;
    svn.answer = c.answer;
    Platform platform = svn.platform();
    EXPECT_EQ(probe_working_copy(here, platform), c.info) << c.name;
    EXPECT_EQ(svn.folders.size(), c.runs) << c.name;
  }
  FakeSvn missing;
  missing.answer = [&](auto) { return xml; };
  // The answer would be usable, but the probe looks for the program first and must not run it.
  missing.installed = false;
  Platform platform = missing.platform();
  EXPECT_EQ(probe_working_copy(here, platform), std::nullopt);
  EXPECT_TRUE(missing.folders.empty());
}

TEST_F(AdminFolders, TheFirstSourceWithAnAnswerDecides) {
  // The database gives a file:// address: none, though the entries file
  // and svn would have had a usable one.
  const std::string db = dir_.file("wc/.svn/wc.db");
  fs::create_directories(dir_.file("wc/.svn"));
  // The single row describes the root folder, whose path is empty, at "trunk" in repository 1.
  sqlite(db,
         "CREATE TABLE REPOSITORY(id INTEGER PRIMARY KEY, root TEXT, uuid TEXT);"
         "CREATE TABLE NODES(wc_id, local_relpath, op_depth, parent_relpath, repos_id, repos_path,"
         " revision, presence);"
         "INSERT INTO REPOSITORY VALUES (1, 'file:///srv/r', '" +
             kUuid +
             "');"
             "INSERT INTO NODES VALUES (1, '', 0, NULL, 1, 'trunk', 1, 'normal');");
  dir_.write("wc/.svn/entries", entries("svn://srv/r/trunk"));
  svn_.answer = [](auto) { return info_xml("svn://srv/r/trunk", "svn://srv/r", kUuid); };
  Platform platform = svn_.platform();
  // The database's facts were found and then refused in cleaning, which does not reopen the
  // search.
  EXPECT_EQ(probe_working_copy(folder("wc"), platform), std::nullopt);
  EXPECT_TRUE(svn_.folders.empty());

  // A database without the nodes of the folder passes on to the entries file.
  sqlite(db, "DELETE FROM NODES; UPDATE REPOSITORY SET root = 'svn://srv/db';");
  EXPECT_EQ(probe_working_copy(folder("wc"), platform)->url, "svn://srv/r/trunk");
}

TEST(CandidatePaths, ComposedPrefixes) {
  const std::string jamo = decomposed("한");
  // The root itself has no parts but still yields one candidate, the empty path.
  EXPECT_EQ(candidate_paths({}), std::vector<std::string>{""});
  // The jamo in the middle part come out composed in each later prefix too, which is the form the
  // database is searched for.
  EXPECT_EQ(candidate_paths({"a", jamo, "c"}),
            (std::vector<std::string>{"", "a", "a/한", "a/한/c"}));
}

}  // namespace
}  // namespace orvo::svn
