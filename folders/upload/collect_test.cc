#include "folders/upload/collect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "base/sha256.h"
#include "folders/upload/file_text.h"
#include "testing/process.h"

namespace orvo::upload {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ElementsAre;
using testing_support::TempDir;

const std::string kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Lines of a log, 4,000,000 bytes.
std::string log_text(size_t size) {
  const std::string line = "2024-01-01 12:00:00 INFO request served in 3 ms\n";
  std::string log;
  while (log.size() + line.size() <= size) log += line;
  log.append(size - log.size(), '.');
  return log;
}
const std::string kBigText = log_text(4'000'000);

struct Collected {
  UploadScan scan;
  std::map<std::string, std::string> texts;  // what the sink received
  std::vector<bool> held;
};

Collected collect(const std::string& root, CollectOptions options = {}) {
  Collected c;
  options.want_paths = true;
  auto scan = collect_files(root, options, [&](UploadEntry e) -> Result<void> {
    c.held.push_back(e.held());
    const std::string path = e.path;
    const std::string digest = e.digest;
    const uint64_t size = e.size;
    std::string text = ORVO_TRY(e.whole_text());
    EXPECT_EQ(text.size(), size) << path;
    EXPECT_EQ(raw_digest_of(text), digest) << path;
    c.texts[path] = std::move(text);
    return {};
  });
  EXPECT_TRUE(scan) << (scan ? "" : scan.error().render());
  if (scan) c.scan = std::move(*scan);
  return c;
}

// A folder that is no repository, with one file of every kind.
void plain_fixture(const TempDir& d) {
  d.write("README", "read me\n");
  d.write("src/a.c", "int main() { return 0; }\n");
  d.write("src/key.py", "API_KEY = \"abcdef1234567890abcdef\"\n");
  d.write("conf/app.yml", "db:\n  password: hunter2secret\n  host: db.local\n");
  d.write(".env", "TOKEN=x\n");
  d.write("lib/app.JAR", "PK");
  d.write("kr.txt", "\xC7\xD1\xB1\xDB\n");
  d.write("u16.txt",
          "\xFF\xFE"
          "h\0i\0"s);
  d.write("nul.txt", "abc\0\xC7"s);
  d.write("data/big.txt", kBigText);
  d.write("node_modules/x.js", "x");
  d.write("target/t.java", "t");
  d.write("desktop/d.txt", "d");
  d.write(".github/w.yml", "on: push\n");
  d.write(".orvo/notes.md", "notes\n");
  d.write(".idea/ws.xml", "<x/>");
  d.write(".venv/lib.py", "pass\n");
  fs::create_symlink("src/a.c", d.file("link.txt"));
  ASSERT_EQ(mkfifo(d.file("pipe").c_str(), 0600), 0);
}

TEST(UploadCollect, PlainFolderLeavesOutWhatItShould) {
  TempDir d;
  plain_fixture(d);
  const Collected c = collect(d.path());
  const UploadScan& s = c.scan;
  EXPECT_THAT(s.paths, ElementsAre(".github/w.yml", ".orvo/notes.md", "README", "conf/app.yml",
                                   "data/big.txt", "kr.txt", "src/a.c", "u16.txt"));
  EXPECT_THAT(s.secret_paths, ElementsAre(".env"));
  EXPECT_THAT(s.masked_paths, ElementsAre("conf/app.yml"));
  EXPECT_THAT(s.hit_paths, ElementsAre("src/key.py"));
  EXPECT_THAT(s.tool_dirs, ElementsAre(".idea", ".venv"));
  EXPECT_EQ(s.files, 8u);
  EXPECT_EQ(s.binary, 1u);
  EXPECT_EQ(s.links, 1u);
  EXPECT_EQ(s.not_utf8, 1u);
  EXPECT_EQ(s.euckr, 2u);
  EXPECT_EQ(s.large, 1u);
  uint64_t bytes = 0;
  for (const auto& [path, text] : c.texts) bytes += text.size();
  EXPECT_EQ(s.bytes, bytes);
  EXPECT_EQ(c.texts.at("kr.txt"), "한글\n");
  EXPECT_EQ(c.texts.at("u16.txt"), "hi");
  EXPECT_EQ(c.texts.at("data/big.txt"), kBigText);
  const std::string& yml = c.texts.at("conf/app.yml");
  EXPECT_EQ(yml.find("hunter2secret"), std::string::npos) << yml;
  EXPECT_NE(yml.find("[MASKED:secret]"), std::string::npos) << yml;
  EXPECT_NE(yml.find("host: db.local"), std::string::npos) << yml;
}

void git(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-C", folder};
  all.insert(all.end(), args.begin(), args.end());
  const auto r = testing_support::run_process("/usr/bin/git", all);
  ASSERT_EQ(r.code, 0) << r.err;
}

TEST(UploadCollect, RepositoryTakesGitsListLessIgnoredFiles) {
  TempDir d;
  git(d.path(), {"init", "-q"});
  d.write(".gitignore", "ignored.txt\n");
  d.write("sub/.gitignore", "*.tmp\n");
  d.write("a.txt", "tracked\n");
  d.write("new.txt", "untracked\n");
  d.write("ignored.txt", "no\n");
  d.write("sub/x.tmp", "no\n");
  d.write("sub/keep.txt", "yes\n");
  d.write("sub/CVS/Entries", "/a.c/1.1///\n");
  // Folders the ignore rules skip by name: still shown as tool folders.
  d.write("sub/.svn/entries", "12\n");
  d.write("lib/.hg/store/data", "x\n");
  fs::create_symlink("a.txt", d.file("ln"));
  git(d.path(), {"add", "a.txt", "ln", "lib/.hg/store/data"});
  const UploadScan s = collect(d.path()).scan;
  EXPECT_THAT(s.paths,
              ElementsAre(".gitignore", "a.txt", "new.txt", "sub/.gitignore", "sub/keep.txt"));
  EXPECT_THAT(s.tool_dirs, ElementsAre("lib/.hg", "sub/.svn", "sub/CVS"));
  EXPECT_EQ(s.links, 1u);
}

// A repository's configuration may name programs that git starts; listing
// the files would start its file-system monitor.
TEST(UploadCollect, GitStartsNothingTheRepositoryConfigurationNames) {
  TempDir d, outside;
  git(d.path(), {"init", "-q"});
  d.write("a.txt", "a\n");
  git(d.path(), {"add", "a.txt"});
  const std::string marker = outside.file("ran");
  const std::string hook =
      outside.write_program("hook", "#!/bin/sh\necho ran >>'" + marker + "'\n");
  git(d.path(), {"config", "core.fsmonitor", hook});
  const UploadScan s = collect(d.path()).scan;
  EXPECT_THAT(s.paths, ElementsAre("a.txt"));
  EXPECT_FALSE(fs::exists(marker)) << testing_support::read_file(marker);
}

// git still lists the files of a folder that was replaced by a link to
// somewhere else; nothing is read through the link, at whatever depth it is.
TEST(UploadCollect, AListedFileUnderAFolderThatBecameALinkIsNotRead) {
  TempDir d, outside;
  git(d.path(), {"init", "-q"});
  d.write("sub/a.txt", "inside\n");
  d.write("sub/session.json", "{}\n");
  d.write("deep/er/b.txt", "inside\n");
  d.write("kept.txt", "kept\n");
  git(d.path(), {"add", "."});
  outside.write("a.txt", "outside secret\n");
  outside.write("session.json", "{\"cookie\":\"orvo_session=live\"}\n");
  outside.write("b.txt", "outside secret\n");
  fs::remove_all(d.file("sub"));
  fs::create_directory_symlink(outside.path(), d.file("sub"));
  fs::remove_all(d.file("deep/er"));
  fs::create_directory_symlink(outside.path(), d.file("deep/er"));
  const Collected c = collect(d.path());
  EXPECT_THAT(c.scan.paths, ElementsAre("kept.txt"));
  // The three listed files, and the two links themselves, untracked.
  EXPECT_EQ(c.scan.links, 5u);
  for (const auto& [path, text] : c.texts)
    EXPECT_EQ(text.find("outside"), std::string::npos) << path;
}

TEST(UploadCollect, RepositoryListingNothingIsNotWalked) {
  TempDir d;
  git(d.path(), {"init", "-q"});
  d.write(".gitignore", "*\n");
  d.write("a.txt", "x\n");
  const UploadScan s = collect(d.path()).scan;
  EXPECT_EQ(s.files, 0u);
  EXPECT_EQ(s.plan_hash, kEmptyHash);
}

TEST(UploadCollect, PlanHashCoversPathsAndTexts) {
  TempDir d;
  EXPECT_EQ(collect(d.path()).scan.plan_hash, kEmptyHash);
  d.write("b.txt", "bee\n");
  d.write("a.txt", "ay\n");
  // Each file in path order: its path, one 0 byte, the 32-byte digest of its text.
  util::Sha256 expected;
  for (auto [path, text] : {std::pair{"a.txt", "ay\n"}, std::pair{"b.txt", "bee\n"}}) {
    expected.update(path);
    expected.update(std::string_view("\0", 1));
    const std::string hex = util::sha256_hex(text);
    for (size_t i = 0; i < hex.size(); i += 2)
      expected.update(std::string(1, static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16))));
  }
  const std::string first = collect(d.path()).scan.plan_hash;
  EXPECT_EQ(first, expected.hex_digest());
  EXPECT_EQ(collect(d.path()).scan.plan_hash, first);
  d.write("a.txt", "ay!\n");
  const std::string edited = collect(d.path()).scan.plan_hash;
  EXPECT_NE(edited, first);
  fs::rename(d.file("a.txt"), d.file("c.txt"));
  EXPECT_NE(collect(d.path()).scan.plan_hash, edited);
}

