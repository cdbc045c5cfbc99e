#include "runner/files/search.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <re2/re2.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "mask/trace.h"

#include "os/processors.h"
#include "runner/files/read.h"
#include "runner/files/test_folder.h"
#include "runner/files/walk.h"

namespace {
std::atomic<int> threads_started = 0;
std::atomic<bool> threads_refused = false;
}  // namespace

// Every thread of this test program starts here; the count tells how many a
// search started, and while threads_refused is set none starts (as under a
// limit on threads).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (threads_refused) return EAGAIN;
  ++threads_started;
  return create(thread, attr, start, arg);
}

namespace orvo::files {
namespace {

namespace wire = remote::wire;
using Lines = std::vector<std::string>;

Lines sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

wire::op::Search search_op(std::string pattern, std::string path = ".",
                           std::optional<std::string> glob = std::nullopt, uint64_t per_file = 100,
                           uint64_t max_lines = 100) {
  return {std::move(pattern), std::move(path), std::move(glob), per_file, max_lines};
}

std::string skipped_note(const std::string& parts) {
  return "[검색은 글자 파일의 내용만 본다. 이 범위에서 보지 않은 파일: " + parts +
         ". 파일이 없다고 판단하지 말고 파일 이름·폴더는 sh 의 ls·find 로 본다]";
}

TEST(Search, LineSemanticsMatchLineByLine) {
  TestFolder f;
  f.write("crlf.txt", "foo\r\nbar foo\r\n");
  f.write("lf.txt", "start\nfoo\nend");
  const std::string crlf = f.shown("crlf.txt"), lf = f.shown("lf.txt");
  struct Case {
    const char* pattern;
    Lines hits;
  };
  const Case cases[] = {
      {"foo$", {crlf + ":1:foo", crlf + ":2:bar foo", lf + ":2:foo"}},
      {"^foo", {crlf + ":1:foo", lf + ":2:foo"}},
      {"\\Aend", {lf + ":3:end"}},
      {"t\\nf", {}},   // never across lines
      {"o\\s+b", {}},  // nor through a line end
      {"(?i)BAR", {crlf + ":2:bar foo"}},
      {"[^x]",
       {crlf + ":1:foo", crlf + ":2:bar foo", lf + ":1:start", lf + ":2:foo", lf + ":3:end"}},
  };
  for (const auto& [pattern, hits] : cases)
    EXPECT_EQ(sorted(reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern))).lines),
              sorted(hits))
        << pattern;
}

// Line ends are found where the line ends ("\r\n", "\n", the text's end),
// and a $ that stands for itself is not one.
TEST(Search, LineEndsAndDollarSigns) {
  TestFolder f;
  f.write("a.txt", "cost $5\r\nend$\r\nend\r\nx\rend\nlast end");
  const std::string a = f.shown("a.txt");
  struct Case {
    const char* pattern;
    Lines hits;
  };
  const Case cases[] = {
      {"end$", {a + ":3:end", a + ":4:x\rend", a + ":5:last end"}},
      {"d\\$$", {a + ":2:end$"}},
      {"[$]5$", {a + ":1:cost $5"}},
      {"[]$]5", {a + ":1:cost $5"}},
      {"\\Q$\\E\\d$", {a + ":1:cost $5"}},
      {"x$", {}},
      {"(end|5)$", {a + ":1:cost $5", a + ":3:end", a + ":4:x\rend", a + ":5:last end"}},
      {"^end$", {a + ":3:end"}},
  };
  for (const auto& [pattern, hits] : cases)
    EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern))).lines, hits)
        << pattern;
}

// Lines are first looked for by a literal every match holds; no line that
// matches may be lost to that, whatever the case, the line ends or the
// literals' order in the text.
TEST(Search, LiteralsFirstLoseNoLine) {
  TestFolder f;
  f.write("a.c",
          "calloc only\r\n"
          "x = MALLOC(1);\r\n"
          "realloc\n(p)\n"
          "q = realloc(p); r = malloc(2);\n"
          "Copyright 2024\n"
          "\xE2\x84\xAA\x65lvin and cla\xC5\xBF\x73\n"
          "last calloc(3)");
  const std::string a = f.shown("a.c");
  struct Case {
    const char* pattern;
    Lines hits;
  };
  const Case cases[] = {
      {"(malloc|calloc|realloc)\\(",
       {a + ":5:q = realloc(p); r = malloc(2);", a + ":8:last calloc(3)"}},
      {"(?i)(malloc|calloc)\\(",
       {a + ":2:x = MALLOC(1);", a + ":5:q = realloc(p); r = malloc(2);", a + ":8:last calloc(3)"}},
      {"(?i)\\bcopyright\\b", {a + ":6:Copyright 2024"}},
      {"copyright", {}},
      {"(calloc|realloc)\\s*\\(",
       {a + ":5:q = realloc(p); r = malloc(2);", a + ":8:last calloc(3)"}},
      {"only$", {a + ":1:calloc only"}},
      {"(?i)kelvin", {a + ":7:\xE2\x84\xAA\x65lvin and cla\xC5\xBF\x73"}},
      {"(?i)class", {a + ":7:\xE2\x84\xAA\x65lvin and cla\xC5\xBF\x73"}},
      {"\\(\\d\\)$", {a + ":8:last calloc(3)"}},
      {"\\Acalloc", {a + ":1:calloc only"}},  // searched line by line
      {"(?m)calloc\\(\\d", {a + ":8:last calloc(3)"}},
  };
  for (const auto& [pattern, hits] : cases)
    EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern))).lines, hits)
        << pattern;
}

TEST(Search, PerFileAndMaxLines) {
  TestFolder f;
  f.write("a.txt", "x1\nx2\nx3\n");
  const std::string a = f.shown("a.txt");
  auto r = reply_as<wire::reply::Lines>(
      search_files(f.paths, search_op("x", ".", std::nullopt, 2, 100)));
  EXPECT_EQ(r.lines, (Lines{a + ":1:x1", a + ":2:x2"}));
  EXPECT_FALSE(r.truncated);
  r = reply_as<wire::reply::Lines>(
      search_files(f.paths, search_op("x", ".", std::nullopt, 0, 100)));  // 0 counts as 1
  EXPECT_EQ(r.lines, Lines{a + ":1:x1"});
  for (uint64_t max : {0u, 1u}) {
    r = reply_as<wire::reply::Lines>(
        search_files(f.paths, search_op("x", ".", std::nullopt, 100, max)));
    EXPECT_EQ(r.lines, Lines{a + ":1:x1"});
    EXPECT_TRUE(r.truncated);
  }
  r = reply_as<wire::reply::Lines>(
      search_files(f.paths, search_op("x", "a.txt", std::nullopt, 100, 3)));
  EXPECT_EQ(r.lines.size(), 3u);
  EXPECT_TRUE(r.truncated);  // exactly max_lines hits
}

