/*
 * Checks the PATH search and the captured runs against real files, links and shell scripts made in
 * temporary folders. The pure rules (splitting, absolute entries, extension lists, store aliases)
 * are checked with tables of literals, so their Windows forms can be tried on a Posix host. Tests
 * of the look-up by name set PATH through ScopedEnv and ask while it is in scope. The tests on
 * time limits start a background sleep and learn its process id from a file the script writes
 * beside itself.
 */
#include "os/lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "os/test_env.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::Optional;
using testing_support::read_file;
using testing_support::TempDir;

// Writes a file with the given mode and returns its path.
std::string put(const TempDir& t, const std::string& name, const std::string& content,
                unsigned mode = 0755) {
  // The mode is set after the write, so it depends neither on the umask nor on how the helper
  // creates files.
  const std::string p = t.write(name, content);
  fs::permissions(p, fs::perms(mode));
  return p;
}

// Relies on put's default mode 0755: with the execute bit set, the system can start the file
// through its "#!" line.
std::string script(const TempDir& t, const std::string& name, const std::string& body) {
  return put(t, name, "#!/bin/sh\n" + body + "\n");
}

TEST(OsLookup, SplittingPathLists) {
  // Four colons give five entries: the "::" and the colon at the end each leave an empty one.
  EXPECT_THAT(split_path_list("/a:/b::rel:", PathStyle::Posix),
              ElementsAre("/a", "/b", "", "rel", ""));
  // The ";" between the quotes stays part of its entry, and quotes in mid-word vanish while the
  // text on both sides is joined.
  EXPECT_THAT(split_path_list("C:\\a;\"C:\\b;c\";;x\"y\"z", PathStyle::Windows),
              ElementsAre("C:\\a", "C:\\b;c", "", "xyz"));
  // An empty value is one empty entry, not an empty list.
  EXPECT_THAT(split_path_list("", PathStyle::Windows), ElementsAre(""));
}

TEST(OsLookup, AbsoluteFolders) {
  // Windows needs both a prefix and a root: "C:bin" still depends on the current folder of drive
  // C, and "\bin" on the current drive. "/usr/bin" is therefore absolute in one style and not in
  // the other.
  const std::tuple<std::string, PathStyle, bool> cases[] = {
      {"/usr/bin", PathStyle::Posix, true},
      {"usr/bin", PathStyle::Posix, false},
      {"./bin", PathStyle::Posix, false},
      {"", PathStyle::Posix, false},
      {"C:\\Windows", PathStyle::Windows, true},
      {"c:/tools", PathStyle::Windows, true},
      {"\\\\server\\share\\bin", PathStyle::Windows, true},
      {"\\\\?\\C:\\bin", PathStyle::Windows, true},
      {"C:bin", PathStyle::Windows, false},
      {"\\bin", PathStyle::Windows, false},
      {".\\bin", PathStyle::Windows, false},
      {"/usr/bin", PathStyle::Windows, false},
      {"", PathStyle::Windows, false},
  };
  for (const auto& [entry, style, absolute] : cases)
    EXPECT_EQ(is_absolute_folder(entry, style), absolute) << entry;
}

TEST(OsLookup, ExtensionList) {
  EXPECT_THAT(pathext_list(std::nullopt), ElementsAre(".exe", ".cmd", ".bat", ".com"));
  EXPECT_THAT(pathext_list(".COM;.BAT"), ElementsAre(".com", ".bat"));
  EXPECT_THAT(pathext_list(".EXE;"), ElementsAre(".exe", ""));
  // Three semicolons give four pieces; empty ones are neither merged nor trimmed at the ends.
  EXPECT_THAT(pathext_list(";.Py;;"), ElementsAre("", ".py", "", ""));
  EXPECT_THAT(program_extensions(), ElementsAre(""));
}

