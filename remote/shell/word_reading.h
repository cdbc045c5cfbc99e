// What a shell word may become, piece by piece: each piece is literal text,
// a pattern the shell fills in from file names ('*', '?', a bracket
// expression) or unknown (a parameter, a command substitution, a home
// folder written "~", or text an outer shell filled in before this one
// reads it).
//
//   written_word_pieces(written, filled)
//                      a word as written on a line (quotes, escapes and
//                      braces still in it): the pieces of each word its
//                      brace lists and sequences make, quotes removed. A
//                      quoted or escaped character is literal, in a bracket
//                      too ("[!'\']*" is a bracket whose one member is a
//                      backslash). From a piece an outer shell filled in
//                      (`filled`, byte offsets of its '$') to the word's end
//                      the text is unknown: it may hold quotes. Nothing when
//                      the braces make too many words.
//   read_word_pieces(word, literal_dollars)
//                      a word as the reader hands it on (quotes already
//                      removed, remote/shell/command.h): what was quoted is
//                      no longer told, so '*', '?' and a bracket that closes
//                      are patterns and a '$' with text after it begins an
//                      unknown piece, unless `literal_dollars`; a backslash
//                      is an ordinary character, in a bracket too; past a
//                      '[' whose end lies too far to look for, the rest of
//                      the word is one pattern
//   may_be_any_text(piece), never_empty(expansion), emptied_pieces(text),
//   with_emptied(forms), settled_spellings(forms)
//                      which unknown pieces may be anything, and which
//                      expansions never empty; the forms and each with
//                      those left empty; the text of each form that holds
//                      none
//   glob_spelling(pieces)
//                      the pieces as one pattern in which a backslash makes
//                      the next character itself: literal text is escaped
//   expansion_forms(word)
//                      a read word and what it may stand for when it begins
//                      with a parameter expansion with an operator (below)
//   with_expansion_forms(forms)
//                      the same for the forms of a word, as pieces
//   word_forms(word)   a read word's expansion forms with their brace lists
//                      and sequences made: every word the shell may make of
//                      it, as far as its text tells; nothing when too many
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote::danger {

// Where a shell fills in a word before another reads it again as a script:
// the byte offsets of each '$' that begins "$X", "${X}", "$1", "$@" or a
// command substitution ("$(…)" also stands for a backquoted one), in
// ascending order. In the script those pieces may be any text, quotes and
// operators included.
using FilledAt = std::vector<uint32_t>;

enum class PieceKind { kLiteral, kPattern, kUnknown };

struct WordPiece {
  PieceKind kind = PieceKind::kLiteral;
  // Literal: the text itself. Pattern: its text as glob_spelling reads it
  // (a backslash makes the next character itself). Unknown: the text that
  // stands for it, as written.
  std::string text;

  bool operator==(const WordPiece&) const = default;
};

// Neighbouring pieces are of different kinds.
using WordPieces = std::vector<WordPiece>;

std::optional<std::vector<WordPieces>> written_word_pieces(std::string_view written,
                                                           const FilledAt& filled = {});
WordPieces read_word_pieces(std::string_view word, bool literal_dollars = false);
bool has_piece(const WordPieces& pieces, PieceKind kind);

// The words one written word may become, each as pieces.
using WordForms = std::vector<WordPieces>;
// The forms recorded for words[k], or, where none are, its text as
// read_word_pieces reads it (one word).
WordForms recorded_or_read(const std::vector<std::string>& words,
                           const std::vector<WordForms>& recorded, size_t k);

// An unknown piece that may be any text, empty too: any but a home folder
// ("~", "~user", "$HOME", "${HOME}"), which stands for one folder.
bool may_be_any_text(const WordPiece& piece);
// A parameter expansion, whole, that is never empty where the command
// runs: "${X:-w}" and "${X:=w}" whose w holds a character of its own, and
// "${X:?…}", which stops the shell when X is empty.
bool never_empty(std::string_view expansion);
// What an unknown piece leaves with its parameters unset: the home folder
// ("$HOME", "${HOME}") stays, an expansion that is never empty gives its
// word ("${X:-build}" is "build"; "${X:?}" stays), all else goes; as pieces
// and as text.
WordPieces emptied_pieces(std::string_view text);
std::string emptied_text(std::string_view text);
// The forms, and after them each that holds a piece that may be any text
// with those pieces emptied (emptied_text), as when their variables are
// unset (a form already among them is not added again). A piece for which
// `kept` is true (a variable known to hold a value) stays as it is.
WordForms with_emptied(WordForms forms,
                       const std::function<bool(std::string_view)>& kept = nullptr);
// The text of each form that holds no piece that may be any text (unknown
// pieces as written), each once.
std::vector<std::string> settled_spellings(const WordForms& forms);
std::string glob_spelling(const WordPieces& pieces);

// A character of a shell variable's name: an ASCII letter or digit, or '_'.
bool is_name_char(char c);

// The end of the expansion that begins with the '$' at text[at] ("$X",
// "${…}" and "$(…)" to their matching bracket, "$1", "$@", "$?"); nothing
// when that '$' begins none ("$/", a '$' at the end).
std::optional<size_t> expansion_end(std::string_view text, size_t at);

// The end of a bracket expression that opens at text[at] ('['), after its
// ']'; nothing when it does not close. The first member may be ']' (after
// '!' or '^' too); "[:alpha:]", "[=a=]" and "[.a.]" are members whole;
// with `escapes` a backslash makes the next character a member.
std::optional<size_t> bracket_end(std::string_view text, size_t at, bool escapes);

// The word and what it may stand for when it begins with a parameter
// expansion with an operator, followed by the rest of the word:
//   ${X:-w} ${X-w} ${X:=w} ${X=w}   w (X unset), and the home folder for HOME
//   ${X:+w} ${X+w}                  w, or nothing
//   ${HOME:?} ${HOME^^} ${HOME@Q}   the home folder
//   ${HOME%…} ${HOME#…} ${HOME/…} ${HOME:n}
//                                   a piece of it: the home folder, or a folder
//                                   above it down to nothing
//   ${PWD:o:n} ${PWD%…}             the root, then text: any substring but
//                                   the whole or a tail past its first
//                                   character, and an end cut by a pattern
//                                   (not a slash alone), may be the root
// The home folder is written "~". A form that begins with another expansion
// is looked at again, four levels deep at most; one deeper may stand for
// any folder, the root too ("/").
std::vector<std::string> expansion_forms(const std::string& word, int depth = 0);
// The forms, and after them, for each that begins with such an expansion,
// the form with each other word it may stand for in its place, read as
// pieces ("${PWD:0:1}$X" may also be "/" followed by "$X").
WordForms with_expansion_forms(WordForms forms);
std::optional<std::vector<std::string>> word_forms(const std::string& word);

// The folder above a path as dirname prints it: "~/x" gives "~", "/x" "/".
// Above a home ("~", "~user", "$HOME") is the folder of every home, or the
// root where the home is a top folder ("/root"): read as the root.
std::string folder_above(std::string_view path);

}  // namespace remote::danger