// Many files, searched several at a time: the hits come in the walk's order,
// and the line limit keeps the walk's first hits, however the work was shared.
TEST(Search, HitsFollowTheWalkOrderAcrossManyFiles) {
  TestFolder f;
  for (int i = 0; i < 300; ++i) {
    const std::string body =
        i % 7 == 0 ? "nothing\n" : "a\nneedle " + std::to_string(i) + "\nb needle\n";
    f.write("d" + std::to_string(i % 5) + "/s" + std::to_string(i % 3) + "/f" + std::to_string(i),
            body);
  }
  f.write("d1/bin", std::string("x\0needle", 9));
  Lines walked;  // the hits one file after another in the walk's order
  Walker walker(f.paths.folder);
  while (auto file = next_walk_file(walker, f.paths)) {
    const std::string name(file->name());
    const int i = name.starts_with('f') ? std::stoi(name.substr(1)) : 0;
    if (!name.starts_with('f') || i % 7 == 0) continue;
    const std::string shown = f.shown(file->path.substr(f.paths.folder.size() + 1));
    walked.push_back(shown + ":2:needle " + std::to_string(i));
  }
  ASSERT_EQ(walked.size(), 257u);
  auto r = reply_as<wire::reply::Lines>(
      search_files(f.paths, search_op("needle", ".", std::nullopt, 1, 1000)));
  EXPECT_EQ(r.lines, walked);
  EXPECT_FALSE(r.truncated);
  r = reply_as<wire::reply::Lines>(
      search_files(f.paths, search_op("needle", ".", std::nullopt, 1, 100)));
  EXPECT_EQ(r.lines, Lines(walked.begin(), walked.begin() + 100));
  EXPECT_TRUE(r.truncated);
}

// One pool of threads serves the whole search, however many files it reads:
// no more threads beside the caller's own than the processors it may use,
// and none when it may use one.
TEST(Search, ThreadsStartedAreBoundedByTheUsableProcessors) {
  TestFolder f;
  for (int i = 0; i < 3000; ++i)
    f.write("d" + std::to_string(i % 30) + "/f" + std::to_string(i), "a\nneedle\n");
  const auto threads_for_search = [&f] {
    const int before = threads_started;
    const auto r = reply_as<wire::reply::Lines>(
        search_files(f.paths, search_op("needle", ".", std::nullopt, 1, 5000)));
    EXPECT_EQ(r.lines.size(), 3000u);
    return threads_started - before;
  };
  EXPECT_LT(threads_for_search(), static_cast<int>(os::usable_processors()));
  int held = -1;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    ASSERT_EQ(::sched_getaffinity(0, sizeof one, &one), 0);
    int first = 0;
    while (!CPU_ISSET(first, &one)) ++first;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    held = threads_for_search();
  }).join();
  EXPECT_EQ(held, 0);
}

// With no thread to be had the search does its work alone and finds every
// hit, in walk order, instead of failing.
TEST(Search, NoThreadToBeHadLeavesTheSearchToItsCaller) {
  TestFolder f;
  for (int i = 0; i < 300; ++i)
    f.write("d" + std::to_string(i % 7) + "/f" + std::to_string(i), "needle\n");
  const auto lines = [&f] {
    return reply_as<wire::reply::Lines>(
               search_files(f.paths, search_op("needle", ".", std::nullopt, 1, 5000)))
        .lines;
  };
  const Lines wanted = lines();
  ASSERT_EQ(wanted.size(), 300u);
  threads_refused = true;
  const Lines got = lines();
  threads_refused = false;
  EXPECT_EQ(got, wanted);
}

// A folder exchanged for a link to one outside after the walk listed its
// files: they are still read from the folder the walk listed, never through
// the link.
TEST(Search, FilesAreReadFromTheFolderTheWalkListed) {
  TestFolder f;
  testing_support::TempDir outside;
  f.write("sub/a.txt", "needle inside a");
  f.write("sub/deeper/b.txt", "needle inside b");
  outside.write("there/a.txt", "needle outside a");
  outside.write("there/deeper/b.txt", "needle outside b");
  bool swapped = false;
  const ReadFilter swap_at_first_file = [&](std::string_view) {
    if (!swapped) {
      swapped = true;
      EXPECT_EQ(::rename(f.dir.file("sub").c_str(), outside.file("parked").c_str()), 0);
      EXPECT_EQ(::symlink(outside.file("there").c_str(), f.dir.file("sub").c_str()), 0);
    }
    return true;
  };
  const auto r =
      reply_as<wire::reply::Lines>(search_files(f.paths, search_op("needle"), swap_at_first_file));
  EXPECT_TRUE(swapped);
  EXPECT_EQ(sorted(r.lines), (Lines{f.shown("sub/a.txt") + ":1:needle inside a",
                                    f.shown("sub/deeper/b.txt") + ":1:needle inside b"}));
}

// However the lines are found (a literal first, the whole text, line by
// line), a text that is not all ASCII is shown as it reads, and no file's
// hits carry bytes of a file searched before it.
TEST(Search, EncodingsAndFileLengthsWhateverFindsTheLines) {
  TestFolder f;
  f.write("euc.txt", "\xc7\xd1\xb1\xdb hit");
  f.write("utf8.txt", "\xed\x95\x9c\xea\xb8\x80 hit");
  f.write("broken.txt", "\xff hit");
  Lines expected = {f.shown("euc.txt") + ":1:\xed\x95\x9c\xea\xb8\x80 hit",
                    f.shown("utf8.txt") + ":1:\xed\x95\x9c\xea\xb8\x80 hit",
                    f.shown("broken.txt") + ":1:\xef\xbf\xbd hit"};
  // Files of 9 bytes to 200006, three of them ending around the first 64 KiB
  // a file is read in.
  const size_t fillers[] = {3, 20000, 3, 65529, 65530, 65531, 200000, 3};
  for (int i = 0; i < 8; ++i) {
    const std::string name = "len" + std::to_string(i) + ".txt";
    f.write(name, std::string(fillers[i], 'x') + "\nhit " + std::to_string(i));
    expected.push_back(f.shown(name) + ":2:hit " + std::to_string(i));
  }
  for (const char* pattern : {"hit", "h.t", "(?m)h.t", "hit \\d$"}) {
    Lines want;
    for (const std::string& line : expected)
      if (std::string_view(pattern) != "hit \\d$" || line.find(":2:") != std::string::npos)
        want.push_back(line);
    EXPECT_EQ(sorted(reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern))).lines),
              sorted(want))
        << pattern;
  }
}