TEST(OsLookup, SearchTakesTheFirstExecutableFileInAbsoluteFoldersInOrder) {
  TempDir t;
  put(t, "a/tool", "not a program", 0644);   // no execute bit: passed over
  fs::create_directories(t.file("b/tool"));  // a folder: passed over
  put(t, "c/tool", "#!/bin/sh\n");
  put(t, "d/tool", "#!/bin/sh\n");
  const std::string list = t.file("a") + ":" + t.file("b") + "::" + t.file("c") + ":" + t.file("d");
  // d holds a tool as well, so this answer also shows that the earlier folder wins and that the
  // empty entry before c does not end the search.
  EXPECT_THAT(search_in(list, "tool", {""}), Optional(t.file("c/tool")));
  EXPECT_EQ(search_in(list, "missing", {""}), std::nullopt);
  EXPECT_EQ(search_in("", "tool", {""}), std::nullopt);

  // A relative entry that leads to the program is never searched.
  const std::string relative = fs::relative(t.file("c"), fs::current_path()).string();
  // Guards the test itself: with an absolute path the next two checks would say nothing about
  // relative entries.
  ASSERT_FALSE(relative.starts_with("/"));
  EXPECT_EQ(search_in(relative, "tool", {""}), std::nullopt);
  EXPECT_EQ(search_in(relative + ":" + t.file("d"), "tool", {""}), t.file("d/tool"));

  // Links are followed to the file they name.
  fs::create_directories(t.file("e"));
  fs::create_symlink(t.file("d/tool"), t.file("e/tool"));
  // The answer is the link's own path, not that of its target.
  EXPECT_EQ(search_in(t.file("e"), "tool", {""}), t.file("e/tool"));
  fs::create_symlink(t.file("nowhere"), t.file("e/dangling"));
  EXPECT_EQ(search_in(t.file("e"), "dangling", {""}), std::nullopt);
}

TEST(OsLookup, ExtensionsAreTriedInListOrderWithinEachFolder) {
  TempDir t;
  put(t, "x/git.cmd", "");
  put(t, "x/git.exe", "");
  put(t, "y/git", "");
  const std::string x = t.file("x");
  // The extension list decides, not the folder: ".exe" stands before ".cmd" in the default list,
  // so git.exe wins although git.cmd was written first.
  EXPECT_EQ(search_in(x, "git", pathext_list(std::nullopt)), t.file("x/git.exe"));
  EXPECT_EQ(search_in(x, "git", pathext_list(".COM;.BAT")), std::nullopt);
  // The default list has no empty piece, so this name is tried as git.exe.exe, git.exe.cmd and so
  // on, but never as it stands.
  EXPECT_EQ(search_in(x, "git.exe", pathext_list(std::nullopt)), std::nullopt);
  // The bare name is tried where the list has an empty piece, after the
  // pieces before it in the same folder.
  EXPECT_EQ(search_in(t.file("y"), "git", pathext_list(".EXE;")), t.file("y/git"));
  put(t, "y/git.exe", "");
  EXPECT_EQ(search_in(t.file("y"), "git", pathext_list(".EXE;")), t.file("y/git.exe"));
}

TEST(OsLookup, FindOnPathUsesThisProcessPath) {
  TempDir t;
  put(t, "bin/orvo-probe-tool", "");
  {
    // Holds only while no login-shell environment has been imported into this process, since
    // search_path prefers that one's PATH.
    ScopedEnv env({{"PATH", t.file("bin")}});
    EXPECT_EQ(find_on_path("orvo-probe-tool"), t.file("bin/orvo-probe-tool"));
  }
  ScopedEnv env({{"PATH", std::nullopt}});
  EXPECT_EQ(find_on_path("orvo-probe-tool"), std::nullopt);
}

TEST(OsLookup, ShellLookUpStopsAtAStoreAlias) {
  TempDir t;
  put(t, "Microsoft/WindowsApps/pwsh", "");
  put(t, "real/pwsh", "");
  {
    ScopedEnv env({{"PATH", t.file("Microsoft/WindowsApps") + ":" + t.file("real")}});
    // real/pwsh stands later in the list and would do, yet the alias in front of it settles the
    // answer; find_on_path has no such rule and returns the alias.
    EXPECT_EQ(find_exe("pwsh"), std::nullopt);
    EXPECT_EQ(find_on_path("pwsh"), t.file("Microsoft/WindowsApps/pwsh"));
  }
  ScopedEnv env({{"PATH", t.file("real") + ":" + t.file("Microsoft/WindowsApps")}});
  EXPECT_EQ(find_exe("pwsh"), t.file("real/pwsh"));

  // Whole components are compared, so a longer name or one split by a separator does not match.
  // Both "\" and "/" separate components, on this host too.
  const std::pair<std::string, bool> cases[] = {
      {"C:\\Users\\a\\AppData\\Local\\Microsoft\\WINDOWSAPPS\\pwsh.exe", true},
      {"/x/windowsapps/pwsh", true},
      {"WindowsApps", true},
      {"/x/WindowsAppsX/pwsh", false},
      {"/x/Windows/Apps/pwsh", false},
  };
  for (const auto& [path, alias] : cases) EXPECT_EQ(in_windows_apps(path), alias) << path;
}

