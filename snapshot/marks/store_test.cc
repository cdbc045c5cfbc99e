/*
 * Runs the store against real temporary folders and checks both what the calls return and what
 * they leave on disk: names, contents, modes and modification times. Age is made by setting
 * modification times back, so no test has to wait. Listing the store folder after a call is how
 * leftover temporary files are caught, since only "blobs", "roots" and "trees" may be there. The
 * collection tests build complete snapshots of chosen age and recorded size, run collect_garbage
 * and then ask which of them can still be read in full.
 */
#include "snapshot/marks/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/sha256.h"
#include "testing/process.h"

namespace snapshot::marks {
namespace {

using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::TempDir;

// Moves the file's last write `age` into the past.
void set_age(const std::string& path, std::chrono::seconds age) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The access time becomes now and only the modification time moves back. A failed ASSERT ends
  // this helper, not the test that called it.
  const timespec times[2] = {now, {now.tv_sec - age.count(), now.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::chrono::seconds age_of(const std::string& path) {
  struct stat st {};
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  // Counted in whole seconds, so callers compare with a wide margin such as 60 s instead of an
  // exact age.
  return std::chrono::seconds(time(nullptr) - st.st_mtim.tv_sec);
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type bits, leaving the permissions.
  return st.st_mode & 0777;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out.push_back(e.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::ranges::sort(out);
  return out;
}

bool exists(const std::string& path) {
  // True for folders as well as files, unlike has_blob, which wants a regular file.
  return access(path.c_str(), F_OK) == 0;
}

TEST(ArchiveStore, StoreBlobCopiesUpToTheLimitAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string store = dir.file("store");
  const std::string source = dir.write("hello.txt", "hello");
  const std::string hello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

  // "hello" has five bytes, so 4 is the largest limit that refuses it and 5 the smallest that lets
  // it through.
  const auto too_big = store_blob(store, source, 4);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().render(), "크기 상한 초과");
  // The refused copy has already made the three folders, but its temporary file is gone.
  EXPECT_EQ(names_in(store), (std::vector<std::string>{"blobs", "roots", "trees"}));

  const auto first = store_blob(store, source, 5);
  ASSERT_TRUE(first) << first.error().render();
  EXPECT_EQ(first->hash, hello);
  EXPECT_TRUE(first->is_new);
  const std::string blob = blob_path(store, hello);
  EXPECT_EQ(blob, store + "/blobs/2c/" + hello.substr(2));
  EXPECT_EQ(read_file(blob), "hello");
  EXPECT_TRUE(has_blob(store, hello));
  EXPECT_EQ(mode_of(blob), 0600u);
  // The two-digit folder is made on demand by store_blob, and must be as private as the folders
  // made up front.
  EXPECT_EQ(mode_of(store + "/blobs/2c"), 0700u);
  EXPECT_EQ(mode_of(store), 0700u);

  // The same content again: no new blob, only a fresh time.
  set_age(blob, 3h);
  const auto again = store_blob(store, source, 5);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->hash, hello);
  EXPECT_FALSE(again->is_new);
  // The blob was set three hours back, so a small age shows that the second call touched it.
  EXPECT_LT(age_of(blob), 60s);
  EXPECT_EQ(names_in(store), (std::vector<std::string>{"blobs", "roots", "trees"}));

  EXPECT_FALSE(store_blob(store, dir.file("missing"), 5));
}

TEST(ArchiveStore, StoreBlobCopiesOnlyARegularFileNamedByItsOwnPath) {
  // A file swapped for a pipe or a link after the scan: the pipe is not
  // waited on, the link not followed.
  TempDir dir;
  const std::string store = dir.file("store");
  const std::string target = dir.write("real.txt", "real");
  // Opening a pipe for reading normally blocks until a writer comes, and none does here: waiting
  // would show as a test that hangs.
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink(target.c_str(), dir.file("link").c_str()), 0);
  for (const std::string name : {"pipe", "link"}) {
    EXPECT_FALSE(store_blob(store, dir.file(name), 100)) << name;
  }
  // "real" is well below the limit of 100 bytes, so its absence shows that the link was refused
  // and not that the size was.
  EXPECT_FALSE(has_blob(store, orvo::util::sha256_hex("real")));
  EXPECT_EQ(names_in(store), (std::vector<std::string>{"blobs", "roots", "trees"}));
}

TEST(ArchiveStore, StoreBlobHashesContentLongerThanOneChunk) {
  TempDir dir;
  std::string content;
  // Three chunks of 65536 bytes make 196608, so 200000 bytes need at least four reads. The running
  // numbers make the chunks differ, so one lost or repeated would change the hash.
  for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i) + ",";
  const std::string source = dir.write("big", content);
  // The limit equals the size, which must still pass when the total is summed over several reads.
  const auto blob = store_blob(dir.file("store"), source, content.size());
  ASSERT_TRUE(blob) << blob.error().render();
  EXPECT_EQ(blob->hash, orvo::util::sha256_hex(content));
  EXPECT_EQ(read_file(blob_path(dir.file("store"), blob->hash)), content);
}

// Mixes the entry kinds over several depths. "src/deep" has no entry of its own, so it gets a node
// only because write_root adds the folders above each path. The content ids are made up, which is
// fine because write_root does not look for blobs.
FlatSnapshot sample_snapshot() {
  FlatSnapshot s;
  s.worktree = "/work/proj";
  s.entries["a.txt"] = Entry::file(std::string(64, 'a'), 3, 100, kModeWritable);
  s.entries["empty"] = Entry::dir();
  s.entries["src/main.c"] = Entry::file(std::string(64, 'b'), 4, 200, kModeReadOnly);
  s.entries["src/deep/x/y.txt"] = Entry::skip(Why::Secret, 5, 300);
  s.entries["src/node_modules"] = Entry::opaque(Why::Folder);
  // A folder listed up to the entry limit: recorded in its parent and with
  // a node of its own.
  s.entries["many"] = Entry::opaque(Why::Many);
  s.entries["many/first"] = Entry::link("../a.txt");
  return s;
}

TEST(ArchiveStore, WriteRootStoresOneNodePerFolderAndReadsBack) {
  TempDir dir;
  const std::string store = dir.file("store");
  const auto id = write_root(store, sample_snapshot());
  ASSERT_TRUE(id) << id.error().render();
  EXPECT_TRUE(has_root(store, *id));
  EXPECT_EQ(read_file(store + "/roots/" + *id), "");
  // The top, "many", "src", "src/deep" and "src/deep/x".
  EXPECT_EQ(names_in(store + "/trees").size(), 5u);
  const std::string top_text = read_file(store + "/trees/" + *id);
  // The file name is the hash of the file's text, and the record id is the name of the top node.
  EXPECT_EQ(orvo::util::sha256_hex(top_text), *id);
  const auto top = parse_node(top_text);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->worktree, "/work/proj");
  EXPECT_EQ(top->entries.size(), 3u);  // a.txt, empty, many
  EXPECT_EQ(top->dirs.size(), 2u);     // many, src
  const auto src = read_tree(store, top->dirs.at("src"));
  ASSERT_TRUE(src);
  // Only the top node carries the worktree.
  EXPECT_EQ(src->worktree, "");
  EXPECT_EQ(src->entries.size(), 2u);  // main.c, node_modules
  EXPECT_TRUE(src->dirs.contains("deep"));