TEST(Search, SkippedFilesNote) {
  TestFolder f;
  f.write("data/app.log", std::string(3 << 20, 'x'));
  std::string binary = "PNG";
  binary += '\0';
  f.write("img.bin", binary + "needle");
  const std::string note = skipped_note("2MB 넘는 파일 1개 (예: " + f.shown("data/app.log") + ")");
  EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op("needle", "data"))).lines,
            Lines{note});
  const auto both = reply_as<wire::reply::Lines>(search_files(f.paths, search_op("zzz"))).lines;
  ASSERT_EQ(both.size(), 1u);
  EXPECT_TRUE(both[0].find("바이너리(xlsx·pdf·이미지 등) 1개, 2MB 넘는 파일 1개 (예: ") !=
              std::string::npos)
      << both[0];
  f.write("found.txt", "needle");
  EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op("needle"))).lines,
            Lines{f.shown("found.txt") + ":1:needle"});
}

TEST(Search, OnlyANulInTheFirst8KiBMakesAFileBinary) {
  TestFolder f;
  // A NUL as the window's last byte, a NUL just past it, and a long text
  // whose hit lies past the window.
  f.write("a_inside.txt", std::string(8191, 'x') + '\0' + "\nneedle\n");
  f.write("b_past.txt", std::string(8192, 'x') + '\0' + "\nneedle\n");
  f.write("c_long.txt", std::string(20000, 'y') + "\nneedle\n");
  Lines hits = reply_as<wire::reply::Lines>(search_files(f.paths, search_op("needle"))).lines;
  std::sort(hits.begin(), hits.end());  // the walk takes a folder in the file system's order
  EXPECT_EQ(hits,
            (Lines{f.shown("b_past.txt") + ":2:needle", f.shown("c_long.txt") + ":2:needle"}));
}

TEST(Search, HitsAreMaskedWholeThenCut) {
  TestFolder f;
  std::string words;
  while (words.size() < 1000) words += "word ";
  f.write("long.txt", words);
  f.write(".env", "API_SECRET=hunter2hunter2\n");
  // The key straddles the 300th character.
  f.write("key.txt", std::string(290, '-') + " AKIAIOSFODNN7EXAMPLE");
  EXPECT_EQ(
      reply_as<wire::reply::Lines>(search_files(f.paths, search_op("word", "long.txt"))).lines,
      Lines{f.shown("long.txt") + ":1:" + words.substr(0, 300)});
  const auto env =
      reply_as<wire::reply::Lines>(search_files(f.paths, search_op("API_SECRET", ".env"))).lines;
  ASSERT_EQ(env.size(), 1u);
  EXPECT_EQ(env[0].find("hunter2"), std::string::npos) << env[0];
  const auto key =
      reply_as<wire::reply::Lines>(search_files(f.paths, search_op("-- ", "key.txt"))).lines;
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(key[0].find("AKIAIOSF"), std::string::npos) << key[0];
}

TEST(Search, PatternsCannotProbeWhatMaskingHides) {
  TestFolder f;
  f.write("notes.txt", "token ghp_Abcdefghijklmnopqrstuvwxyz0123\nplain ghp_ text\n");
  f.write("id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n");
  const auto hits = [&](const char* pattern) {
    return reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern))).lines;
  };
  // One character at a time would read the token: none of these may hit.
  for (const char* probe : {"ghp_A", "ghp_B", "ghp_[A-M]", "Abcdef", "b3Blbn", "KEY-----\\nb"})
    EXPECT_EQ(hits(probe), Lines{}) << probe;
  // What stays shown is still found.
  EXPECT_EQ(hits("token"), Lines{f.shown("notes.txt") + ":1:token [MASKED:token]"});
  EXPECT_EQ(hits("ghp_ t"), Lines{f.shown("notes.txt") + ":2:plain ghp_ text"});
}

// Whether a line is a hit is told by the masked text alone: a guess at a
// secret's first characters, paired with something the masked line holds,
// gives the same answer right or wrong; and a secret that runs over more
// than one line is masked as the whole file has it.
TEST(Search, AHitDependsOnTheMaskedTextAlone) {
  TestFolder f;
  f.write("settings.py", "DEBUG = True\nTOKEN = \"ghp_R8dKq2Lm9Xv4Tz7Wb1Nc5Yh3Jf6Gs0Ae\"\n");
  f.write("notes.txt", "[db]\npassword =\n    hunter2-s3cret\nport = 5432\n");
  f.write("doc.txt",
          "key:\n-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcNLYLI\n"
          "-----END RSA PRIVATE KEY-----\nneedle\n");
  const auto hits = [&](const std::string& pattern, const char* path) {
    return reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern, path))).lines;
  };
  const struct {
    const char* path;
    const char* right;
    const char* wrong;
    Lines found;
  } probes[] = {
      {"settings.py",
       "TOKEN = \"ghp_R8|N = \"",
       "TOKEN = \"ghp_XX|N = \"",
       {f.shown("settings.py") + ":2:TOKEN = \"[MASKED:secret]\""}},
      {"notes.txt", "^    hunter2|^\\s+$", "^    zzzzzzz|^\\s+$", {}},
      {"notes.txt",
       "^    hunter2|^ {4}",
       "^    zzzzzzz|^ {4}",
       {f.shown("notes.txt") + ":3:    [MASKED:secret]"}},
      {"doc.txt", "MIIBOg|key:$", "MIIXXX|key:$", {f.shown("doc.txt") + ":1:key:"}},
      {"doc.txt", "MIIBOg|_key", "MIIXXX|_key", {}},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(p.right);
    EXPECT_EQ(hits(p.right, p.path), p.found);
    EXPECT_EQ(hits(p.wrong, p.path), p.found);
  }
  // Lines after a secret that took several lines keep their own numbers.
  EXPECT_EQ(hits("needle", "."), Lines{f.shown("doc.txt") + ":5:needle"});
  EXPECT_EQ(hits("hunter2|MIIBOg|R8dK", "."), Lines{});
}