// The program's own secrets (its cookie, its keys), which no pattern of the
// masker need recognise: a configuration file goes with them masked, any
// other file that holds one stays behind.
const std::vector<std::string> kOwn = {"orvo_session=plainwords-cookie", "plainwords-cookie"};

void own_secrets_fixture(const TempDir& d) {
  d.write("backup/orvo/session.json",
          "{\"server\":\"https://orvo.example\",\"cookie\":\"orvo_session=plainwords-cookie\"}\n");
  d.write("notes.txt", "the cookie was plainwords-cookie\n");
  d.write("data/huge.txt", kBigText + "cookie plainwords-cookie\n");
}

TEST(UploadCollect, TheProgramsOwnSecretsAreMaskedLikeTheMaskersFinds) {
  TempDir d;
  own_secrets_fixture(d);
  CollectOptions options;
  options.own_secrets = kOwn;
  const Collected c = collect(d.path(), options);
  EXPECT_THAT(c.scan.paths, ElementsAre("backup/orvo/session.json"));
  EXPECT_THAT(c.scan.masked_paths, ElementsAre("backup/orvo/session.json"));
  EXPECT_THAT(c.scan.hit_paths, ElementsAre("data/huge.txt", "notes.txt"));
  EXPECT_EQ(c.texts.at("backup/orvo/session.json"),
            "{\"server\":\"https://orvo.example\",\"cookie\":\"[MASKED:secret]\"}\n");
}