  const auto back = read_root(store, *id);
  ASSERT_TRUE(back) << back.error().render();
  // Compares the whole snapshot, so a lost folder, a wrongly joined path or a changed field would
  // show here.
  EXPECT_EQ(*back, sample_snapshot());

  // Writing it again names the same record, adds no node and refreshes the
  // root marker.
  set_age(store + "/roots/" + *id, 2h);
  const auto again = write_root(store, sample_snapshot());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *id);
  EXPECT_EQ(names_in(store + "/trees").size(), 5u);
  EXPECT_LT(age_of(store + "/roots/" + *id), 60s);
  EXPECT_EQ(mode_of(store + "/trees/" + *id), 0600u);
}

TEST(ArchiveStore, TopFolderRecordedOpaqueStandsAtTheEmptyPath) {
  TempDir dir;
  const std::string store = dir.file("store");
  FlatSnapshot s;
  s.worktree = "/w";
  s.git = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
  // The empty path splits into an empty folder and an empty name, so the entry sits in the top
  // node itself and no other node is written.
  s.entries[""] = Entry::opaque(Why::Many);
  const auto id = write_root(store, s);
  ASSERT_TRUE(id);
  // The exact text is checked because the id is its hash: another key order or an added space
  // would give the same snapshot a different id.
  EXPECT_EQ(read_file(store + "/trees/" + *id),
            R"({"git":"4b825dc642cb6eb9a060e54bf8d69288fbee4904","worktree":"/w",)"
            R"("e":{"":{"k":"opaque","w":"many"}}})");
  const auto back = read_root(store, *id);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

TEST(ArchiveStore, ReadingRefusesBadIdsAndMissingOrBrokenNodes) {
  TempDir dir;
  const std::string store = dir.file("store");
  ASSERT_TRUE(ensure_folders(store));
  const std::string broken(64, 'b');
  // The name has the form of an id, so reading gets as far as the parser, which refuses the text.
  dir.write("store/trees/" + broken, R"({"e":5})");
  Node with_bad_child;
  // put_node stores child ids as they are given; the refusal comes when read_root follows this
  // one.
  with_bad_child.dirs["sub"] = "not-an-id";
  const auto parent = put_node(store, with_bad_child);
  ASSERT_TRUE(parent);

  struct Case {
    std::string id;
    std::string message;
  };
  // In order: an id one character short, one with a letter that is not hexadecimal, a node that
  // does not parse, and a good node whose child id is bad.
  const Case cases[] = {
      {std::string(63, 'a'), "보관 목록 값이 이상하다"},
      {std::string(63, 'a') + "g", "보관 목록 값이 이상하다"},
      {broken, "invalid type: integer `5`, expected a map at line 1 column 7"},
      {*parent, "보관 목록 값이 이상하다"},
  };
  for (const Case& c : cases) {
    const auto got = read_root(store, c.id);
    ASSERT_FALSE(got) << c.id;
    EXPECT_EQ(got.error().render(), c.message) << c.id;
  }
  // Upper-case digits pass the id check, so this fails at reading the file and gets the other
  // message.
  const std::string missing(64, 'C');
  const auto gone = read_tree(store, missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().lines().front(), "보관 기간이 지났거나 삭제된 기록입니다");
  // The innermost cause names the path that could not be read, and the path contains the id.
  EXPECT_NE(gone.error().root().find(missing), std::string::npos);
}

TEST(ArchiveStore, WriteFailsWhenTheStoreCannotBeMade) {
  TempDir dir;
  dir.write("file", "x");
  // "file" is a regular file, so no folder can be made below it.
  const auto made = write_root(dir.file("file/store"), sample_snapshot());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().lines().front(), "보관 폴더를 만들지 못했다");
  // A record whose target is taken by a folder cannot be written.
  const std::string store = dir.file("store");
  ASSERT_TRUE(ensure_folders(store));
  const Encoded enc = encode_node(Node{});
  // The target exists but is not a regular file, so the write goes ahead and fails at the rename,
  // which cannot put a file over a folder.
  std::filesystem::create_directory(store + "/trees/" + enc.id);
  const auto put = put_node(store, Node{});
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().lines().front(), "보관 목록을 쓰지 못했다");
  // The temporary file of the failed rename has been removed.
  EXPECT_EQ(names_in(store), (std::vector<std::string>{"blobs", "roots", "trees"}));
}