// The same in a file where the pattern's literal is on every line, whose
// lines are told apart a block of bytes at a time.
TEST(Search, AHitDependsOnTheMaskedTextAloneOnEveryLine) {
  TestFolder f;
  std::string text;
  for (int n = 0; n < 100; ++n) {
    if (n == 70) {
      text += "item 70: ghp_R8dKq2Lm9Xv4Tz7Wb1Nc5Yh3Jf6Gs0Ae\n";
    } else if (n == 80) {
      text += "item 80: password = hunter2-s3cret\n";
    } else {
      text += "item " + std::to_string(n) + ": plain\n";
    }
  }
  f.write("list.txt", text);
  const auto hits = [&](const std::string& pattern) {
    return reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern))).lines;
  };
  const std::string shown = f.shown("list.txt");
  for (const char* guess : {"ghp_R8", "ghp_XX"}) {
    EXPECT_EQ(hits(std::string("item 70: (") + guess + "|\\[MASKED)"), Lines{}) << guess;
    EXPECT_EQ(hits(std::string("item 70: (") + guess + "|$)"), Lines{}) << guess;
    EXPECT_EQ(hits(std::string("item 70: (") + guess + "|)"),
              Lines{shown + ":71:item 70: [MASKED:token]"})
        << guess;
  }
  for (const char* guess : {"hunter2", "zzzzzzz"})
    EXPECT_EQ(hits(std::string("item 80: password = (") + guess + "|\\[MASKED)"), Lines{}) << guess;
  EXPECT_EQ(hits("item 9\\d: plain").size(), 10u);
}

// A pattern without a literal is looked for by the bytes a match may begin
// with, wherever on its line it begins: after a word character an
// alternative that begins with \b may begin with a blank. Whether the token
// holds a Q changes nothing.
TEST(Search, LinesAreLookedAtWhereverAMatchMayBegin) {
  for (const char* token :
       {"ghp_R8dKq7ZxQm3Lp9Vt2Wn5Yb8Cj4Hs6Fg1Ae0Ud", "ghp_R8dKq7ZxWm3Lp9Vt2Wn5Yb8Cj4Hs6Fg1Ae0Ud"}) {
    SCOPED_TRACE(token);
    TestFolder f;
    f.write("settings.py", std::string("DEBUG = True\nTOKEN = \"") + token + "\"\nX=1\n");
    const std::string shown = f.shown("settings.py");
    const Lines both = {shown + ":1:DEBUG = True", shown + ":2:TOKEN = \"[MASKED:secret]\""};
    for (const char* pattern : {"(?:\\b |\\bQ)", "(?:\\B=|\\bQ)", "(?:\\b =|Q)", "\\b(?: |Q)"})
      EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern))).lines, both)
          << pattern;
  }
}

// A marker the masking wrote is no text of the file: a match that overlaps
// one does not count, and the rest of the line is still searched. A marker
// the file itself holds is text like any other. The hit shows the marker.
TEST(Search, AMarkerTheMaskingWroteIsNoTextOfTheFile) {
  TestFolder f;
  f.write("app.py",
          "debug = True\n"
          "db_password = \"hunter2-Very-Secret-9\"\n"
          "password: hunter2-Very-Secret-9 ; see secret.txt\n"
          "# the masker writes [MASKED:secret] for a value\n"
          "api = \"ghp_R8dKq7ZxQm3Lp9Vt2Wn5Yb8Cj4Hs6Fg1Ae0Ud\"\n");
  f.write("notes.txt", "[db]\npassword =\n    hunter2-s3cret\nport = 5432\n");
  f.write(".env", "API_SECRET=hunter2hunter2\nMODE=debug\n");
  const std::string app = f.shown("app.py"), notes = f.shown("notes.txt"), env = f.shown(".env");
  const std::string line2 = app + ":2:db_password = \"[MASKED:secret]\"";
  const std::string line3 = app + ":3:password: [MASKED:secret] ; see secret.txt";
  const std::string line4 = app + ":4:# the masker writes [MASKED:secret] for a value";
  const std::string line5 = app + ":5:api = \"[MASKED:token]\"";
  struct Case {
    const char* pattern;
    const char* path;
    Lines hits;
  };
  const Case cases[] = {
      {"(?i)secret", "app.py", {line3, line4}},
      {"MASKED", "app.py", {line4}},
      {"(?i)token|\\[MASKED:secret\\] for", "app.py", {line4}},
      {"= \"", "app.py", {line2, line5}},  // before a marker
      {"\"$", "app.py", {line2, line5}},   // after one
      {"\\] ;|\"\\[|:token", "app.py", {}},
      {"\\bsee\\b", "app.py", {line3}},
      {"^[^\\[]*$", "app.py", {app + ":1:debug = True"}},  // no match runs over a marker
      {"^\\s+\\S", "notes.txt", {}},
      {"^ {4}", "notes.txt", {notes + ":3:    [MASKED:secret]"}},
      {"(?i)secret", ".env", {env + ":1:API_SECRET=[MASKED:secret]"}},
      {"MASKED|=\\[", ".env", {}},
  };
  for (const auto& [pattern, path, hits] : cases)
    EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern, path))).lines,
              hits)
        << pattern << " in " << path;
  // A line that matches only in a marker takes no place of the file's hits.
  EXPECT_EQ(reply_as<wire::reply::Lines>(
                search_files(f.paths, search_op("(?i)secret", "app.py", std::nullopt, 1)))
                .lines,
            Lines{line3});
}

// The numbers of the lines a search of one file finds.
std::vector<int> hit_line_numbers(const std::string& name, const std::string& text,
                                  const std::string& pattern) {
  TestFolder f;
  f.write(name, text);
  std::vector<int> numbers;
  const size_t number = f.shown(name).size() + 1;
  for (const std::string& hit :
       reply_as<wire::reply::Lines>(search_files(f.paths, search_op(pattern))).lines)
    numbers.push_back(std::stoi(hit.substr(number, hit.find(':', number) - number)));
  return numbers;
}

// Lines are those the text's line ends make: none after the last line end,
// and a "\r" is part of a line end only before a "\n".
TEST(Search, NoLineAfterTheLastLineEnd) {
  struct Case {
    const char* name;
    const char* text;
    const char* pattern;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"a.txt", "a\n", "^$", {}},
      {"a.txt", "a\r\n\r\nb\r\n", "^$", {2}},
      {"a.txt", "a\n\n", "^$", {2}},
      {"a.txt", "\n", "^$", {1}},
      {"a.txt", "a", "^$", {}},
      {"a.txt", "a\nb\n", "^", {1, 2}},
      {"a.txt", "a\r\nb\r", "b$", {}},
      {"a.txt", "a\r\nb\r", "a$|b\\r$", {1, 2}},
      {"a.txt", "password = hunter2-Very-Secret-9\n", "^$|^password", {1}},
      {"a.txt", "x\npassword =\n    hunter2-s3cret\n", "^$", {}},
      {".env", "A=1\n", "^$", {}},
      // A quoted value that a "\\" continues past the last line end: the
      // file still has one line.
      {"a.txt", "password=\"ab\\\n", "^", {1}},
  };
  for (const auto& [name, text, pattern, lines] : cases)
    EXPECT_EQ(hit_line_numbers(name, text, pattern), lines)
        << pattern << " on " << testing::PrintToString(std::string(text));
}

