/*
 * Checks the browser search against executables made up in a temporary folder. The tests fill
 * SearchPlaces by hand and call find_browser_in, so the process's own variables and the fixed
 * install paths play no part in the result. Several tests change the files or the places between
 * two calls and expect the next call to go by the new state.
 */
#include "browser/launch/find.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/process.h"

namespace browser::launch {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

class FindBrowser : public ::testing::Test {
 protected:
  std::string program(const std::string& name) { return dir.write_program(name, "#!/bin/sh\n"); }
  std::string folder(const std::string& name) {
    fs::create_directories(dir.file(name));
    return dir.file(name);
  }
  std::optional<std::string> find(const std::optional<std::string>& bundle, bool allow_system) {
    return find_browser_in(places, bundle, allow_system);
  }
  TempDir dir;
  SearchPlaces places;
};

TEST_F(FindBrowser, TheVariableWinsOnlyWhenItNamesAFile) {
  const std::string on_path = program("bin/chromium-headless-shell");
  places.path = dir.file("bin");
  const std::string named = program("named/browser");
  // Only the first value wins. A folder, a missing path and an empty value fall through to PATH,
  // where the name holds "headless" and so counts without system browsers.
  const struct {
    std::string value;
    std::string found;
  } cases[] = {
      {named, named},
      {folder("a-folder"), on_path},
      {dir.file("missing"), on_path},
      {"", on_path},
  };
  for (const auto& c : cases) {
    places.browser_bin = c.value;
    EXPECT_EQ(find(std::nullopt, false), c.found) << c.value;
  }
}

TEST_F(FindBrowser, TakesTheGreatestBundlePathComparingNamesAsText) {
  program("bundle/131.0.1/chrome-headless-shell.exe");
  // Compared as text, "99.0" beats "131.0.1" and "100", since '9' sorts after '1'.
  const std::string older_as_text = program("bundle/99.0/chrome-headless-shell.exe");
  program("bundle/.999/chrome-headless-shell");  // hidden folders are skipped
  program("bundle/chrome-headless-shell");       // so are files directly in the bundle
  program("bundle/100/nested/chrome-headless-shell");
  EXPECT_EQ(find(dir.file("bundle"), false), older_as_text);
}

TEST_F(FindBrowser, SearchesEachBundleFolderDepthFirst) {
  const std::string deep =
      program("bundle/9/linux64/chrome-headless-shell-linux64/chrome-headless-shell");
  // The link leads back to bundle/9, so a search that followed it would meet linux64 again and
  // again.
  fs::create_directory_symlink("..", dir.file("bundle/9/linux64/loop"));
  EXPECT_EQ(find(dir.file("bundle"), false), deep);
  // In one folder the plain name comes before the ".exe" one.
  const std::string plain = program("bundle/9/chrome-headless-shell");
  program("bundle/9/chrome-headless-shell.exe");
  // The deep file still exists and is the greater path ('l' sorts after 'c'), but a subfolder
  // gives only its first hit, and its own files come before deeper ones.
  EXPECT_EQ(find(dir.file("bundle"), false), plain);
}

TEST_F(FindBrowser, ABundleWithNothingUsableFallsBackToThePath) {
  program("bundle/.hidden/chrome-headless-shell");
  const std::string shell = program("bin/chrome-headless-shell");
  places.path = dir.file("bin");
  EXPECT_EQ(find(dir.file("bundle"), false), shell);
  EXPECT_EQ(find(dir.file("no-such-bundle"), false), shell);
}

TEST_F(FindBrowser, NamesOnThePathInTheirOrderAndSystemBrowsersOnlyWhenAllowed) {
  const std::string chromium = program("first/chromium");
  const std::string chrome = program("first/google-chrome");
  const std::string headless = program("second/chromium-headless-shell");
  const std::string installed = program("opt/chrome");
  places.install_paths = {dir.file("opt/missing"), installed};

  // The order of names outweighs the order of folders: the second name, in the second folder,
  // beats the third name in the first.
  places.path = dir.file("first") + ":" + dir.file("second");
  EXPECT_EQ(find(std::nullopt, false), headless);
  EXPECT_EQ(find(std::nullopt, true), headless);

  fs::remove(headless);
  EXPECT_EQ(find(std::nullopt, false), std::nullopt);
  // Both names left lie in one folder; chromium stands before google-chrome in kBrowserNames.
  EXPECT_EQ(find(std::nullopt, true), chromium);

  places.path = dir.file("nothing-here");
  EXPECT_EQ(find(std::nullopt, true), installed);
  EXPECT_EQ(find(std::nullopt, false), std::nullopt);
  places.path.reset();
  EXPECT_EQ(find(std::nullopt, true), installed);
}

TEST_F(FindBrowser, APathHitIsTheExactNameAnExecutableFileAndAnAbsoluteFolder) {
  program("exe/chrome-headless-shell.exe");
  dir.write("plain/chrome-headless-shell", "not a program");
  folder("dirs/chrome-headless-shell");
  program("rel/chromium-headless-shell");
  program("chromium-headless-shell");  // what an empty entry or "." would find
  const fs::path was = fs::current_path();
  fs::current_path(dir.path());
  // The "::" makes an empty entry. Each entry here would give a hit if one of the conditions were
  // dropped.
  places.path = dir.file("exe") + ":" + dir.file("plain") + ":" + dir.file("dirs") + "::rel:.";
  EXPECT_EQ(find(std::nullopt, false), std::nullopt);
  // The working folder belongs to the whole process, so it is put back before anything else. The
  // check above is an EXPECT, so its failure does not skip this.
  fs::current_path(was);
  const std::string good = program("good/chromium-headless-shell");
  places.path = *places.path + ":" + dir.file("good");
  EXPECT_EQ(find(std::nullopt, false), good);
}

}  // namespace
}  // namespace browser::launch