TEST(ArchiveStore, LatestPointer) {
  TempDir dir;
  const std::string store = dir.file("store");
  // A store that does not exist yet gives no pointer rather than an error.
  EXPECT_FALSE(read_latest(store));
  struct Case {
    std::string text;
    std::optional<uint64_t> time;  // the id is "abc" when read
  };
  // 18446744073709551615 is the largest uint64_t and the value one above it overflows. White space
  // is dropped only at the two ends, so a second space inside spoils the number. The byte \xff is
  // never valid UTF-8.
  const Case cases[] = {
      {"abc 123", 123},
      {"  abc 123\n", 123},
      {"abc 123\r\n", 123},
      {"abc +5", 5},
      {"abc 18446744073709551615", 18446744073709551615u},
      {"abc", std::nullopt},
      {"abc  123", std::nullopt},
      {"abc -1", std::nullopt},
      {"abc 1 2", std::nullopt},
      {"abc 12x", std::nullopt},
      {"abc +", std::nullopt},
      {"abc 18446744073709551616", std::nullopt},
      {"abc \xff", std::nullopt},
  };
  for (const Case& c : cases) {
    dir.write("store/latest", c.text);
    const auto got = read_latest(store);
    ASSERT_EQ(got.has_value(), c.time.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->id, "abc");
      EXPECT_EQ(got->time, *c.time);
    }
  }

  const auto id = write_root(store, sample_snapshot());
  ASSERT_TRUE(id);
  // Set back so that the small age below can only come from write_latest touching the marker.
  set_age(store + "/roots/" + *id, 5h);
  write_latest(store, *id, 42);
  EXPECT_EQ(read_file(store + "/latest"), *id + " 42");
  EXPECT_LT(age_of(store + "/roots/" + *id), 60s);
  const auto latest = read_latest(store);
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->id, *id);
  EXPECT_EQ(latest->time, 42u);
}

