/*
 * Feeds the planner hand-built states, hashes and server files and compares the whole list of
 * actions, order included. Planning needs no disk or server, so each case is plain data. The table
 * covers a single path under many combinations of base, server and local file. The later tests
 * cover what one path cannot show: ordering, moves, renames, recorded conflicts and skipped files.
 */
#include "folders/knowledge/plan.h"

#include <gtest/gtest.h>

#include <string>

namespace remote::filesync {
namespace {

const std::string kA = "개발 지침/a.md";

// Turns a plan into a readable list of action names for failure messages, since the variant itself
// has no printer here.
std::string describe(const std::vector<SyncAction>& actions) {
  // Indexed by the variant's index(), so the names must stand in the order of SyncAction's
  // alternatives, and a new alternative needs its name at the same position.
  static constexpr const char* kNames[] = {
      "Download",       "RecordBase",    "Upload",        "Create",      "RenameOnServer",
      "MoveLocal",      "RaiseConflict", "ServerDeleted", "RemoveLocal", "ConfirmDelete",
      "DeleteOnServer", "Forget",        "Skip"};
  std::string out;
  for (const SyncAction& a : actions) {
    if (!out.empty()) out += ", ";
    out += kNames[a.index()];
  }
  return out;
}

// One row of the decision table for the path kA: base "B" at rev 3, server
// file of item 1 at rev `rev` with hash `server` (none: not fetched), local
// hash `local`.
struct Row {
  // The rows below fill these fields by position, so their order matters.
  const char* name;
  bool base;
  bool remote;
  std::optional<std::string> server;
  int32_t rev;
  std::optional<std::string> local;
  // Puts the path into state.deletes, as if the user had already agreed to the deletion.
  bool confirmed = false;
  bool read_only = false;
  std::vector<SyncAction> want;
};

TEST(SyncPlanner, DecisionTable) {
  // The hashes are single letters: "B" is the base, "S" a text changed on the server, "L" one
  // changed locally and "X" a new text that both sides share. Where remote is false, the server
  // hash and rev of the row are not used.
  const Row rows[] = {
      {"all agree", true, true, "B", 3, "B", false, false, {}},
      {"not fetched, same rev", true, true, std::nullopt, 3, "B", false, false, {}},
      {"not fetched, new rev",
       true,
       true,
       std::nullopt,
       4,
       "B",
       false,
       false,
       {RecordBase{kA, "", "B", 1, 4}}},
      {"both changed alike",
       true,
       true,
       "X",
       4,
       "X",
       false,
       false,
       {RecordBase{kA, "", "X", 1, 4}}},
      {"server changed", true, true, "S", 4, "B", false, false, {Download{kA, "", 1}}},
      {"local changed", true, true, "B", 3, "L", false, false, {Upload{kA, "", 1, 3}}},
      {"local changed, read-only",
       true,
       true,
       "B",
       3,
       "L",
       false,
       true,
       {Skip{kA, std::string(kReadOnlyMessage)}}},
      {"both changed",
       true,
       true,
       "S",
       4,
       "L",
       false,
       false,
       {RaiseConflict{kA, "", "both_changed", 1, 4}}},
      {"confirmed deletion",
       true,
       true,
       "B",
       3,
       std::nullopt,
       true,
       false,
       {DeleteOnServer{kA, "", 1, 3}}},
      {"confirmed deletion, server changed since",
       true,
       true,
       "S",
       4,
       std::nullopt,
       true,
       false,
       {Download{kA, "", 1}}},
      {"confirmed deletion, read-only",
       true,
       true,
       "B",
       3,
       std::nullopt,
       true,
       true,
       {Download{kA, "", 1}}},
      {"deleted locally", true, true, "B", 3, std::nullopt, false, false, {ConfirmDelete{kA}}},
      {"deleted locally, read-only",
       true,
       true,
       "B",
       3,
       std::nullopt,
       false,
       true,
       {Download{kA, "", 1}}},
      {"deleted locally, server changed",
       true,
       true,
       "S",
       4,
       std::nullopt,
       false,
       false,
       {Download{kA, "", 1}}},
      {"server dropped a changed file", true, false, {}, 0, "L", false, false, {ServerDeleted{kA}}},
      {"server dropped an unchanged file",
       true,
       false,
       {},
       0,
       "B",
       false,
       false,
       {RemoveLocal{kA}}},
      {"gone on both sides", true, false, {}, 0, std::nullopt, false, false, {Forget{kA}}},
      {"new on both sides, same",
       false,
       true,
       "X",
       2,
       "X",
       false,
       false,
       {RecordBase{kA, "", "X", 1, 2}}},
      {"new on both sides, differ",
       false,
       true,
       "S",
       2,
       "L",
       false,
       false,
       {RaiseConflict{kA, "", "both_new", 1, 2}}},
      {"new on both sides, not fetched",
       false,
       true,
       std::nullopt,
       2,
       "L",
       false,
       false,
       {RaiseConflict{kA, "", "both_new", 1, 2}}},
      {"new on the server", false, true, "S", 2, std::nullopt, false, false, {Download{kA, "", 1}}},
      {"new here", false, false, {}, 0, "L", false, false, {Create{kA}}},
      {"new here, read-only",
       false,
       false,
       {},
       0,
       "L",
       false,
       true,
       {Skip{kA, std::string(kReadOnlyMessage)}}},
  };
  // Every row starts from a fresh state, so no base or confirmed deletion carries over to the next
  // one.
  for (const Row& row : rows) {
    State state;
    if (row.base) state.files[kA] = Base{.id = 1, .part = "", .rev = 3, .sha = "B"};
    if (row.confirmed) state.deletes.insert(kA);
    std::vector<RemoteFile> remote;
    // Without this entry the server has no file at the path, which differs from a file whose hash
    // was not fetched.
    if (row.remote)
      remote.push_back(
          RemoteFile{.path = kA, .part = "", .sha = row.server, .id = 1, .rev = row.rev});
    PathMap local;
    if (row.local) local[kA] = *row.local;
    const std::vector<SyncAction> got = plan(state, local, remote, row.read_only);
    // Compares the fields of each action as well as its kind. The names in the message cover only
    // the kinds, so equal names in a failure point to a wrong field.
    EXPECT_EQ(got, row.want) << row.name << ": " << describe(got);
  }
}

TEST(SyncPlanner, EmptyInputsAndNewFolder) {
  EXPECT_TRUE(plan(State{}, {}, {}, false).empty());
  // Listed with b before a on purpose: the plan must come out in path order, not in the order of
  // the server's list.
  const std::vector<RemoteFile> remote = {
      {.path = "개발 지침/b.md", .part = "", .sha = "1", .id = 2, .rev = 1},
      {.path = "개발 지침/a.md", .part = "", .sha = "2", .id = 1, .rev = 1},
  };
  const std::vector<SyncAction> want = {Download{"개발 지침/a.md", "", 1},
                                        Download{"개발 지침/b.md", "", 2}};
  EXPECT_EQ(plan(State{}, {}, remote, false), want);
}

// A path with a recorded conflict stays quiet until the server's rev passes the one in the record,
// even though its local and server hashes both differ from the base.
TEST(SyncPlanner, ConflictsWaitForANewerServerRev) {
  State state;
  state.files[kA] = Base{.id = 1, .part = "", .rev = 3, .sha = "B"};
  state.conflicts[kA] = Conflict{.id = 1, .part = "", .rev = 5, .copy = "", .why = "both_new"};
  const PathMap local = {{kA, "L2"}};
  const auto remote_at = [](int32_t rev) {
    return std::vector<RemoteFile>{{.path = kA, .part = "", .sha = "S", .id = 1, .rev = rev}};
  };
  // The server is still at the recorded rev 5, so there is nothing new to tell.
  EXPECT_TRUE(plan(state, local, remote_at(5), false).empty());
  // A server file that vanished does not turn the open conflict into a ServerDeleted.
  EXPECT_TRUE(plan(state, local, {}, false).empty());
  // Rev 6 is past 5, so the conflict is raised again. It keeps the reason "both_new" from the
  // record, although the path has a base and would otherwise count as "both_changed".
  const std::vector<SyncAction> raised = {RaiseConflict{kA, "", "both_new", 1, 6}};
  EXPECT_EQ(plan(state, local, remote_at(6), false), raised);

  // A record of a file the server dropped is never raised again by the planner, not even at rev 9.
  state.conflicts[kA].why = "server_deleted";
  EXPECT_TRUE(plan(state, local, remote_at(9), false).empty());
}

TEST(SyncPlanner, ServerMovesAFile) {
  State state;
  state.files[kA] = Base{.id = 1, .part = "", .rev = 3, .sha = "B"};
  // The same id and part under another path is what marks a move. The rev went from 3 to 4, while
  // the text stayed "B".
  const std::vector<RemoteFile> remote = {
      {.path = "개발 지침/new/a.md", .part = "", .sha = "B", .id = 1, .rev = 4}};
  // The moved file then compares under its new path: same text, new rev.
  const std::vector<SyncAction> want = {MoveLocal{kA, "개발 지침/new/a.md"},
                                        RecordBase{"개발 지침/new/a.md", "", "B", 1, 4}};
  EXPECT_EQ(plan(state, {{kA, "B"}}, remote, false), want);

  // A file already at the destination is never moved over.
  const std::vector<SyncAction> kept =
      plan(state, {{kA, "B"}, {"개발 지침/new/a.md", "X"}}, remote, false);
  // The base stays with the old path, which the server no longer lists, so its unchanged file is
  // removed. The new path has no base and holds "X" against the server's "B", which makes it a
  // conflict of two new files.
  EXPECT_EQ(kept, (std::vector<SyncAction>{
                      RemoveLocal{kA}, RaiseConflict{"개발 지침/new/a.md", "", "both_new", 1, 4}}));
}

TEST(SyncPlanner, RenamedInstructionIsRenamedOnTheServer) {
  State state;
  state.files[kA] = Base{.id = 1, .part = "", .rev = 3, .sha = "B"};
  // The hash is not needed for a rename: the base's "B" stands in for it, so the server's copy
  // counts as unchanged and the missing file becomes a pending deletion.
  const std::vector<RemoteFile> remote = {
      {.path = kA, .part = "", .sha = std::nullopt, .id = 1, .rev = 3}};
  // One action replaces the deletion of the old path and the creation of the new one. It keeps id
  // 1, so the item lives on under its new name.
  const std::vector<SyncAction> want = {RenameOnServer{kA, "개발 지침/b.md", 1, 3}};
  EXPECT_EQ(plan(state, {{"개발 지침/b.md", "B"}}, remote, false), want);
}

TEST(SyncPlanner, RenamedSkillFileIsDeletedAndCreated) {
  const std::string main = "프로젝트 지식/s/SKILL.md";
  const std::string old_file = "프로젝트 지식/s/a.txt";
  State state;
  // Both files belong to item 7 and differ only in their part. A part that is not empty rules out
  // the rename match.
  state.files[main] = Base{.id = 7, .part = "SKILL.md", .rev = 2, .sha = "M"};
  state.files[old_file] = Base{.id = 7, .part = "a.txt", .rev = 2, .sha = "T"};
  const std::vector<RemoteFile> remote = {
      {.path = main, .part = "SKILL.md", .sha = std::nullopt, .id = 7, .rev = 2},
      {.path = old_file, .part = "a.txt", .sha = std::nullopt, .id = 7, .rev = 2}};
  // The new file has the hash "T" of the missing one and is still created. The Create comes first
  // because deletions to confirm are added at the end of the plan, and the unchanged main file
  // needs no action.
  const std::vector<SyncAction> want = {Create{"프로젝트 지식/s/b.txt"}, ConfirmDelete{old_file}};
  EXPECT_EQ(plan(state, {{main, "M"}, {"프로젝트 지식/s/b.txt", "T"}}, remote, false), want);
}

TEST(SyncPlanner, FilesOutsideTheKnowledgeFormsAreSkipped) {
  // One file with an extension that is not taken, one hidden file and one conflict copy. The copy
  // is passed over without a Skip, so only two actions are expected.
  const PathMap local = {
      {"개발 지침/a.json", "1"}, {"개발 지침/.notes.md", "2"}, {"개발 지침/a.conflict-v3.md", "3"}};
  const std::string message = std::string(kNotKnowledgeMessage);
  // size() counts UTF-8 bytes, not characters, and a Hangul syllable takes three of them.
  EXPECT_EQ(message.size(), 119u);
  // '.' sorts before 'a', so the hidden file comes first.
  const std::vector<SyncAction> want = {Skip{"개발 지침/.notes.md", message},
                                        Skip{"개발 지침/a.json", message}};
  EXPECT_EQ(plan(State{}, local, {}, false), want);
}

// A file the scan could not take is no deletion: its path keeps its base,
// is never downloaded over and never confirmed for deletion.
TEST(SyncPlanner, SkippedLocalFilesAreLeftAlone) {
  State state;
  state.files[kA] = Base{.id = 1, .part = "", .rev = 3, .sha = "B"};
  // Even a deletion the user confirmed must not reach the server while the local file merely could
  // not be read.
  state.deletes.insert(kA);
  const std::string b = "개발 지침/b.md";
  const std::vector<RemoteFile> remote = {{.path = kA, .part = "", .sha = "B", .id = 1, .rev = 3},
                                          {.path = b, .part = "", .sha = "S", .id = 2, .rev = 1}};
  // The first path has a base and the second is new on the server, so without the skip they would
  // give a DeleteOnServer and a Download.
  const PathMap skipped = {{kA, "too large"}, {b, "not text"}};
  // The skip is decided before read_only is looked at, so both modes give the same plan.
  for (bool read_only : {false, true}) {
    const std::vector<SyncAction> want = {Skip{kA, "too large"}, Skip{b, "not text"}};
    EXPECT_EQ(plan(state, {}, remote, read_only, skipped), want) << read_only;
  }

  // The server moving a skipped file leaves it where it is.
  const std::vector<RemoteFile> moved = {{.path = b, .part = "", .sha = "B", .id = 1, .rev = 4}};
  // The base stays at the skipped path, so the new path looks like a file new on the server and is
  // downloaded beside it.
  const std::vector<SyncAction> want = {Skip{kA, "too large"}, Download{b, "", 1}};
  EXPECT_EQ(plan(state, {}, moved, false, {{kA, "too large"}}), want);
}

}  // namespace
}  // namespace remote::filesync
