// The masker's compiled pattern tables and the replace loop they share
// (internal to the library). Every table is compiled once per process on first
// use and only read afterwards, so any number of threads may search at once.
//   secret_patterns(): the ordered secret patterns of text masking.
//   markup_patterns(): the XML patterns of whole-file masking.
//   keyword_pattern(): the trigger words; a text without one cannot hold a
//     match of the keyword-led secret patterns.
//   multiline_lead_pattern(): the words one of which every match that may
//     run across lines holds: a secret name's word (any letter case),
//     "bearer", "login" and "-----BEGIN ".
//   replace_all(): every leftmost-first, non-overlapping match replaced
//     through a callback, with Unicode word boundaries checked at the edges.
// A pattern may carry a start finder: a fast scan for the places where one of
// its matches can begin, so that the engine only runs there, anchored. A
// finder must not skip any such place; it only saves time. It may also carry
// a settler, which reads the next match by hand where its form is plain and
// leaves the rest to the engine.
#pragma once

#include <re2/re2.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/utf8.h"

namespace mask {

// How the word boundaries a pattern asked for at its edges are kept.
//   kWordStart: the character before each match found is checked; a match
//     refused there is searched for again from the next character. Cheap, for
//     patterns whose matches stay short.
//   kLeadChar: the compiled pattern begins with the character before the
//     match, which must not be a word character (or with the start of the
//     text), so the engine only finds matches at word starts. For patterns
//     whose matches can run long, where searching again from each refused
//     place would cost time in the square of the text's length.
//   kWordEnd: the character after each match found is checked.
enum Edges : unsigned { kNoEdges = 0, kWordStart = 1, kLeadChar = 2, kWordEnd = 4 };

// The first offset at or after `from` where a match may begin, or npos.
using StartFinder = size_t (*)(std::string_view text, size_t from);
// Given groups[0], a match of its pattern in `text`, sets groups[1..] as the
// engine would, or returns false when it cannot tell them from the match
// alone: the engine then finds them (which costs far more than the match).
using GroupsFinder = bool (*)(std::string_view text, re2::StringPiece* groups);
// From `from` on: kFound with every group set as the engine would set it for
// its next match, kNone when no match begins at or after `from`, kUnsure
// when only the engine can tell; `from` is then moved on to where the
// engine's search may begin, past what the settler read that no match
// begins in.
enum class Settled { kFound, kNone, kUnsure };
using Settler = Settled (*)(std::string_view text, size_t& from, re2::StringPiece* groups);

// A compiled pattern and how its edges are kept. A word boundary at the end is
// checked on the leftmost-first match only, so it belongs on patterns whose
// matches have one length.
struct Pattern {
  enum class Lead { Checked, Matched };  // a leading \b as kWordStart or kLeadChar
  explicit Pattern(std::string_view perl_style, StartFinder start = nullptr,
                   Lead lead = Lead::Checked, GroupsFinder groups = nullptr,
                   Settler settle = nullptr);
  unsigned edges = kNoEdges;
  StartFinder start = nullptr;
  GroupsFinder groups = nullptr;
  Settler settle = nullptr;
  RE2 re;
};

// Rewrites a pattern written with Unicode-aware \s, \S, \d and \w into one the
// engine reads the same way: \s as the White_Space characters, \d as \p{Nd},
// \w as letters, marks, decimal digits and connector punctuation. A \b before
// anything that consumes text is taken off (kWordStart) or, with `lead`
// Matched, becomes a leading non-word character or the start of the text
// (kLeadChar); one after everything that does is taken off (kWordEnd); the
// kinds go to `edges`. A \b anywhere else is a programming fault, and so is a
// leading one before something that does not begin with a word character.
std::string unicode_pattern(std::string_view perl_style, unsigned* edges = nullptr,
                            Pattern::Lead lead = Pattern::Lead::Checked);

struct SecretPatterns {
  Pattern private_key;    // a private-key PEM block, to its closing boundary or the end
  Pattern bearer;         // g1: "bearer" and its blanks
  Pattern url_password;   // g1: "://user:", g2: password, g3: "@"
  Pattern xml_element;    // g1: <secret-name>, g2: content, g3: "</"
  Pattern add_value;      // g1: key="secret-name" … value=, g2/g3: double/single quoted value
  Pattern name_value;     // g1: secret name and separator, g2/g3: the quote opening a
                          // double/single quoted value,
                          // g4: a block scalar's header, g5: bare value
  Pattern call_value;     // g1: a setter, "(", quoted secret name, ","; g2/g3: double/single quoted
                          // value; g4: ")"
  Pattern netrc;          // g1: "login user password ", g2: password
  Pattern pgpass;         // g1: "host:port:db:user:", g2: password, g3: a "\r" before "\n"
  Pattern vendor_token;   // a vendor API token
  Pattern access_key_id;  // a cloud access-key id
  Pattern high_entropy;   // a run of 40 or more Base64 characters
  Pattern temp_folder;    // a per-user temporary folder at the start of a candidate
};

struct MarkupPatterns {
  Pattern cdata;
  Pattern comment;
  Pattern tag;           // a start or empty-element tag
  Pattern attribute;     // g1: blank, name, "=" and blanks; then a quoted value
  Pattern element_text;  // g1: the text between ">" and "<" with something not blank
};

const SecretPatterns& secret_patterns();
const MarkupPatterns& markup_patterns();
const Pattern& keyword_pattern();
const RE2& multiline_lead_pattern();

// Letters, marks, decimal digits and connector punctuation.
bool is_word_char(char32_t c);
// The character at text[at].
char32_t utf8_at(std::string_view text, size_t at);
// True when text[at] starts or ends a run of word characters (the "\b" of a
// Unicode-aware engine; the edges of the text count as non-word).
bool word_boundary_at(std::string_view text, size_t at);

// Replaces every match of `pattern` in `text`, left to right, matches not
// overlapping. For each match `fn(text, groups, out)` is called with groups[0]
// the whole match and groups[i] the i-th group (data() is null when it took no
// part); it writes the replacement to the empty string `out` and returns true,
// or returns false to keep the match as it is. A callback that also takes
// `size_t& end` (the match's end) may move it to any place after the match's
// start: replacing, on past the match for a value that runs on beyond what
// the pattern can see, or back for one that ends sooner than the pattern
// read it (the replacement then stands for text up to `end`); keeping the
// match, to where the search goes on. Returns the number of replacements; `text`
// is rebuilt only when there was one, in `spare` when given (which then holds
// the old text's buffer for the next call).
// The start of the character before text[at] (at > 0).
inline size_t previous_char(std::string_view text, size_t at) {
  return utf8::char_start(text, at - 1);
}

// The start of the character after the one at text[at].
inline size_t next_char(std::string_view text, size_t at) {
  return utf8::char_end(text, at + 1);
}

// Calls a replace_all callback, with the match's end when it takes one.
template <class Fn>
bool call_replacer(Fn& fn, std::string_view text, const re2::StringPiece* groups, std::string& out,
                   size_t& end) {
  if constexpr (std::is_invocable_r_v<bool, Fn&, std::string_view, const re2::StringPiece*,
                                      std::string&, size_t&>) {
    return fn(text, groups, out, end);
  } else {
    return fn(text, groups, out);
  }
}

template <class Fn>
size_t replace_all(std::string& text, const Pattern& pattern, Fn&& fn,
                   std::string* spare = nullptr) {
  constexpr int kMaxGroups = 6;
  re2::StringPiece groups[kMaxGroups];
  const int n = 1 + pattern.re.NumberOfCapturingGroups();
  const bool lead_char = pattern.edges & kLeadChar;
  const re2::StringPiece all(text);
  std::string local;
  std::string& out = spare ? *spare : local;
  std::string replacement;
  size_t count = 0;
  size_t copied = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const Settled settled = pattern.settle ? pattern.settle(text, pos, groups) : Settled::kUnsure;
    if (settled == Settled::kNone) break;
    if (settled == Settled::kUnsure) {
      size_t at = pos;
      if (pattern.start) {
        at = pattern.start(text, pos);
        if (at == std::string::npos) break;
      }
      const size_t from = lead_char && at > 0 ? previous_char(text, at) : at;
      const RE2::Anchor anchor = pattern.start ? RE2::ANCHOR_START : RE2::UNANCHORED;
      if (!pattern.re.Match(all, from, text.size(), anchor, groups, pattern.groups ? 1 : n)) {
        if (!pattern.start) break;
        pos = next_char(text, at);
        continue;
      }
      if (pattern.groups && !pattern.groups(text, groups))
        pattern.re.Match(all, from, text.size(), anchor, groups, n);
    }
    size_t start = static_cast<size_t>(groups[0].data() - text.data());
    size_t end = start + groups[0].size();
    if (lead_char && start < end && !is_word_char(utf8_at(text, start))) {
      start = next_char(text, start);
      groups[0] = re2::StringPiece(text.data() + start, end - start);
    }
    if (start == end || ((pattern.edges & kWordStart) && !word_boundary_at(text, start)) ||
        ((pattern.edges & kWordEnd) && !word_boundary_at(text, end))) {
      // Not a match after all; go on from the next character.
      pos = next_char(text, start);
      continue;
    }
    replacement.clear();
    const bool replace = call_replacer(
        fn, std::string_view(text), static_cast<const re2::StringPiece*>(groups), replacement, end);
    if (end > text.size() || end <= start) {
      std::abort();  // a callback that moved the end where it may not go
    }
    if (replace) {
      if (count == 0) {
        // The same room as the text, so that texts swapping buffers pass
        // after pass keep them.
        out.clear();
        out.reserve(text.capacity());
      }
      out.append(text, copied, start - copied);
      out += replacement;
      copied = end;
      ++count;
    }
    pos = end;
  }
  if (count == 0) return 0;
  out.append(text, copied);
  text.swap(out);
  return count;
}

inline bool took_part(const re2::StringPiece& group) {
  return group.data() != nullptr;
}
inline std::string_view view(const re2::StringPiece& group) {
  return {group.data(), group.size()};
}

}  // namespace mask
