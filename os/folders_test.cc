/*
 * Checks the folder rules, the run folders and their sweep, the tokens and the path helpers.
 * folder_env starts from all eight variables unset and lays a case's own over them, so that the
 * environment the tests run in decides no answer. Where the rules end at the password database,
 * the expected home is looked up there too, and a user unknown to it is put on in a forked child.
 * Tests that touch the disk mostly work inside a TempDir, with real links, modes and files in the
 * way.
 */
#include "os/folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include "os/test_env.h"
#include "testing/ordinary_user.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using testing_support::TempDir;

// Every variable the folder rules read, unset unless a case sets it.
ScopedEnv::Values folder_env(ScopedEnv::Values set) {
  ScopedEnv::Values all;
  for (const char* name : {"ORVO_CONFIG_DIR", "ORVO_DATA_DIR", "APPDATA", "LOCALAPPDATA",
                           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME", "USERPROFILE"})
    all[name] = std::nullopt;
  // Laid over the unset defaults, so a case names only the variables it is about.
  for (auto& [k, v] : set) all[k] = v;
  return all;
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  // Only the nine permission bits: a set-group-ID bit, which a new folder can take from its
  // parent, would upset the comparisons with 0700.
  return st.st_mode & 0777;
}

bool is_token(std::string_view s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// This user's home as the password database has it.
std::string password_home() {
  const struct passwd* pw = ::getpwuid(::getuid());
  return pw != nullptr ? pw->pw_dir : "(no entry)";
}

// Each row gives an environment and the two folders expected from it. With APPDATA=/r,
// LOCALAPPDATA=/l, XDG_CONFIG_HOME=/x and HOME=/h the first two win, giving /r/orvo and /l/orvo.
// "/x/" shows that no separator is doubled, and " /sp" counts as unset because its first character
// is a space and not "/".
TEST(OsFolders, FirstSetSourceWinsAndIsUsedUnchanged) {
  const std::string home = password_home();
  struct Case {
    // A variable a row leaves out is unset, which the rules treat the same as an empty one.
    ScopedEnv::Values env;
    std::string config, data;
  };
  const Case cases[] = {
      {{}, home + "/.config/orvo", home + "/.local/share/orvo"},
      {{{"ORVO_CONFIG_DIR", "/d/cfg"}, {"APPDATA", "/r"}, {"ORVO_DATA_DIR", "/d/data"}},
       "/d/cfg",
       "/d/data"},
      {{{"APPDATA", "/r"}, {"LOCALAPPDATA", "/l"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}},
       "/r/orvo",
       "/l/orvo"},
      {{{"XDG_CONFIG_HOME", "/x/"}, {"XDG_DATA_HOME", "/xd"}, {"HOME", "/h"}},
       "/x/orvo",
       "/xd/orvo"},
      {{{"HOME", "/h"}, {"USERPROFILE", "/u"}}, "/h/.config/orvo", "/h/.local/share/orvo"},
      {{{"USERPROFILE", "/u"}}, "/u/.config/orvo", "/u/.local/share/orvo"},
      // Nothing is trimmed.
      {{{"XDG_CONFIG_HOME", "/sp "}, {"HOME", "/h"}}, "/sp /orvo", "/h/.local/share/orvo"},
      // Empty and relative folders count as unset: no folder of the program
      // is ever relative to where it was started...
      {{{"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
       "/h/.config/orvo",
       "/h/.local/share/orvo"},
      {{{"APPDATA", "rel"}, {"LOCALAPPDATA", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}},
       "/x/orvo",
       "/h/.local/share/orvo"},
      {{{"XDG_CONFIG_HOME", "./c"}, {"XDG_DATA_HOME", " /sp"}, {"HOME", "/h"}},
       "/h/.config/orvo",
       "/h/.local/share/orvo"},
      {{{"HOME", ""}, {"USERPROFILE", "/u"}}, "/u/.config/orvo", "/u/.local/share/orvo"},
      {{{"HOME", "."}, {"USERPROFILE", "u"}}, home + "/.config/orvo", home + "/.local/share/orvo"},
      {{{"ORVO_CONFIG_DIR", ""}, {"ORVO_DATA_DIR", ""}, {"HOME", "/h"}},
       "/h/.config/orvo",
       "/h/.local/share/orvo"},
      // ... unless the program's own variables say so.
      {{{"ORVO_CONFIG_DIR", "cfg"}, {"ORVO_DATA_DIR", "./data"}}, "cfg", "./data"},
  };
  for (const auto& c : cases) {
    // Made anew in the loop body, so that no row sees the variables of the row before it.
    ScopedEnv env(folder_env(c.env));
    EXPECT_EQ(config_dir(), c.config);
    EXPECT_EQ(data_dir(), c.data);
  }
}

// Without HOME the home is the running user's entry of the password
// database; a user without one gets a folder nobody has, never a relative one.
TEST(OsFolders, WithoutHomeThePasswordDatabaseSays) {
  TempDir t;
  // The lambda returns both the answer and the path expected, parted by a space: the entry has to
  // be looked up as the user the lambda runs as, not as the one running the test.
  const std::string nobody = testing_support::as_ordinary_user(
      [] {
        ScopedEnv env(folder_env({}));
        const struct passwd* pw = ::getpwuid(::getuid());
        return config_dir() + " " + (pw ? pw->pw_dir : "-") + "/.config/orvo";
      },
      t.path());
  const size_t space = nobody.find(' ');
  ASSERT_NE(space, std::string::npos) << nobody;
  EXPECT_EQ(nobody.substr(0, space), nobody.substr(space + 1));
  EXPECT_TRUE(nobody.starts_with('/')) << nobody;

  // A user the database does not know.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Neither setresuid on all three ids nor a new user namespace can be undone by the process that
  // did it, so a child takes the change and sends its answer back through the pipe.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kUnknown = 4000123;
    ::close(fds[0]);
    bool unknown = false;
    if (::geteuid() == 0) {
      unknown = ::setresuid(kUnknown, kUnknown, kUnknown) == 0;
    } else {
      // An unprivileged user namespace that shows this user as kUnknown.
      const std::string map = std::to_string(kUnknown) + " " + std::to_string(::getuid()) + " 1";
      if (::unshare(CLONE_NEWUSER) == 0) {
        // The temporary stream is closed at the end of this statement, so the map is written
        // before getuid is asked again.
        std::ofstream("/proc/self/uid_map") << map;
        unknown = ::getuid() == kUnknown;
      }
    }
    ScopedEnv env(folder_env({}));
    // If neither way gave an unknown user, this text reaches the parent and the comparison there
    // fails with the cause in view.
    const std::string answer = unknown ? config_dir() + "|" + data_dir() : "no unknown user";
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[512];
  // read reports the end only when no write end is left open, which is why the parent closes its
  // own first; otherwise this loop would wait for ever.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Both folders hang off the last resort: no variable is set, and getpwuid_r finds no entry for
  // the id.
  EXPECT_EQ(answer, "/nonexistent/.config/orvo|/nonexistent/.local/share/orvo");
}

TEST(OsFolders, HomeIsCanonicalAndHomeWinsOverUserProfile) {
  TempDir t;
  fs::create_directories(t.file("real/home"));
  fs::create_directory_symlink(t.file("real/home"), t.file("link"));
  const std::string canon = fs::canonical(t.file("real/home")).string();
  {
    ScopedEnv env(folder_env({{"HOME", t.file("link")}, {"USERPROFILE", t.path()}}));
    EXPECT_EQ(home_dir(), canon);
    // Only home_dir resolves links; the configuration folder keeps HOME as it was written.
    EXPECT_EQ(config_dir(), t.file("link") + "/.config/orvo");
  }
  {
    ScopedEnv env(folder_env({{"USERPROFILE", t.file("link")}}));
    EXPECT_EQ(home_dir(), canon);
  }
  {
    // HOME names a folder that does not exist: no home, USERPROFILE is not asked.
    ScopedEnv env(folder_env({{"HOME", t.file("gone")}, {"USERPROFILE", t.path()}}));
    // HOME counts as set because it is absolute. Whether the folder exists is not asked until
    // canonical fails on it, and by then the choice is made.
    EXPECT_EQ(home_dir(), std::nullopt);
  }
  {
    // Neither names an absolute folder: the password database's home.
    ScopedEnv env(folder_env({{"HOME", ""}, {"USERPROFILE", "."}}));
    std::error_code ec;
    EXPECT_EQ(home_dir(), fs::canonical(password_home(), ec).string());
  }
}

TEST(OsFolders, SnapshotStoreIsCanonicalThroughItsNearestExistingFolder) {
  TempDir t;
  fs::create_directories(t.file("real"));
  fs::create_directory_symlink(t.file("real"), t.file("link"));
  const std::string canon = fs::canonical(t.file("real")).string();
  {
    ScopedEnv env(folder_env({{"ORVO_DATA_DIR", t.file("link/not/yet")}}));
    // link/not/yet/snapshot, link/not/yet and link/not do not resolve, link does; the three names
    // taken off come back behind it in their order.
    EXPECT_EQ(snapshot_dir(), canon + "/not/yet/snapshot");
  }
  {
    ScopedEnv env(folder_env({{"ORVO_DATA_DIR", t.file("link")}}));
    // Now the store itself exists, so the first try resolves the whole path and nothing has to be
    // put back.
    fs::create_directory(t.file("real/snapshot"));
    EXPECT_EQ(snapshot_dir(), canon + "/snapshot");
  }
  // Nothing on the way exists: the path stays as it was.
  ScopedEnv env(folder_env({{"ORVO_DATA_DIR", "no-such-orvo-folder/x"}}));
  // The climb ends at the empty parent of the first component, and the path comes back relative,
  // as it was set.
  EXPECT_EQ(snapshot_dir(), "no-such-orvo-folder/x/snapshot");
}

TEST(OsFolders, RunFoldersAreFreshOwnerOnlyAndIgnoreTheDataFolder) {
  TempDir t;
  {
    ScopedEnv env(
        folder_env({{"ORVO_CONFIG_DIR", t.file("cfg")}, {"ORVO_DATA_DIR", t.file("data")}}));
    const std::string a = make_run_dir();
    const std::string b = make_run_dir();
    EXPECT_NE(a, b);
    for (const auto& p : {a, b}) {
      // Neither cfg nor run was there before: the first call makes both, the second finds them.
      EXPECT_EQ(fs::path(p).parent_path(), t.file("cfg/run"));
      const std::string name = fs::path(p).filename().string();
      EXPECT_TRUE(name.starts_with("out-") && is_token(name.substr(4))) << name;
      EXPECT_TRUE(fs::is_directory(p));
      EXPECT_EQ(mode_of(p), 0700u);
    }
    // Making run folders must not bring the data folder into being as a side effect.
    EXPECT_FALSE(fs::exists(t.file("data")));
  }
  {
    // LOCALAPPDATA goes before even the program's own ORVO_CONFIG_DIR here, unlike in config_dir,
    // so nothing is tried under /x.
    ScopedEnv env(folder_env({{"LOCALAPPDATA", t.file("local")}, {"ORVO_CONFIG_DIR", "/x"}}));
    EXPECT_EQ(fs::path(make_run_dir()).parent_path(), t.file("local/orvo/run"));
  }
  // The base cannot be made (a file stands in the way): a path is still
  // returned, and it does not exist.
  t.write("blocked", "");
  ScopedEnv env(folder_env({{"ORVO_CONFIG_DIR", t.file("blocked")}}));
  // mkdir fails for the base and for each of the five names, as "blocked" is a file; the caller
  // learns of it only by looking for the folder.
  const std::string p = make_run_dir();
  EXPECT_TRUE(p.starts_with(t.file("blocked/run/out-"))) << p;
  EXPECT_FALSE(fs::exists(p));
}

TEST(OsFolders, OwnedRunFoldersOfGoneProcessesAreSwept) {
  TempDir t;
  ScopedEnv env(folder_env({{"ORVO_CONFIG_DIR", t.file("cfg")}}));
  const std::string mine = make_owned_run_dir("update");
  const std::string name = fs::path(mine).filename().string();
  // The mark is the process id, "-" and 16 hexadecimal digits, which is what the look-alikes below
  // are made to miss by a little.
  const std::string head = "update-" + std::to_string(getpid()) + "-";
  EXPECT_TRUE(name.starts_with(head) && name.size() == head.size() + 16 &&
              name.find_first_not_of("0123456789abcdef", head.size()) == std::string::npos)
      << name;
  EXPECT_EQ(fs::path(mine).parent_path(), t.file("cfg/run"));
  EXPECT_EQ(mode_of(mine), 0700u);

  const std::string gone = std::to_string(testing_support::gone_pid());
  const std::string hex(16, 'a');
  // The one folder that has to go: right kind, well-formed mark, process gone. A file two levels
  // down shows that the whole tree is removed.
  t.write("cfg/run/update-" + gone + "-" + hex + "/x/archive.tar.gz", "left by a killed install");
  // Folders that each miss one condition of the sweep. The first is this test's own, whose process
  // is still running.
  const std::vector<std::string> kept = {
      name,
      "update-" + gone + "-short",         // no mark of ours
      "update-" + gone + "-" + hex + "x",  // nor this
      "other-" + gone + "-" + hex,         // another kind
      "out-" + unique_token(),             // a plain run folder
      "update-1-" + hex,                   // a live process (init)
  };
  for (const std::string& k : kept) fs::create_directories(t.file("cfg/run/" + k));
  sweep_owned_run_dirs("update");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(t.file("cfg/run")))
    left.insert(e.path().filename().string());
  // Comparing whole sets catches both mistakes at once, a folder left behind and one removed
  // wrongly.
  EXPECT_EQ(left, std::set<std::string>(kept.begin(), kept.end()));
}

TEST(OsFolders, TokensAreThirtyTwoHexDigitsAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    // Both sources are held to the same form, since callers of unique_token cannot tell which of
    // them answered.
    for (const std::string& tok : {unique_token(), fallback_token()}) {
      EXPECT_TRUE(is_token(tok)) << tok;
      seen.insert(tok);
    }
  }
  // 50 rounds of two tokens each; a repeat, within one source or between the two, would make the
  // set smaller.
  EXPECT_EQ(seen.size(), 100u);
}

// The prefix goes only from the very start, so "a//?/b" stays whole and a server path, which lacks
// the "?", keeps both slashes. The byte 0xFF is not UTF-8 and turns into U+FFFD, the bytes EF BF
// BD.
TEST(OsFolders, DisplayForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\work\\app\\src", "C:/work/app/src"},
      {"\\\\?\\C:\\work", "C:/work"},
      {"\\\\server\\share\\x", "//server/share/x"},
      {"\\\\?\\UNC\\server\\share", "UNC/server/share"},
      {"c:\\Dir\\", "c:/Dir/"},
      {"/home/a/b", "/home/a/b"},
      {"a//?/b", "a//?/b"},
      {"bad\xff name", "bad\xEF\xBF\xBD name"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(display_path(in), out) << in;
}

// The last row has a root that already ends in a separator: "/" and "x" give "/x", not "//x".
TEST(OsFolders, JoinedPaths) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"/", "x", "/x"},
  };
  for (const auto& [a, b, joined] : cases) EXPECT_EQ(join_path(a, b), joined) << a << " + " << b;
}

TEST(OsFolders, MakeFoldersCreatesMissingOnesOwnerOnly) {
  TempDir t;
  fs::create_directory(t.file("old"));
  // Set outright, because the mode create_directory gives depends on the umask; 0755 differs from
  // the 0700 of new folders, so a changed mode would show.
  fs::permissions(t.file("old"), fs::perms(0755));
  ASSERT_TRUE(make_folders(t.file("old/new/deeper")));
  EXPECT_EQ(mode_of(t.file("old")), 0755u);
  EXPECT_EQ(mode_of(t.file("old/new")), 0700u);
  EXPECT_EQ(mode_of(t.file("old/new/deeper")), 0700u);
  // With everything in place each mkdir says EEXIST, which is no failure.
  EXPECT_TRUE(make_folders(t.file("old/new/deeper")));

  t.write("file", "x");
  // mkdir on "file" says EEXIST and is let pass; the failure comes one step later, from
  // "file/sub", whose path in the message contains that of the file.
  const auto r = make_folders(t.file("file/sub"));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().render(), ::testing::HasSubstr(t.file("file")));
  // Here no mkdir fails with anything but EEXIST, so only the closing look at the path finds that
  // it is a file.
  EXPECT_FALSE(make_folders(t.file("file")));
}

}  // namespace
}  // namespace orvo::os