// A store of snapshots that each hold one file of a given size, with root
// markers, node files and blobs aged as asked.
class Collection : public ::testing::Test {
 protected:
  std::string store() const { return dir_.file("store"); }

  // A snapshot with its own content of `size` bytes; everything it wrote is
  // `age` old.
  std::string add(std::string name, uint64_t size, std::chrono::seconds age) {
    // The real content is a few bytes long; `size` goes only into the entry. Tests can thus claim
    // a million bytes per snapshot without writing them, and the budget is weighed on that claim.
    const std::string content = "content of " + name;
    const std::string source = dir_.write("src-" + name, content);
    const auto blob = store_blob(store(), source, 1000);
    EXPECT_TRUE(blob);
    FlatSnapshot s;
    s.worktree = "/w";
    // The name is part of the path and the content, so each snapshot has nodes and a blob of its
    // own and can disappear without harming another.
    s.entries["dir/" + name] = Entry::file(blob->hash, size, 1, kModeWritable);
    const auto id = write_root(store(), s);
    EXPECT_TRUE(id);
    set_age(blob_path(store(), blob->hash), age);
    set_age(store() + "/roots/" + *id, age);
    for (const std::string& tree : names_in(store() + "/trees")) {
      // Files younger than a minute are the ones just written, as earlier calls have set theirs
      // back. This needs every `age` to be at least 60 s, or the next call would age those nodes
      // again.
      if (age_of(store() + "/trees/" + tree) < 60s) set_age(store() + "/trees/" + tree, age);
    }
    blobs_[*id] = blob->hash;
    return *id;
  }

  // A snapshot counts as kept when its marker, its blob and every node below the top are there.
  // The id must come from add, as at() throws for an unknown one.
  bool kept(const std::string& id) const {
    return has_root(store(), id) && has_blob(store(), blobs_.at(id)) && read_root(store(), id);
  }

  TempDir dir_;
  std::map<std::string, std::string> blobs_;
};