// Where a later pass of the masking rewrites parts of what an earlier one
// wrote (two Base64 runs in a long secret name whose value was masked), the
// lines after it keep their numbers and the markers it wrote stay no text to
// match.
TEST(Search, TextRewrittenTwiceKeepsItsLinesAndMarkers) {
  const std::string nested =
      "\raeda9ccAaeec63e77782c70e4f0271133A0a2a18Aghp_R8dKq7ZxWm3Lp9Vt2Wn5Yb8Cj4Hs6Fg1Ae0Udapi_key:"
      "\n  deadbeefdeadbeefdeadbeefdeadbeef\n\nx6b3444c05cac5442a603364762e5\r\n";
  const std::string run = "QmFzZTY0IGVuY29kZWQgdGV4dCB0aGF0IGlzIGxvbmcgZW5vdWdo";
  const std::string one_line = run + "-" + run + "_token_setting_x: hunter2\n";
  const std::string bundle(kKeyAndCertificateBlock);
  struct Case {
    std::string text;
    const char* pattern;
    std::vector<int> lines;
  };
  const Case cases[] = {
      // "login" may begin a secret on the next few lines: they are masked
      // with the name, as one stretch.
      {"one\nlogin " + nested + "deadbeefdeadbeef\ntwo\n", "[0-9a-f]{16}", {5, 6}},
      {one_line, "[ -~]{25,}", {}},
      {"a\n" + one_line, "_token_setting_x: \\[", {}},
      {"a\n" + one_line, "_token_setting_x: ", {2}},
      // A key and a certificate in one block: the block's lines are masked
      // after the key's body became one line, and the blank line between
      // them is still the sixth.
      {bundle, "^$", {6}},
      {bundle, "^next", {10}},
  };
  for (const auto& [text, pattern, lines] : cases)
    EXPECT_EQ(hit_line_numbers("a.txt", text, pattern), lines)
        << pattern << " on " << testing::PrintToString(text);
}

// The whole text masked at once, each of its lines numbered as the line of
// the text it begins on, with the markers the masking wrote in it.
struct MaskedWholeLine {
  uint64_t number;
  std::string text;
  std::vector<mask::Marker> markers;
};

std::vector<MaskedWholeLine> masked_whole(std::string_view text) {
  const mask::Traced t = mask::mask_traced(text);
  const std::string& masked = t.masked.text;
  const std::vector<mask::Marker> markers = t.trace.markers(masked);
  const auto number_of = [&](size_t raw) {
    return 1 + static_cast<uint64_t>(std::count(text.begin(), text.begin() + raw, '\n'));
  };
  std::vector<MaskedWholeLine> out;
  LineSplitter lines(masked);
  while (auto line = lines.next()) {
    const size_t at = static_cast<size_t>(line->data() - masked.data());
    // A line that begins inside what a replacement wrote begins after a line
    // end it kept from the text; elsewhere the text is moved by what the
    // replacements before it took or added.
    uint64_t number = 0;
    int64_t moved = 0;
    for (const mask::Trace::Span& s : t.trace.spans()) {
      if (s.out_from < at && at < s.out_to) {
        number = number_of(s.from) + static_cast<uint64_t>(std::count(
                                         masked.begin() + static_cast<ptrdiff_t>(s.out_from),
                                         masked.begin() + static_cast<ptrdiff_t>(at), '\n'));
        break;
      }
      if (s.out_to <= at)
        moved += static_cast<int64_t>(s.to - s.from) - static_cast<int64_t>(s.out_to - s.out_from);
    }
    if (number == 0) number = number_of(static_cast<size_t>(static_cast<int64_t>(at) + moved));
    MaskedWholeLine& l = out.emplace_back(number, std::string(*line));
    for (const mask::Marker& m : markers)
      if (m.from >= at && m.to <= at + line->size()) l.markers.push_back({m.from - at, m.to - at});
  }
  return out;
}

// Whether a match begins somewhere on the line and ends before the next
// marker, none beginning inside one.
bool matches_off_markers(const RE2& re, const MaskedWholeLine& line) {
  for (size_t i = 0; i <= line.text.size(); ++i) {
    size_t end = line.text.size();
    bool inside = false;
    for (const mask::Marker& m : line.markers) {
      inside = inside || (m.from < i && i < m.to);
      if (m.from >= i) end = std::min(end, m.from);
    }
    if (!inside && re.Match(line.text, i, end, RE2::ANCHOR_START, nullptr, 0)) return true;
  }
  return false;
}

