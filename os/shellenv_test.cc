/*
 * Takes Slot objects through their phases, with threads waiting on a running import, and checks
 * the PATH merging and rebuilding with Windows and Posix rules. Most slots are local to a test,
 * because a final state cannot be undone and would leak into later tests. The process's own slot
 * is filled only in a child process at the end.
 */
#include "os/shellenv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "os/test_env.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

using namespace std::chrono_literals;
using shellenv::EnvPairs;
using test_support::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::Pair;

TEST(OsShellEnv, WithoutAnImportReadersGetNothingAtOnce) {
  shellenv::Slot slot;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(slot.loaded_env(), nullptr);
  // The default wait is 10 s, so a reader that wrongly waited on an unstarted slot would break
  // this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(slot.status(), std::nullopt);
  // The temporary holds the slot's mutex until the statement ends, so no other method of this slot
  // may be called within the same statement.
  EXPECT_EQ(slot.lock_state().state().phase, shellenv::Phase::NotStarted);
  // The process's own slot: nothing in this program starts an import.
  EXPECT_EQ(shellenv::loaded_env(), nullptr);
  EXPECT_EQ(shellenv::status(), std::nullopt);
}

TEST(OsShellEnv, ReadersWaitForARunningImportAndSeeItsResult) {
  shellenv::Slot slot;
  ASSERT_TRUE(slot.begin_loading());
  EXPECT_FALSE(slot.begin_loading());
  EXPECT_EQ(slot.loaded_env(30ms), nullptr);  // still loading at its deadline
  EXPECT_EQ(slot.status(), std::nullopt);

  // Each thread writes its own element, and the elements are read only after the joins, so no lock
  // is needed.
  shellenv::SharedEnv seen[3];
  std::vector<std::thread> readers;
  for (auto& s : seen) readers.emplace_back([&slot, &s] { s = slot.loaded_env(); });
  // Gives the readers time to start waiting. One that comes late finds the final state and gets
  // the same pairs, so the result does not hang on the timing.
  std::this_thread::sleep_for(50ms);
  auto env = std::make_shared<const EnvPairs>(EnvPairs{{"PATH", "/opt/bin"}});
  ASSERT_TRUE(slot.finish(shellenv::Loaded{1, 20ms, "test"}, env));
  for (auto& r : readers) r.join();
  // Compares pointers: the readers share the one published object.
  for (const auto& s : seen) EXPECT_EQ(s, env);

  // The final state does not change again.
  EXPECT_FALSE(slot.finish(shellenv::Failed{"x", "y"}, nullptr));
  EXPECT_FALSE(slot.begin_loading());
  ASSERT_TRUE(slot.status().has_value());
  EXPECT_TRUE(std::holds_alternative<shellenv::Loaded>(*slot.status()));
  EXPECT_EQ(slot.loaded_env(), env);
}

TEST(OsShellEnv, AFailedImportLeavesTheProcessEnvironmentInUse) {
  shellenv::Slot slot;
  ASSERT_TRUE(slot.begin_loading());
  // A failed import is final too, but carries no pairs; readers then get null and callers fall
  // back to the process's variables.
  ASSERT_TRUE(slot.finish(shellenv::Failed{"src", "err"}, nullptr));
  EXPECT_EQ(slot.loaded_env(), nullptr);
}

TEST(OsShellEnv, TurnedOffOnlyByExactlyOff) {
  // The comparison neither folds case nor trims, so "OFF" and " off" leave imports on, as do an
  // empty and an unset variable.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"off", true}, {"OFF", false}, {" off", false}, {"", false}, {std::nullopt, false}};
  for (const auto& [value, off] : cases) {
    ScopedEnv env({{"ORVO_SHELL_ENV", value}});
    if (off)
      EXPECT_EQ(shellenv::disabled_reason(), "ORVO_SHELL_ENV=off");
    else
      EXPECT_EQ(shellenv::disabled_reason(), std::nullopt) << value.value_or("(unset)");
  }
}

TEST(OsShellEnv, OwnEnvironmentSplitsAtTheFirstEqualsSign) {
  // The system's entry reads "ORVO_TEST_OWN_ENV=a=b="; later equals signs belong to the value.
  ScopedEnv env({{"ORVO_TEST_OWN_ENV", std::string("a=b=")}});
  EXPECT_THAT(shellenv::own_env(), ::testing::Contains(Pair("ORVO_TEST_OWN_ENV", "a=b=")));
}

TEST(OsShellEnv, StatusLines) {
  EXPECT_EQ(shellenv::status_text(shellenv::Skipped{"ORVO_SHELL_ENV=off"}),
            "로그인 셸 환경을 읽지 않았다(ORVO_SHELL_ENV=off)");
  // 1260 ms is 1.26 s, which one decimal rounds to 1.3.
  EXPECT_EQ(shellenv::status_text(shellenv::Loaded{42, 1260ms, "레지스트리 PATH"}),
            "로그인 셸 환경을 읽었다(변수 42개, 레지스트리 PATH, 1.3초)");
  EXPECT_EQ(shellenv::status_text(shellenv::Failed{"레지스트리", "PATH 를 읽지 못함"}),
            "로그인 셸 환경을 읽지 못해 앱 환경을 그대로 쓴다(레지스트리: PATH 를 읽지 못함)");
}