TEST_F(Collection, ExpiresOldRootsEvenTheLatest) {
  const std::string old = add("old", 10, 8 * 24h);
  const std::string recent = add("recent", 10, 24h);
  write_latest(store(), old, 1);
  // write_latest has just touched the marker, so its age must be set again or the root would look
  // new.
  set_age(store() + "/roots/" + old, 8 * 24h);
  // The unlimited budget leaves the retention of 7 days as the only reason to drop a root: 8 days
  // is over it, 1 day is not.
  collect_garbage(store(), 7 * 24h, UINT64_MAX, 1h);
  EXPECT_FALSE(has_root(store(), old));
  EXPECT_FALSE(has_blob(store(), blobs_[old]));
  EXPECT_TRUE(kept(recent));
}

TEST_F(Collection, BudgetDropsOldestButNeverLatestYoungOrTheLastRoot) {
  const std::string latest = add("latest", 1'000'000, 5h);
  const std::string a = add("a", 1'000'000, 4h);
  const std::string b = add("b", 1'000'000, 3h);
  const std::string young = add("young", 1'000'000, 10min);
  write_latest(store(), latest, 1);
  // Makes the latest root the oldest of all, so that only being the latest can save it.
  set_age(store() + "/roots/" + latest, 5h);

  // Dropping the oldest candidate is enough.
  collect_garbage(store(), 7 * 24h, 3'500'000, 1h);
  EXPECT_FALSE(has_root(store(), a));
  EXPECT_FALSE(has_blob(store(), blobs_[a]));
  EXPECT_TRUE(kept(latest));
  EXPECT_TRUE(kept(b));
  EXPECT_TRUE(kept(young));

  // Nothing fits: only the latest and the young root stay.
  collect_garbage(store(), 7 * 24h, 0, 1h);
  EXPECT_FALSE(has_root(store(), b));
  EXPECT_TRUE(kept(latest));
  EXPECT_TRUE(kept(young));
  EXPECT_EQ(names_in(store() + "/roots").size(), 2u);
}

TEST_F(Collection, KeepsTheLastRootOverBudget) {
  const std::string only = add("only", 1'000'000, 5h);
  // No latest pointer was written and the root is past its grace, so only the rule about the last
  // root can keep it.
  collect_garbage(store(), 7 * 24h, 0, 1h);
  EXPECT_TRUE(kept(only));
}

TEST_F(Collection, SweepsUnreachedFilesOnlyAfterGrace) {
  const std::string root = add("root", 10, 2h);
  // "ab" and 62 digits form a valid content id that no snapshot refers to.
  const std::string old_blob = dir_.write("store/blobs/ab/" + std::string(62, '1'), "x");
  const std::string young_blob = dir_.write("store/blobs/ab/" + std::string(62, '2'), "y");
  const std::string old_tree = dir_.write("store/trees/" + std::string(64, 'e'), "{}");
  const std::string old_temp = dir_.write("store/tmp-1-2", "partial");
  const std::string young_temp = dir_.write("store/tmp-1-3", "partial");
  // Lacks the dash of "tmp-<pid>-<n>", so it must stay although it is as old as the files that go.
  const std::string short_name = dir_.write("store/tmp", "not a temporary file");
  std::filesystem::create_directory(store() + "/trees/folder");
  for (const std::string& p : {old_blob, old_tree, old_temp, short_name}) set_age(p, 2h);
  // Old enough to go, but a folder: the sweep deletes files only.
  set_age(store() + "/trees/folder", 2h);

  collect_garbage(store(), 7 * 24h, UINT64_MAX, 1h);
  EXPECT_TRUE(kept(root));
  EXPECT_FALSE(exists(old_blob));
  EXPECT_FALSE(exists(old_tree));
  EXPECT_FALSE(exists(old_temp));
  EXPECT_TRUE(exists(young_blob));
  EXPECT_TRUE(exists(young_temp));
  EXPECT_TRUE(exists(short_name));
  EXPECT_TRUE(exists(store() + "/trees/folder"));
  // Still holds the young blob.
  EXPECT_TRUE(exists(store() + "/blobs/ab"));
}