// The search beside the whole text masked at once, over random patterns
// (alternatives that begin with \b, \B or ^ among them) and random texts
// with secrets planted in them: a line is a hit exactly when the pattern
// matches its masked text where no marker the masking wrote is.
TEST(Search, AgreesWithTheWholeTextMaskedOverRandomPatternsAndTexts) {
  std::mt19937 random(73);
  const auto below = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  const std::vector<std::string> pieces = {
      "token",    "TOKEN", "Secret", "password", "MASKED", "[MASKED:secret]",
      "Q",        "q",     "x",      "ab",       "_",      "=",
      " = ",      ": ",    " ",      "  ",       "\t",     "\"",
      "'",        "[",     "]",      "#",        "(",      ")",
      "\xC3\xA9", "\r",    "9"};
  const std::vector<std::string> secrets = {
      "TOKEN = \"ghp_R8dKq7ZxQm3Lp9Vt2Wn5Yb8Cj4Hs6Fg1Ae0Ud\"",
      "password = \"hunter2-Very-Secret-9\"",
      "password:\n    hunter2-s3cret",
      "AKIAIOSFODNN7EXAMPLE",
      "Authorization: Bearer abcdefgh12345678",
      "https://user:p4ssw0rdQ@example.com/x",
      "-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcNLYLI\n-----END RSA PRIVATE "
      "KEY-----",
      "secret_key=Qw3rtyQw3rty",
      "aGVsbG8gd29ybGQgdGhpcyBpcyBhIGxvbmcgYmFzZTY0IHN0cmluZw==",
      "ghp_R8dKq7ZxWm3Lp9Vt2Wn5Yb8Cj4Hs6Fg1Ae0Ud"};
  const std::vector<std::string> ends = {"\n", "\r\n", "\n\n"};
  TestFolder f;
  std::map<std::string, std::vector<MaskedWholeLine>> files;  // by shown path
  for (int i = 0; i < 24; ++i) {
    std::string text;
    for (size_t n = 3 + below(14); n > 0; --n) {
      const size_t kind = below(8);
      text += kind < 2   ? secrets[below(secrets.size())]
              : kind < 4 ? ends[below(ends.size())]
                         : pieces[below(pieces.size())];
    }
    if (below(2) == 0) text += "\n";
    const std::string name = "f" + std::to_string(i) + ".txt";
    f.write(name, text);
    files[f.shown(name)] = masked_whole(text);
  }
  const std::vector<std::string> atoms = {
      "token",  "(?i:token)", "Q",    "MASKED", "secret",   "\\[",  "\\]", ":",
      "=",      " ",          "\\w+", "\\w",    "\\s",      "\\S+", ".",   "[A-Z]",
      "[a-z]+", "\"",         "x",    "ab",     "\xC3\xA9", "\\d",  "_",   "ghp_"};
  const std::vector<std::string> starts = {"\\b", "\\B", "^", ""};
  const auto alternative = [&] {
    std::string out = starts[below(starts.size())];
    for (size_t n = 1 + below(2); n > 0; --n) {
      const std::string& atom = atoms[below(atoms.size())];
      out += below(5) == 0 ? "(?:" + atom + (below(2) ? ")?" : ")*") : atom;
    }
    if (below(4) == 0) out += std::array{"$", "\\b", "\\B", "\\C"}[below(4)];
    return out;
  };
  for (int round = 0; round < 200; ++round) {
    std::string pattern = below(5) == 0 ? "(?i)" : "";
    pattern += below(3) == 0 ? alternative() : "(?:" + alternative() + "|" + alternative() + ")";
    const RE2 re(pattern);
    ASSERT_TRUE(re.ok()) << pattern;
    Lines wanted;
    for (const auto& [shown, lines] : files)
      for (const MaskedWholeLine& line : lines)
        if (matches_off_markers(re, line))
          wanted.push_back(shown + ":" + std::to_string(line.number) + ":" + line.text);
    const auto got = reply_as<wire::reply::Lines>(
        search_files(f.paths, search_op(pattern, ".", std::nullopt, 1000, 100000)));
    EXPECT_EQ(sorted(got.lines), sorted(wanted)) << pattern;
  }
}

TEST(Search, GlobStartFoldersAndEncodings) {
  TestFolder f;
  f.write("main.rs", "hit");
  f.write("src/sub/a.rs", "hit");
  f.write("src/b.txt", "hit");
  f.write("build/x.rs", "hit");
  f.write("node_modules/pkg/i.js", "hit");
  f.write("euc.txt", "\xc7\xd1\xb1\xdb hit");
  auto names = [&](const wire::op::Search& op) {
    Lines out;
    for (const auto& l : reply_as<wire::reply::Lines>(search_files(f.paths, op)).lines)
      out.push_back(l.substr(f.paths.folder_text.size() + 1));
    return sorted(out);
  };
  EXPECT_EQ(names(search_op("hit", ".", "*.rs")), (Lines{"main.rs:1:hit", "src/sub/a.rs:1:hit"}));
  EXPECT_EQ(names(search_op("hit", ".", "src/*.rs")), Lines{"src/sub/a.rs:1:hit"});
  EXPECT_EQ(names(search_op("hit", ".", "**/*.rs")),
            (Lines{"main.rs:1:hit", "src/sub/a.rs:1:hit"}));
  EXPECT_EQ(names(search_op("hit", "build")), Lines{});
  EXPECT_EQ(names(search_op("hit", "node_modules/pkg")), Lines{"node_modules/pkg/i.js:1:hit"});
  EXPECT_EQ(names(search_op("한글")), Lines{"euc.txt:1:한글 hit"});
}

// A file in UTF-16 with its byte-order mark is searched as the text it
// holds, masked like any other: not passed over as binary for its NUL bytes,
// and no secret in it matched or shown.
TEST(Search, Utf16IsSearchedAsItsMaskedText) {
  TestFolder f;
  const std::string plain = "MODE=dev\r\npassword=QZJXsecret1234\r\n";
  f.write("le.txt", utf16_with_mark(plain, false));
  f.write("be.txt", utf16_with_mark(plain, true));
  f.write(".env", utf16_with_mark(plain, false));
  f.write("zero.txt", utf16_with_mark(std::string("a\0b", 3), false));  // U+0000: binary
  for (const char* name : {"le.txt", "be.txt", ".env"}) {
    const Lines mode =
        reply_as<wire::reply::Lines>(search_files(f.paths, search_op("MODE", name))).lines;
    ASSERT_EQ(mode.size(), 1u) << name;
    EXPECT_TRUE(mode[0].starts_with(f.shown(name) + ":1:MODE=")) << mode[0];
    const Lines password =
        reply_as<wire::reply::Lines>(search_files(f.paths, search_op("password=", name))).lines;
    ASSERT_EQ(password.size(), 1u) << name;
    EXPECT_EQ(password[0].find("QZJX"), std::string::npos) << password[0];
    EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op("QZJX", name))).lines,
              Lines{})
        << name;
  }
  EXPECT_EQ(
      reply_as<wire::reply::Lines>(search_files(f.paths, search_op("b", "zero.txt"))).lines,
      Lines{skipped_note("바이너리(xlsx·pdf·이미지 등) 1개 (예: " + f.shown("zero.txt") + ")")});
}

// A class that could run on across line ends ends at its line's end: over
// many lines with one '=' at the end, the search is done long before its
// time limit, with the one hit.
TEST(Search, AClassEndsAtTheLineEndWithinTheTimeLimit) {
  TestFolder f;
  std::string text;
  for (int i = 0; i < 80000; ++i) text += "some text\n";
  f.write("many.txt", text + "=");
  const auto got = reply_as<wire::reply::Lines>(search_files(f.paths, search_op("^[^#]*=")));
  EXPECT_EQ(got.lines, Lines{f.shown("many.txt") + ":80001:="});
  EXPECT_FALSE(got.truncated);
}