TEST(OsLookup, CaptureGivesStandardOutputOfASuccessfulRunOnly) {
  TempDir t;
  const auto limit = std::chrono::seconds(10);
  // Writes the script p anew for each call and runs it by its path, so PATH plays no part in which
  // program starts.
  const auto run = [&](const std::string& body, const std::vector<std::string>& args = {}) {
    return run_capture_path(script(t, "p", body), args, "", limit);
  };
  // printf repeats its format for each argument, so the bars show where one ends: a space does not
  // split it and an empty one is not dropped.
  EXPECT_EQ(run("printf '%s|' \"$@\"", {"a b", "", "c"}), "a b||c|");
  // A good run that prints nothing gives an empty string, which callers can tell from none.
  EXPECT_EQ(run("echo only-errors >&2"), "");
  EXPECT_EQ(run("echo printed; exit 1"), std::nullopt);
  EXPECT_EQ(run("kill -9 $$"), std::nullopt);
  // Octal 377 is the byte 0xFF, which cannot occur in UTF-8; it comes back as the three bytes of
  // U+FFFD.
  EXPECT_EQ(run("printf 'ok\\377\\n'"), "ok\xEF\xBF\xBD\n");
  // Standard input is empty, not the caller's.
  EXPECT_EQ(run("cat; echo end"), "end\n");

  fs::create_directories(t.file("work"));
  // The expected path is canonical because pwd prints the folder with links resolved, and the
  // temporary folder may lie behind one.
  EXPECT_EQ(run_capture_path("/bin/pwd", {}, t.file("work"), limit),
            fs::canonical(t.file("work")).string() + "\n");
  EXPECT_EQ(run_capture_path("/bin/pwd", {}, t.file("no-such-folder"), limit), std::nullopt);
  EXPECT_EQ(run_capture_path(t.file("no-such-program"), {}, "", limit), std::nullopt);
}

TEST(OsLookup, CaptureRunsTheRealGit) {
  // Uses the PATH the test was started with, so git must be installed there.
  const auto out = run_capture("git", {"--version"}, "");
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->starts_with("git version ")) << *out;
}

TEST(OsLookup, CaptureNeverRunsANameThatWasNotFound) {
  TempDir t;
  // A program planted in a folder that PATH names only relatively.
  script(t, "planted/orvo-planted", "echo ran > \"$(dirname \"$0\")/proof\"");
  const std::string relative = fs::relative(t.file("planted"), fs::current_path()).string();
  ScopedEnv env({{"PATH", relative + ":/usr/bin:/bin"}});
  // The run's own folder is the planted one too, so a search there would find the program just as
  // the relative entry would.
  EXPECT_EQ(run_capture("orvo-planted", {}, t.file("planted")), std::nullopt);
  EXPECT_FALSE(fs::exists(t.file("planted/proof")));
}

TEST(OsLookup, ARunPastTheLimitIsStoppedWithWhatItStarted) {
  TempDir t;
  const std::string p =
      script(t, "hang", "sleep 60 & echo $! > \"$(dirname \"$0\")/child\"; echo started; wait");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_capture_path(p, {}, "", std::chrono::milliseconds(500)), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const pid_t child = std::stoi(read_file(t.file("child")));
  // The killed child is reaped by init shortly after.
  bool gone = false;
  // At most 100 tries 20 ms apart, about 2 s. Signal 0 still succeeds on a zombie, so state Z in
  // the stat text counts as gone too.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = kill(child, 0) != 0 ||
           read_file("/proc/" + std::to_string(child) + "/stat").find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone);
}

TEST(OsLookup, OutputHeldOpenByALeftoverChildEndsShortlyAfterTheProgram) {
  TempDir t;
  const std::string p =
      script(t, "leave", "sleep 30 & echo $! > \"$(dirname \"$0\")/child\"; echo done");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_capture_path(p, {}, "", std::chrono::seconds(20)), "done\n");
  // 6 s is below both the 20 s limit and the 30 s sleep, so neither of them can be what ended the
  // wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  // A run that ended normally leaves the sleep alive, so the test has to stop it.
  kill(std::stoi(read_file(t.file("child"))), SIGKILL);
}

}  // namespace
}  // namespace orvo::os