TEST(ArchiveStore, YoungestRootAge) {
  TempDir dir;
  // A missing "roots" folder and, two lines on, an empty one both give no age.
  EXPECT_FALSE(youngest_root_age(dir.file("store")));
  std::filesystem::create_directories(dir.file("store/roots"));
  EXPECT_FALSE(youngest_root_age(dir.file("store")));
  // The names are not valid ids, yet these markers count: the age is taken from any file there.
  set_age(dir.write("store/roots/a", ""), 2h);
  set_age(dir.write("store/roots/b", ""), 1h);
  const auto age = youngest_root_age(dir.file("store"));
  ASSERT_TRUE(age);
  EXPECT_GE(*age, 1h);
  // The minute of slack covers the time between setting the marker back and asking for its age.
  EXPECT_LT(*age, 1h + 1min);
}

TEST(ArchiveStore, FolderSizeCountsFilesAndLinksNotFolders) {
  TempDir dir;
  dir.write("f/a", "abc");
  dir.write("f/sub/deeper/b", "12345");
  dir.write("outside", std::string(10000, 'x'));
  // The link counts with its own size (the length of its target), and what
  // it points at is not entered.
  const std::string target = dir.file("outside");
  ASSERT_EQ(symlink(target.c_str(), dir.file("f/link").c_str()), 0);
  // Points back at the folder that holds everything, so following it would add the 10000 bytes of
  // "outside" and lead round in a circle.
  ASSERT_EQ(symlink(dir.path().c_str(), dir.file("f/sub/up").c_str()), 0);
  // The size of a symbolic link is the length of the path it stores, hence the two size() terms
  // beside the 3 and 5 bytes of the files.
  EXPECT_EQ(folder_size(dir.file("f")), 3 + 5 + target.size() + dir.path().size());
  EXPECT_EQ(folder_size(dir.file("missing")), 0u);
}

TEST(FlatSnapshots, OpaqueReasonAboveAndPathsUnder) {
  FlatSnapshot s;
  s.entries["a"] = Entry::opaque(Why::Folder);
  s.entries["a/b"] = Entry::opaque(Why::Many);
  s.entries["x/y/z"] = Entry::opaque(Why::Time);
  s.entries["src"] = Entry::dir();
  s.entries["srcx/y"] = Entry::dir();
  // Both "a" and "a/b" are opaque for different reasons; the shorter prefix is tried first and
  // wins.
  EXPECT_EQ(opaque_reason_above(s, "a/b/c"), Why::Folder);
  EXPECT_EQ(opaque_reason_above(s, "a/b"), Why::Folder);
  // An entry does not lie above itself, so its own opaque mark is not reported.
  EXPECT_EQ(opaque_reason_above(s, "a"), std::nullopt);
  EXPECT_EQ(opaque_reason_above(s, "x/y/z"), std::nullopt);
  EXPECT_EQ(opaque_reason_above(s, "x/y/z/w"), Why::Time);
  FlatSnapshot top = s;
  top.entries[""] = Entry::opaque(Why::Unreadable);
  // The empty path comes before every other prefix.
  EXPECT_EQ(opaque_reason_above(top, "a/b/c"), Why::Unreadable);

  // Neither the entry "src" itself nor "srcx/y", which merely begins with the same letters, lies
  // below "src".
  EXPECT_FALSE(has_path_under(s, "src"));
  s.entries["src/x"] = Entry::dir();
  EXPECT_TRUE(has_path_under(s, "src"));
  EXPECT_TRUE(has_path_under(s, "x/y"));
  EXPECT_FALSE(has_path_under(s, "x/y/z"));
}

}  // namespace
}  // namespace snapshot::marks
