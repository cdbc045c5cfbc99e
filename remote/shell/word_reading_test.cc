#include "remote/shell/word_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace remote::danger {
namespace {

constexpr PieceKind L = PieceKind::kLiteral;
constexpr PieceKind P = PieceKind::kPattern;
constexpr PieceKind U = PieceKind::kUnknown;

// A written word gives, for each word its braces make, the pieces of the
// word after quote removal: quotes and escapes make literals, in brackets
// too; expansions and a leading "~" are unknown.
TEST(WordPieces, WrittenWordsPieceByPiece) {
  struct Case {
    std::string written;
    FilledAt filled;
    std::vector<WordPieces> words;
  };
  const Case cases[] = {
      {"build", {}, {{{L, "build"}}}},
      {"*.log", {}, {{{P, "*"}, {L, ".log"}}}},
      {"'*'.log", {}, {{{L, "*.log"}}}},
      {"\\*", {}, {{{L, "*"}}}},
      {"\"a?b\"", {}, {{{L, "a?b"}}}},
      // A quoted or escaped backslash in a bracket is one of its members.
      {"[!\\\\]*", {}, {{{P, "[!\\\\]*"}}}},
      {"[!'\\']*", {}, {{{P, "[!\\\\]*"}}}},
      // A quoted ']' closes no bracket; a quote inside one makes a member.
      {"[a']'b]x", {}, {{{P, "[a\\]b]"}, {L, "x"}}}},
      {"['a-z']", {}, {{{P, "[\\a\\-\\z]"}}}},
      {"[x", {}, {{{L, "[x"}}}},
      {"~/x", {}, {{{U, "~"}, {L, "/x"}}}},
      {"'~'/x", {}, {{{L, "~/x"}}}},
      {"$HOME/*", {}, {{{U, "$HOME"}, {L, "/"}, {P, "*"}}}},
      {"\"$X\"*", {}, {{{U, "$X"}, {P, "*"}}}},
      {"'$X'", {}, {{{L, "$X"}}}},
      {"${X:-*}", {}, {{{U, "${X:-*}"}}}},
      {"a$(ls *)b", {}, {{{L, "a"}, {U, "$(ls *)"}, {L, "b"}}}},
      {"`pwd`/x", {}, {{{U, "`pwd`"}, {L, "/x"}}}},
      // In a script an outer shell filled in, "$X" was replaced before these
      // quotes are read: it may close them, so the rest is unknown.
      {"'*$X'", {2}, {{{L, "*"}, {U, "$X'"}}}},
      {"\"a$X\"b", {2}, {{{L, "a"}, {U, "$X\"b"}}}},
      {"'$X'", {}, {{{L, "$X"}}}},
      {"{a,b}*", {}, {{{L, "a"}, {P, "*"}}, {{L, "b"}, {P, "*"}}}},
      {"'{a,b}'*", {}, {{{L, "{a,b}"}, {P, "*"}}}},
      {"x{'a,b',c}", {}, {{{L, "xa,b"}}, {{L, "xc"}}}},
      // A quoted '$' opens no parameter: the braces after it make words.
      {"\"$\"{a,b}", {}, {{{L, "$a"}}, {{L, "$b"}}}},
      {"~+/x", {}, {{{U, "~+"}, {L, "/x"}}}},
      {"{1..3}", {}, {{{L, "1"}}}},
      {"{a..c}", {}, {{{L, "a"}}, {{L, "b"}}, {{L, "c"}}}},
      {"$'a b'", {}, {{{L, "a b"}}}},
      // Its escapes are applied, and what they make is quoted.
      {"$'\\x2a\\n'*", {}, {{{L, "*\n"}, {P, "*"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const auto got = written_word_pieces(c.written, c.filled);
    ASSERT_TRUE(got.has_value());
    std::vector<WordPieces> sorted = *got;
    std::ranges::sort(sorted, {}, [](const WordPieces& w) { return w.front().text; });
    EXPECT_EQ(sorted, c.words);
  }
  std::string lists;
  for (int k = 0; k < 64; ++k) lists += "{a,b}";
  EXPECT_FALSE(written_word_pieces(lists).has_value());
}

// A bracket too long to look through leaves the rest of the word unknown
// (or, in a word already read, a pattern), in time linear in the word.
TEST(WordPieces, LongBracketsAreUnknown) {
  const std::string word = "[" + std::string(4096, 'a') + "]";
  const auto got = written_word_pieces(word);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (std::vector<WordPieces>{{{U, word}}}));
  const auto many = written_word_pieces(std::string(20000, '['));
  ASSERT_TRUE(many.has_value());
  EXPECT_TRUE(has_piece(many->front(), U));
  // A word already read: the rest is one pattern.
  const WordPieces read = read_word_pieces("a" + word);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1], (WordPiece{P, word}));
  EXPECT_EQ(read_word_pieces(std::string(20000, '[')).size(), 1u);
}

// A word the reader handed on has lost its quotes: what may be a pattern
// or an expansion counts as one, and a backslash is an ordinary character.
TEST(WordPieces, ReadWordsTakeTheWidestReading) {
  struct Case {
    std::string word;
    bool literal_dollars;
    WordPieces pieces;
  };
  const Case cases[] = {
      {"a.txt", false, {{L, "a.txt"}}},
      {"[!\\]*", false, {{P, "[!\\\\]*"}}},
      {"[]x]", false, {{P, "[]x]"}}},
      {"[[:alpha:]]?", false, {{P, "[[:alpha:]]?"}}},
      {"[", false, {{L, "["}}},
      {"$X/*", false, {{U, "$X"}, {L, "/"}, {P, "*"}}},
      {"$X/*", true, {{L, "$X/"}, {P, "*"}}},
      {"${A:-${B}}x", false, {{U, "${A:-${B}}"}, {L, "x"}}},
      {"$(\xE2\x80\xA6)/x", false, {{U, "$(\xE2\x80\xA6)"}, {L, "/x"}}},
      {"a$/", false, {{L, "a"}, {U, "$/"}}},
      {"price$", false, {{L, "price$"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(read_word_pieces(c.word, c.literal_dollars), c.pieces);
  }
}

TEST(WordPieces, GlobSpellingEscapesLiteralText) {
  EXPECT_EQ(glob_spelling({{L, "a*[\\"}, {P, "[!\\\\]*"}}), "a\\*\\[\\\\[!\\\\]*");
  EXPECT_EQ(glob_spelling({{U, "$X"}, {P, "?"}}), "$X?");
}

// What an unknown piece leaves with its parameters unset: the home folder
// stays, an expansion that is never empty gives its word, all else goes.
TEST(WordPieces, EmptiedTextKeepsTheHomeAndWhatIsNeverEmpty) {
  const std::pair<const char*, const char*> cases[] = {
      {"$X", ""},
      {"$HOME$X", "$HOME"},
      {"${X}${HOME}'", "${HOME}"},
      {"$HOMEX", ""},
      {"${X:-build}", "build"},
      {"${X:=b}$Y", "b"},
      {"$X${Y:-.}", "."},
      {"${X:?unset}", "${X:?unset}"},
      {"${X-build}", ""},  // set but empty, it stays empty
      {"${X:-}", ""},
      {"${X:-\"\"}", ""},
      {"${X:-$Y}", ""},
      {"${X:+x}", ""},
  };
  for (const auto& [text, left] : cases) EXPECT_EQ(emptied_text(text), left) << text;
}

// Parameter expansions with an operator stand for their word, or for the
// home folder ("~") or a piece of it, and their brace lists are made.
TEST(WordPieces, ExpansionFormsAndWordForms) {
  struct Case {
    std::string word;
    std::vector<std::string> forms;
  };
  const Case cases[] = {
      {"${X:-*}", {"${X:-*}", "*"}},
      {"${HOME-}", {"${HOME-}", "~"}},
      {"${X:+/tmp}/y", {"${X:+/tmp}/y", "/tmp/y", "/y"}},
      // Cut or replaced, the home may be the folder that holds every home,
      // or another user's.
      {"${HOME%/*}", {"${HOME%/*}", "~", "/home"}},
      {"${HOME%/*}/bob", {"${HOME%/*}/bob", "~/bob", "/bob", "/home/bob"}},
      {"${HOME%/}/x", {"${HOME%/}/x", "~/x", "/x"}},
      {"${HOME/alice/bob}", {"${HOME/alice/bob}", "~", "/home/x"}},
      {"${HOME^^}/", {"${HOME^^}/", "~/"}},
      {"${DIR:-}", {"${DIR:-}"}},
      // Any character of $PWD may be a slash, its first always is: a piece
      // of it that is not the whole may be the root.
      {"${PWD:1-1:1}", {"${PWD:1-1:1}", "/"}},
      {"${PWD:${#X}:1}x", {"${PWD:${#X}:1}x", "/x"}},
      {"${PWD: -1}", {"${PWD: -1}", "/"}},
      {"${PWD:3:1}", {"${PWD:3:1}", "/"}},
      {"${PWD%%[!/]*}", {"${PWD%%[!/]*}", "/"}},
      {"${PWD%/*}/b", {"${PWD%/*}/b", "//b"}},
      {"${PWD:0}/b", {"${PWD:0}/b"}},
      {"${PWD:3}", {"${PWD:3}"}},
      {"${PWD:1:2-2}", {"${PWD:1:2-2}"}},
      {"${PWD%/}", {"${PWD%/}"}},
      {"${PWD##*/}", {"${PWD##*/}"}},
      // A replacement that leaves only slashes, or one it cannot settle.
      {"${PWD//[!\\/]/}", {"${PWD//[!\\/]/}", "/"}},
      {"${PWD/#\\/*/\\/}x", {"${PWD/#\\/*/\\/}x", "/x"}},
      {"${PWD//o/$X}", {"${PWD//o/$X}", "/"}},
      {"${PWD//[!/]/}", {"${PWD//[!/]/}", "/"}},
      {"${PWD//\\//_}", {"${PWD//\\//_}"}},
      {"${PWD//\\//}", {"${PWD//\\//}"}},
      {"${PWD/src/build}", {"${PWD/src/build}"}},
      {"${#HOME}", {"${#HOME}"}},
      {"${A:-${B:-${C:-${D:-${E:-x}}}}}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::vector<std::string> forms = expansion_forms(c.word);
    if (c.forms.empty()) {
      // Past four levels the form may be any folder, the root too.
      EXPECT_NE(std::ranges::find(forms, "/"), forms.end());
      continue;
    }
    EXPECT_EQ(forms, c.forms);
  }
  std::vector<std::string> made = word_forms("${X:-{/,a}}").value_or(std::vector<std::string>{});
  std::ranges::sort(made);
  EXPECT_EQ(made, (std::vector<std::string>{"${X:-/}", "${X:-a}", "/", "a"}));
  std::string lists;
  for (int k = 0; k < 64; ++k) lists += "{a,b}";
  EXPECT_FALSE(word_forms(lists).has_value());
}

// A word that begins with such an expansion may be each word it stands
// for, followed by the rest of the word's pieces as they were.
TEST(WordPieces, LeadingExpansionFormsAsPieces) {
  const WordPieces pwd = {{PieceKind::kUnknown, "${PWD:0:1}${X}"}, {PieceKind::kLiteral, "/y"}};
  const WordForms forms = with_expansion_forms({pwd, read_word_pieces("$HOME")});
  EXPECT_EQ(forms, (WordForms{pwd,
                              read_word_pieces("$HOME"),
                              {{PieceKind::kLiteral, "/"},
                               {PieceKind::kUnknown, "${X}"},
                               {PieceKind::kLiteral, "/y"}}}));
  EXPECT_EQ(with_expansion_forms({read_word_pieces("${X:-a}*")}),
            (WordForms{read_word_pieces("${X:-a}*"), read_word_pieces("a*")}));
}

}  // namespace
}  // namespace remote::danger
