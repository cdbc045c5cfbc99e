// Shell patterns read as fnmatch and the shell read them: '*', '?', a
// backslash that makes the next character itself, and bracket expressions
// with ranges, negation ('!' or '^'), a ']' right after the opening (or after
// its negation) as a member, character classes ([:alpha:], [:space:], ...),
// equivalence classes ([=a=]) and collating symbols ([.a.]).
//
//   read_glob(pattern, escapes)
//                        the pattern's elements; a '[' that does not close
//                        is itself (as the shell reads it) and marks the
//                        reading unsure; an unknown class or a collating
//                        symbol of more than one character makes it unsure
//                        too. Without `escapes` a backslash is a character
//                        like any other, in a bracket too: so the shell
//                        reads a word whose quotes are already removed (the
//                        words of remote/shell/command.h), where a backslash
//                        left was quoted ("[!\\]*" and "[!'\']*" leave "[!\]*")
//   glob_matches(elements, text, fold)
//                        the pattern matches the whole text, byte by byte;
//                        `fold` compares ASCII letters without case
//   glob_matches(pattern, text)
//                        the same, reading the pattern first
//   is_pattern(word)     a word the reader handed on (quotes removed) holds
//                        a pattern piece ('*', '?', a bracket that closes)
//   may_be_dot_dot(piece)
//                        a path piece (of a word read without escapes) is
//                        "..", or a pattern the shell may fill in with it
//                        (".[.]", ".?", "?.", ".[!x]", ".*")
//   narrows(element)     a name it matches must hold one of few characters:
//                        a literal other than '.' and '/', or a bracket that
//                        admits at most 10 bytes, '.' not among them ("[oa]",
//                        "[Mm]", "[0-9]"; not "[a-z]", "[!.]", "[[:alnum:]]")
//   takes_most_names(piece)
//                        a path piece (of a word read without escapes) is
//                        a pattern with no element that
//                        narrows: it matches every name, or nearly ("*",
//                        ".*", "?*", "[!.]*", "[[:alnum:]]*", "*[!~]")
//
// A bracket's set holds every byte from 0x80 up when it is negated or names a
// class or an equivalence class: in a UTF-8 locale those take other letters
// than ASCII ones.
#pragma once

#include <bitset>
#include <string_view>
#include <vector>

namespace remote::danger {

struct GlobElement {
  enum class Kind { kStar, kAnyOne, kSet, kChar };
  Kind kind = Kind::kChar;
  char c = 0;                // kChar: the character
  bool escaped = false;      // kChar: written after a backslash
  std::bitset<256> members;  // kSet: the bytes it matches
};

struct Glob {
  std::vector<GlobElement> elements;
  // Something in it is not read as every reader would read it: a '[' left
  // open, an unknown class name, a collating symbol of several characters.
  bool unsure = false;
};

Glob read_glob(std::string_view pattern, bool escapes = true);
bool glob_matches(const Glob& glob, std::string_view text, bool fold = false);
bool glob_matches(std::string_view pattern, std::string_view text);
bool is_pattern(std::string_view word);
bool may_be_dot_dot(std::string_view piece);
bool narrows(const GlobElement& element);
bool takes_most_names(std::string_view piece);

}  // namespace remote::danger