TEST(Search, RefusalsDeadlineAndPermissions) {
  TestFolder f;
  f.write("a.txt", "hit");
  f.write("private/b.txt", "hit");
  f.write(".git/config", "hit");
  ASSERT_EQ(::mkfifo(f.dir.file("pipe").c_str(), 0600), 0);
  // The pattern is checked before the path.
  const auto bad = std::get<wire::reply::Err>(search_files(f.paths, search_op("(", "/etc")));
  EXPECT_EQ(bad.code, ErrCode::Other);
  EXPECT_TRUE(bad.message.starts_with("정규식 오류: ")) << bad.message;
  const auto huge =
      std::get<wire::reply::Err>(search_files(f.paths, search_op("\\pL{1000}\\pL{1000}")));
  EXPECT_TRUE(huge.message.starts_with("정규식 오류: ")) << huge.message;
  EXPECT_EQ(std::get<wire::reply::Err>(search_files(f.paths, search_op("x", "/etc"))).code,
            ErrCode::Outside);
  EXPECT_EQ(std::get<wire::reply::Err>(search_files(f.paths, search_op("x", ".git"))).code,
            ErrCode::Refused);

  const auto late = reply_as<wire::reply::Lines>(
      search_files(f.paths, search_op("hit"), {}, std::chrono::seconds(0)));
  EXPECT_EQ(late.lines, Lines{"[검색 시간 상한 20초에 닿아 여기까지만 봤습니다]"});
  EXPECT_TRUE(late.truncated);

  const ReadFilter no_private = [](std::string_view rel) { return !rel.starts_with("private/"); };
  EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op("hit"), no_private)).lines,
            Lines{f.shown("a.txt") + ":1:hit"});
}

// The lines sorted, each run of "/d" written "/d*N" so that a failure shows
// paths a few thousand folders deep in a few characters.
Lines sorted_short(const Lines& lines) {
  Lines out;
  for (const std::string& line : lines) {
    std::string s;
    for (size_t i = 0; i < line.size();) {
      size_t n = 0;
      while (line.compare(i + 2 * n, 2, "/d") == 0 &&
             (i + 2 * n + 2 == line.size() || line[i + 2 * n + 2] == '/'))
        ++n;
      if (n > 1) {
        s += "/d*" + std::to_string(n);
        i += 2 * n;
      } else {
        s += line[i++];
      }
    }
    out.push_back(std::move(s));
  }
  return sorted(std::move(out));
}

// 3000 folders one in another, under the usual limit of 1024 descriptors:
// search, find-by-name and glob reach the files at every depth.
TEST(DeepFolders, SearchFindAndGlobReachEveryDepth) {
  TestFolder f;
  const std::vector<size_t> depths = {100, 1501, 3000};
  std::map<size_t, std::pair<std::string, std::string>> files;
  for (size_t depth : depths) files[depth] = {"hit.txt", "needle " + std::to_string(depth)};
  const FolderChain chain(f.dir.file("deep"), 3000, files);
  Lines hits, names;
  for (size_t depth : depths) {
    names.push_back(f.shown(chain.below(depth, "hit.txt")));
    hits.push_back(names.back() + ":1:needle " + std::to_string(depth));
  }
  const DescriptorLimit limit(1024);
  const auto searched = reply_as<wire::reply::Lines>(search_files(f.paths, search_op("needle")));
  EXPECT_EQ(sorted_short(searched.lines), sorted_short(hits));
  EXPECT_FALSE(searched.truncated);
  const auto found = reply_as<wire::reply::Lines>(find_name(f.paths, {"hit.txt", 10}));
  EXPECT_EQ(sorted_short(found.lines), sorted_short(names));
  EXPECT_FALSE(found.truncated);
  const auto globbed =
      reply_as<wire::reply::Lines>(glob_files(f.paths, {"hit.txt", ".", false, 10}));
  EXPECT_EQ(sorted_short(globbed.lines), sorted_short(names));
  EXPECT_FALSE(globbed.truncated);
}

// With too few descriptors to open the folders down to a file, each walk
// says it stopped short; the search in a last line.
TEST(DeepFolders, TooFewDescriptorsIsTruncated) {
  TestFolder f;
  const FolderChain chain(f.dir.file("deep"), 10, {{10, {"hit.txt", "needle"}}});
  const DescriptorLimit limit(DescriptorLimit::leaving(4));
  const auto searched = reply_as<wire::reply::Lines>(search_files(f.paths, search_op("needle")));
  EXPECT_EQ(searched.lines, Lines{"[열 수 있는 파일 수가 모자라 폴더를 다 보지 못했습니다]"});
  EXPECT_TRUE(searched.truncated);
  const auto found = reply_as<wire::reply::Lines>(find_name(f.paths, {"hit.txt", 10}));
  EXPECT_TRUE(found.lines.empty());
  EXPECT_TRUE(found.truncated);
  const auto globbed =
      reply_as<wire::reply::Lines>(glob_files(f.paths, {"hit.txt", ".", false, 10}));
  EXPECT_TRUE(globbed.lines.empty());
  EXPECT_TRUE(globbed.truncated);
}

TEST(ReadFilterFromRules, DenyAndAskRulesHideFiles) {
  wire::PermSet set;
  EXPECT_FALSE(read_filter(set, "/w", false));
  set.rules.push_back({"read", "/w/secret/*", wire::Effect::Deny});
  set.rules.push_back({"read", "/w/ask/*", wire::Effect::Ask});
  const ReadFilter allowed = read_filter(set, "/w", false);
  ASSERT_TRUE(allowed);
  EXPECT_TRUE(allowed("src/a.rs"));
  EXPECT_FALSE(allowed("secret/key.txt"));
  EXPECT_FALSE(allowed("ask/x.txt"));
}

TEST(FindName, ExactNameAndMax) {
  TestFolder f;
  f.write("README.md", "");
  f.write("a/readme.md", "");
  f.write("b/readme.md", "");
  f.write("node_modules/readme.md", "");
  auto r = reply_as<wire::reply::Lines>(find_name(f.paths, {"readme.md", 10}));
  EXPECT_EQ(sorted(r.lines), (Lines{f.shown("a/readme.md"), f.shown("b/readme.md")}));
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(reply_as<wire::reply::Lines>(find_name(f.paths, {"readme.md", 0})).lines.size(), 1u);
  const ReadFilter no_a = [](std::string_view rel) { return !rel.starts_with("a/"); };
  EXPECT_EQ(reply_as<wire::reply::Lines>(find_name(f.paths, {"readme.md", 10}, no_a)).lines,
            Lines{f.shown("b/readme.md")});
}