TEST(UploadCollect, LongFilesGoInPiecesAndCollectTheSameAsWhole) {
  TempDir d;
  plain_fixture(d);
  own_secrets_fixture(d);
  d.write("conf/big.json", kBigText + "\"cookie\": \"orvo_session=plainwords-cookie\"\n");
  CollectOptions own;
  own.own_secrets = kOwn;
  const Collected whole = collect(d.path(), own);
  EXPECT_THAT(whole.scan.masked_paths, testing::Contains("conf/big.json"));
  CollectOptions small = own;
  small.held_limit = 4;
  const Collected pieces = collect(d.path(), small);
  EXPECT_EQ(pieces.scan.plan_hash, whole.scan.plan_hash);
  EXPECT_EQ(pieces.scan.paths, whole.scan.paths);
  EXPECT_EQ(pieces.scan.masked_paths, whole.scan.masked_paths);
  EXPECT_EQ(pieces.scan.hit_paths, whole.scan.hit_paths);
  EXPECT_EQ(pieces.scan.not_utf8, whole.scan.not_utf8);
  EXPECT_EQ(pieces.scan.euckr, whole.scan.euckr);
  EXPECT_EQ(pieces.scan.large, whole.scan.large);
  EXPECT_EQ(pieces.scan.bytes, whole.scan.bytes);
  EXPECT_EQ(pieces.texts, whole.texts);
  EXPECT_THAT(pieces.held, testing::Each(false));
  EXPECT_THAT(whole.held, testing::Each(true));
}

