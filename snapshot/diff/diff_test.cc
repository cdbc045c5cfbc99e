/*
 * Checks line splitting, alignment, counting, the binary test and the unified output. The main
 * check is a comparison with real git: each pair of texts goes through git_hunks, which runs git
 * and normalizes its hunk headers, and through our_hunks, which strips the file header, and the
 * two results must be equal. Edge cases that need exact bytes are written out by hand instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "snapshot/diff/lines.h"
#include "snapshot/diff/unified.h"
#include "snapshot/git/test_repo.h"
#include "testing/process.h"

namespace snapshot::diff {
namespace {

std::string numbered(int from, int to, const std::string& stem = "line") {
  std::string out;
  // The end is exclusive: numbered(1, 21) gives line1 to line20.
  for (int i = from; i < to; ++i) out += stem + std::to_string(i) + "\n";
  return out;
}

// git's hunks of the same pair, with the header lines dropped and the hunk
// headers in the always-counted form written here ("-5" becomes "-5,1").
std::string git_hunks(const std::string& old_text, const std::string& new_text) {
  testing_support::TempDir dir;
  const std::string a = dir.write("a", old_text);
  const std::string b = dir.write("b", new_text);
  testing_support::ProcessOptions options;
  // Keeps the git settings of the user and the machine out of the run, as they could change the
  // output.
  options.env = {
      {"HOME", dir.path()}, {"GIT_CONFIG_NOSYSTEM", "1"}, {"XDG_CONFIG_HOME", dir.path()}};
  const auto r = testing_support::run_process(
      git::test::git_program(),
      {"diff", "--no-index", "--no-color", "--no-ext-diff", "--no-indent-heuristic",
       "--diff-algorithm=myers", "-U3", "--", a, b},
      options);
  // With --no-index git exits with 1 when the files differ, so only higher codes are errors.
  EXPECT_LE(r.code, 1) << r.err;
  std::string out;
  size_t at = r.out.find("\n@@");
  // Equal files have no hunk, and the result stays empty.
  if (at == std::string::npos) return out;
  std::string_view rest = std::string_view(r.out).substr(at + 1);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string line(rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1));
    rest.remove_prefix(line.size());
    // Content lines start with a space, "+", "-" or a backslash, so text that itself contains "@@"
    // is not taken for a header.
    if (line.starts_with("@@ ")) {
      // The search starts past the opening marker. Text that git adds after the closing marker is
      // dropped: "@@ -5 +5,2 @@ abc" becomes "@@ -5,1 +5,2 @@".
      const size_t close = line.find(" @@", 3);
      std::string head = line.substr(3, close - 3);  // "-a[,b] +c[,d]"
      const size_t space = head.find(' ');
      std::string left = head.substr(0, space), right = head.substr(space + 1);
      if (left.find(',') == std::string::npos) left += ",1";
      if (right.find(',') == std::string::npos) right += ",1";
      line = "@@ " + left + " " + right + " @@\n";
    }
    out += line;
  }
  return out;
}

std::string our_hunks(const std::string& old_text, const std::string& new_text) {
  const std::string full = write_unified("f", old_text, new_text);
  const std::string header = "diff --git a/f b/f\n--- a/f\n+++ b/f\n";
  EXPECT_TRUE(full.starts_with(header)) << full;
  // The EXPECT above does not stop the test, and substr throws when it starts past the end, so the
  // start is limited to the actual length.
  return full.substr(std::min(header.size(), full.size()));
}

struct Pair {
  const char* name;
  std::string old_text;
  std::string new_text;
};

TEST(UnifiedDiff, MatchesGitOnFilePairs) {
  const std::string twenty = numbered(1, 21);
  std::string line10 = twenty;
  // Searching with the newline included pins the whole line, and the length 7 covers "line10" plus
  // that newline.
  line10.replace(line10.find("line10\n"), 7, "LINE10\n");
  std::string gap6 = twenty, gap7 = twenty;
  gap6.replace(gap6.find("line5\n"), 6, "five\n");
  gap6.replace(gap6.find("line12\n"), 7, "twelve\n");
  gap7.replace(gap7.find("line5\n"), 6, "five\n");
  gap7.replace(gap7.find("line13\n"), 7, "thirteen\n");
  const std::vector<Pair> pairs = {
      {"equal", "a\nb\n", "a\nb\n"},
      {"added file", "", "a\nb\n"},
      {"deleted file", "a\nb\n", ""},
      {"newline added at end", "x", "x\n"},
      {"newline removed at end", "a\nb\n", "a\nb"},
      {"both without newline", "a\nb", "a\nc"},
      {"one line replaced in twenty", twenty, line10},
      {"changes 6 apart share a hunk", twenty, gap6},
      {"changes 7 apart split", twenty, gap7},
      {"insert at start", twenty, "new\n" + twenty},
      {"delete at end", twenty, numbered(1, 18)},
      {"crlf lines differ from lf", "a\r\nb\r\nc\r\n", "a\r\nb\nc\r\n"},
      {"moved block", numbered(1, 10) + numbered(1, 4, "x"), numbered(1, 4, "x") + numbered(1, 10)},
      {"interleaved edits", "a\nb\nc\nd\ne\nf\ng\n", "a\nB\nc\nd\nE\nf\nG\nh\n"},
      {"repeated lines", "x\nx\ny\nx\nx\n", "x\ny\nx\nx\nx\ny\n"},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(our_hunks(p.old_text, p.new_text), git_hunks(p.old_text, p.new_text)) << p.name;
  }
}

TEST(UnifiedDiff, HeaderAndEdgeHunks) {
  // Equal texts still give the file header, with no hunk after it.
  EXPECT_EQ(write_unified("d/x y.txt", "same\n", "same\n"),
            "diff --git a/d/x y.txt b/d/x y.txt\n--- a/d/x y.txt\n+++ b/d/x y.txt\n");
  EXPECT_EQ(our_hunks("", "a\nb\n"), "@@ -0,0 +1,2 @@\n+a\n+b\n");
  EXPECT_EQ(our_hunks("a\nb\n", ""), "@@ -1,2 +0,0 @@\n-a\n-b\n");
  EXPECT_EQ(our_hunks("x", "x\n"), "@@ -1,1 +1,1 @@\n-x\n\\ No newline at end of file\n+x\n");
}

TEST(UnifiedDiff, DecodesLegacyLines) {
  // "한글" in EUC-KR, and a byte that is neither UTF-8 nor EUC-KR.
  EXPECT_EQ(our_hunks("", "\xc7\xd1\xb1\xdb\n"), "@@ -0,0 +1,1 @@\n+\xed\x95\x9c\xea\xb8\x80\n");
  // The byte c7 cannot form a pair with the space, so it alone becomes the replacement character
  // and the space survives.
  EXPECT_EQ(our_hunks("", "a\xc7 b\n"), "@@ -0,0 +1,1 @@\n+a\xef\xbf\xbd b\n");
}

TEST(LineDiff, SplitLines) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), V{});
  // A line keeps its newline, so a lone "\n" is one line and a last line without one stays
  // distinguishable.
  EXPECT_EQ(split_lines("\n"), V{"\n"});
  EXPECT_EQ(split_lines("\n\n"), (V{"\n", "\n"}));
  EXPECT_EQ(split_lines("a\nb"), (V{"a\n", "b"}));
}

TEST(LineDiff, CountsAndTieOrder) {
  EXPECT_EQ(line_counts("a\nb\n", "a\nb\n"), (LineCounts{0, 0}));
  // LineCounts holds additions first. "c" and "c\n" are different lines, so one is added and one
  // removed.
  EXPECT_EQ(line_counts("a\nb\nc", "a\nb\nc\n"), (LineCounts{1, 1}));
  EXPECT_EQ(line_counts("", "a\nb\nc\n"), (LineCounts{3, 0}));
  const auto ops = myers_lines({"a\n"}, {"b\n"});
  // When nothing matches, the removal comes before the addition, the order in which a patch shows
  // a replaced line.
  EXPECT_EQ(ops, (std::vector<DiffOp>{DiffOp::Removed, DiffOp::Added}));
}

TEST(LineDiff, GivesUpAlignmentPastThePassBound) {
  // A shared line in the middle of 4000 changed lines would need 4000 edits
  // to align: beyond the bound, so the whole middle is removed, then added.
  // The common prefix and suffix stay aligned.
  const std::string old_text =
      "head\n" + numbered(0, 1000, "x") + "shared\n" + numbered(1000, 2000, "x") + "tail\n";
  const std::string new_text =
      "head\n" + numbered(0, 1000, "y") + "shared\n" + numbered(1000, 2000, "y") + "tail\n";
  const auto ops = myers_lines(split_lines(old_text), split_lines(new_text));
  std::vector<DiffOp> want{DiffOp::Same};
  // 1000 lines, the shared line and 1000 more make 2001 on each side; "head" and "tail" account
  // for the single Same at each end.
  want.insert(want.end(), 2001, DiffOp::Removed);
  want.insert(want.end(), 2001, DiffOp::Added);
  want.push_back(DiffOp::Same);
  EXPECT_EQ(ops, want);

  // Within the bound the same shape aligns on the shared line.
  const std::string small_old = numbered(0, 500, "x") + "shared\n" + numbered(500, 1000, "x");
  const std::string small_new = numbered(0, 500, "y") + "shared\n" + numbered(500, 1000, "y");
  // Here 1000 removals and 1000 additions suffice to align the texts, and the one Same is the
  // shared line.
  EXPECT_EQ(
      std::ranges::count(myers_lines(split_lines(small_old), split_lines(small_new)), DiffOp::Same),
      1);
}

TEST(LineDiff, BinaryWindow) {
  std::string content(9000, 'a');
  EXPECT_FALSE(looks_binary(content));
  // Index 8000 lies just past the 8000 bytes examined, so this zero goes unnoticed; index 7999
  // below is the last one that counts.
  content[8000] = '\0';
  EXPECT_FALSE(looks_binary(content));
  content[7999] = '\0';
  EXPECT_TRUE(looks_binary(content));
  // The length is given because a view made from the bare literal would be empty.
  EXPECT_TRUE(looks_binary(std::string_view("\0", 1)));
}

}  // namespace
}  // namespace snapshot::diff