TEST(OsShellEnv, MergingKeepsTheFirstFormOfEachEntry) {
  std::vector<std::string> entries;
  merge_path_entries(entries, "C:\\A;C:\\B", PathStyle::Windows);
  // " c:\a " trims to a case variant of the first entry and is dropped, the blank piece is
  // skipped, and D:\C is added.
  merge_path_entries(entries, " c:\\a ; ;D:\\C", PathStyle::Windows);
  merge_path_entries(entries, "C:\\B;E:\\F", PathStyle::Windows);
  EXPECT_THAT(entries, ElementsAre("C:\\A", "C:\\B", "D:\\C", "E:\\F"));

  // Here ":" separates and letter case makes a different folder.
  entries.clear();
  // Gives /usr/bin and /bin: the space around the second is trimmed, the empty piece skipped and
  // the repeat dropped.
  merge_path_entries(entries, "/usr/bin: /bin ::/usr/bin", PathStyle::Posix);
  merge_path_entries(entries, "/USR/BIN:/bin:/opt/x", PathStyle::Posix);
  EXPECT_THAT(entries, ElementsAre("/usr/bin", "/bin", "/USR/BIN", "/opt/x"));
}

TEST(OsShellEnv, PathRebuiltFromRegistryValues) {
  // "Path" must vanish from the result without its "old" being merged; only the exact "PATH" adds
  // entries.
  const EnvPairs process = {{"HOME", "/h"}, {"Path", "old"}, {"PATH", "C:\\B;E:\\F"}, {"X", "1"}};
  const auto start = std::chrono::steady_clock::now();
  // The machine value gives A and B, the user value adds D:\C since c:\a is known, and the process
  // PATH adds E:\F since C:\B is known.
  const auto r = path_env_from("C:\\A;C:\\B", "c:\\a;D:\\C", process, PathStyle::Windows, start);
  ASSERT_NE(r.env, nullptr);
  EXPECT_THAT(*r.env, ElementsAre(Pair("HOME", "/h"), Pair("X", "1"),
                                  Pair("PATH", "C:\\A;C:\\B;D:\\C;E:\\F")));
  const auto* loaded = std::get_if<shellenv::Loaded>(&r.status);
  ASSERT_NE(loaded, nullptr);
  // HOME, X and the rebuilt PATH; the two old spellings are not counted.
  EXPECT_EQ(loaded->count, 3u);
  EXPECT_EQ(loaded->source, "레지스트리 PATH");

  // Only the user's value, and a process PATH that is not UTF-8 is left out.
  const auto u = path_env_from(std::nullopt, "/u", {{"PATH", "/p\xff"}}, PathStyle::Posix, start);
  ASSERT_NE(u.env, nullptr);
  // The byte 0xFF cannot occur in UTF-8, so the process PATH adds nothing.
  EXPECT_THAT(*u.env, ElementsAre(Pair("PATH", "/u")));
}

TEST(OsShellEnv, WithoutRegistryValuesTheRefreshFails) {
  const auto start = std::chrono::steady_clock::now();
  const auto r =
      path_env_from(std::nullopt, std::nullopt, {{"PATH", "/bin"}}, PathStyle::Posix, start);
  // The process's "/bin" alone does not make an import; at least one registry value is needed.
  EXPECT_EQ(r.env, nullptr);
  EXPECT_EQ(shellenv::status_text(r.status),
            "로그인 셸 환경을 읽지 못해 앱 환경을 그대로 쓴다(레지스트리: PATH 를 읽지 못함)");
  // This system has no registry: the refresh always ends that way here.
  const auto here = registry_path_env();
  EXPECT_EQ(here.env, nullptr);
  EXPECT_EQ(shellenv::status_text(here.status),
            "로그인 셸 환경을 읽지 못해 앱 환경을 그대로 쓴다(레지스트리: PATH 를 읽지 못함)");
}

TEST(OsShellEnv, SearchesUseTheImportedPathOnceLoaded) {
  testing_support::TempDir t;
  // The folder is new and named only by the imported PATH, so finding the tool there shows that
  // the search used the slot.
  const std::string tool = t.write("imported/orvo-imported-tool", "");
  std::filesystem::permissions(tool, std::filesystem::perms(0755));
  // The process's slot is changed for good, so in a child process.
  EXPECT_EXIT(
      {
        shellenv::process_slot().begin_loading();
        shellenv::process_slot().finish(
            shellenv::Loaded{1, 0ms, "test"},
            std::make_shared<const EnvPairs>(EnvPairs{{"PATH", t.file("imported")}}));
        std::_Exit(find_on_path("orvo-imported-tool") == tool ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvo::os