TEST(UploadCollect, ALongFileIsHandedOverInBoundedPieces) {
  TempDir d;
  const std::string log = log_text(size_t{24} << 20);
  d.write("server.txt", log);
  size_t most = 0, total = 0;
  std::string back;
  auto scan = collect_files(d.path(), CollectOptions{}, [&](UploadEntry e) -> Result<void> {
    EXPECT_FALSE(e.held());
    return e.read_pieces([&](std::string_view piece) -> Result<void> {
      most = std::max(most, piece.size());
      total += piece.size();
      back += piece;
      return {};
    });
  });
  ASSERT_TRUE(scan);
  EXPECT_EQ(total, log.size());
  EXPECT_TRUE(back == log);
  EXPECT_LE(most, size_t{4} << 20);
}

// Minified JSON, one line of `size` bytes with no blank, with a token whose
// value starts `before` bytes short of each offset in `at`.
std::string json_with_tokens(size_t size, const std::vector<size_t>& at, size_t before,
                             std::string_view token) {
  std::string s = "{";
  for (const size_t place : at) {
    const std::string member = "\"token\":\"";
    while (s.size() + 12 + member.size() <= place - before) s += "\"k\":1,";
    s += "\"k\":" + std::string(place - before - member.size() - s.size() - 5, '1') + ",";
    s += member;
    s += token;
    s += "\",";
  }
  while (s.size() + 7 < size) s += "\"k\":1,";
  s += "\"k\":1}";
  return s;
}

// The window masker's hold limit (16 MiB) falls inside a token of a long
// line: the token is found all the same.
TEST(UploadCollect, ATokenAcrossTheMaskersHoldLimitIsMasked) {
  TempDir d;
  const std::string token = "ghp_R8dK0123456789abcdefghijABCDEFGHIJ";
  d.write("export.json", json_with_tokens(size_t{17} << 20, {size_t{16} << 20}, 20, token));
  const Collected c = collect(d.path());
  for (const auto& [path, text] : c.texts) EXPECT_EQ(text.find("R8dK"), std::string::npos) << path;
  std::vector<std::string> found = c.scan.masked_paths;
  found.insert(found.end(), c.scan.hit_paths.begin(), c.scan.hit_paths.end());
  EXPECT_THAT(found, ElementsAre("export.json"));
}

TEST(UploadCollect, AFailingSinkStopsTheCollection) {
  TempDir d;
  for (const char* name : {"a", "b", "c", "d"}) d.write(name, name);
  int calls = 0;
  uint64_t looked = 0;
  CollectOptions options;
  options.progress = [&](const CollectProgress& p) { looked = p.looked; };
  auto scan = collect_files(d.path(), options, [&](UploadEntry) -> Result<void> {
    if (++calls == 3) return fail("sink stopped");
    return {};
  });
  ASSERT_FALSE(scan);
  EXPECT_EQ(scan.error().render(), "sink stopped");
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(looked, 2u);  // "d" was never looked at
}

TEST(UploadCollect, SnapshotStoreInsideTheFolderIsLeftOut) {
  TempDir d;
  d.write("a.txt", "a");
  d.write("data/snapshot/rec.json", "{}");
  CollectOptions options;
  options.snapshot_dir = fs::canonical(d.path()).string() + "/data/snapshot";
  EXPECT_THAT(collect(d.path(), options).scan.paths, ElementsAre("a.txt"));
}

TEST(UploadCollect, AFolderThatCannotBeReadFails) {
  auto scan = collect_files("/nonexistent/orvo-upload", CollectOptions{}, discard_entry);
  ASSERT_FALSE(scan);
  EXPECT_THAT(scan.error().render(), testing::HasSubstr("폴더를 읽지 못했습니다"));
}

}  // namespace
}  // namespace orvo::upload