TEST(Glob, HiddenFilesPatternsAndLimits) {
  TestFolder f;
  f.write(".github/x.ts", "");
  f.write("src/.config/y.ts", "");
  f.write("src/z.ts", "");
  f.write("src/a.rs", "");
  f.write("src/deep/a.rs", "");
  auto glob = [&](std::string pattern, bool hidden, std::string path = ".", uint64_t max = 100) {
    return reply_as<wire::reply::Lines>(
        glob_files(f.paths, {std::move(pattern), std::move(path), hidden, max}));
  };
  EXPECT_EQ(sorted(glob("*.ts", false).lines), Lines{f.shown("src/z.ts")});
  EXPECT_EQ(sorted(glob("*.ts", true).lines),
            (Lines{f.shown(".github/x.ts"), f.shown("src/.config/y.ts"), f.shown("src/z.ts")}));
  EXPECT_EQ(sorted(glob("./src/**/a.rs", false).lines),
            (Lines{f.shown("src/a.rs"), f.shown("src/deep/a.rs")}));
  EXPECT_EQ(sorted(glob("deep/*.rs", false, "src").lines), Lines{f.shown("src/deep/a.rs")});
  const auto one = glob("*.rs", false, ".", 1);
  EXPECT_EQ(one.lines.size(), 1u);
  EXPECT_TRUE(one.truncated);
  EXPECT_FALSE(glob("*.rs", false, ".", 2).truncated);
  const auto not_dir = std::get<wire::reply::Err>(glob_files(f.paths, {"*", "src/a.rs", false, 5}));
  EXPECT_EQ(not_dir.code, ErrCode::NotFound);
  EXPECT_EQ(not_dir.message, "폴더가 아닙니다: src/a.rs");
}

TEST(List, FoldersFirstSortedByBytes) {
  TestFolder f;
  f.write("src/a.rs", "");
  f.write("README.md", "");
  f.write("b.txt", "");
  f.write(".git/HEAD", "");
  f.write(".env", "");
  f.write("Zeta/x", "");
  f.link(f.dir.file("src"), "link-to-src");
  const auto all = reply_as<wire::reply::Lines>(list_folder(f.paths, {".", 100}));
  EXPECT_EQ(all.lines,
            (Lines{"Zeta/", "src/", "store/", ".env", "README.md", "b.txt", "link-to-src"}));
  EXPECT_FALSE(all.truncated);
  const auto cut = reply_as<wire::reply::Lines>(list_folder(f.paths, {".", 2}));
  EXPECT_EQ(cut.lines, (Lines{"Zeta/", "src/"}));
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(reply_as<wire::reply::Lines>(list_folder(f.paths, {"src", 10})).lines, Lines{"a.rs"});
  const ReadFilter no_src = [](std::string_view rel) { return !rel.starts_with("src"); };
  EXPECT_EQ(reply_as<wire::reply::Lines>(list_folder(f.paths, {"src", 10}, no_src)).lines, Lines{});
  const auto file = std::get<wire::reply::Err>(list_folder(f.paths, {"b.txt", 10}));
  EXPECT_EQ(file.code, ErrCode::NotFound);
  EXPECT_EQ(file.message, "폴더가 아닙니다: b.txt");
}

}  // namespace
}  // namespace orvo::files

namespace orvo::files {
namespace {

// Values that run across lines to a closing mark, a list under a secret name
// and a chain: `read`, `line` and the search give each line the same number
// and the same text, and none of them shows the value.
TEST(Search, LongValuesKeepTheirLinesInReadLineAndSearch) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"main.tf", "a = 1\npassword = <<EOT\nSEKRET-one\nSEKRET-two\nEOT\nb = 2\n"},
      {"cfg.toml", "a = 1\npassword = \"\"\"\nSEKRET-one\nSEKRET-two\n\"\"\"\nb = 2\n"},
      {"app.env", "A=1\nPASSWORD=\"\nSEKRET-one\nSEKRET-two\"\nB=2\n"},
      {"ci.yml", "a: 1\npasswords:\n  - SEKRET-one\n  - SEKRET-two\nb: 2\n"},
      {"run.sh", "A=1\nDB_PASSWORD=\"SEKRET-a\\\nSEKRET-b\\\nSEKRET-c\\\nSEKRET-d\"\nB=2\n"},
      {"crlf.tf", "a = 1\r\npassword = <<EOT\r\nSEKRET-one\r\nSEKRET-two\r\nEOT\r\nb = 2\r\n"},
  };
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    TestFolder f;
    f.write(name, content);
    // The line reads give these same lines, so none of them shows the value either.
    const std::vector<std::string> lines = read_agrees_with_line_reads(f, name);
    const std::string read = reply_as<wire::reply::Text>(read_text(f.paths, {name, 100000})).text;
    EXPECT_FALSE(read.contains("SEKRET")) << read;
    // Each hit names the line that holds its text in the read.
    const std::string shown = f.shown(name);
    for (const std::string& hit :
         reply_as<wire::reply::Lines>(search_files(f.paths, search_op("."))).lines) {
      const size_t colon = hit.find(':', shown.size() + 1);
      const size_t n = std::stoul(hit.substr(shown.size() + 1, colon - shown.size() - 1));
      ASSERT_LE(n, lines.size()) << hit;
      EXPECT_EQ(hit.substr(colon + 1), lines[n - 1]) << hit << "\n" << read;
    }
    EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op("SEKRET"))).lines,
              Lines{});
  }
}

// A long value's line far from where it opens: the search and `line` mask
// it as the whole file does.
TEST(Search, ALineDeepInALongValueIsMasked) {
  std::string body, items;
  for (int i = 0; body.size() < 300000; ++i) {
    body += "SEKRET-" + std::to_string(i) + "-value\n";
    items += "  - SEKRET-" + std::to_string(i) + "-value\n";
  }
  const std::pair<std::string, std::string> files[] = {
      {"main.tf", "a = 1\npassword = <<EOT\n" + body + "EOT\nb = 2\n"},
      {"cfg.py", "a = 1\npassword = \"\"\"\n" + body + "\"\"\"\nb = 2\n"},
      {"app.env", "A=1\nPASSWORD=\"\n" + body + "\"\nB=2\n"},
      {"ci.yml", "a: 1\npasswords:\n" + items + "b: 2\n"},
  };
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    TestFolder f;
    f.write(name, content);
    EXPECT_EQ(reply_as<wire::reply::Lines>(search_files(f.paths, search_op("SEKRET"))).lines,
              Lines{});
    const auto deep = std::get<wire::reply::Line>(read_lines(f.paths, {name, 20000}));
    EXPECT_FALSE(deep.text.value_or("").contains("SEKRET")) << *deep.text;
  }
}

}  // namespace
}  // namespace orvo::files
