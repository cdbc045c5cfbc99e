// UTF-8 walking and building. Texts are UTF-8 std::strings; a byte sequence
// that is not valid UTF-8 reads as U+FFFD, one byte at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at s[i] and advances i past it.
char32_t next(std::string_view s, size_t& i);

// True for a continuation byte (10xxxxxx), which never starts a character.
inline bool is_continuation(char b) {
  return (static_cast<unsigned char>(b) & 0xC0) == 0x80;
}
// The length of the character a byte starts: 1 for ASCII, 2 to 4 for a lead
// byte, 0 for a byte that starts none (continuation bytes, C0, C1, F5 to FF).
size_t sequence_length(unsigned char lead);
// Whether b may stand index bytes (1 to 3) after `lead` in a well-formed
// character. Most places allow 80..BF; the second byte after E0, ED, F0 and
// F4 has a narrower range, which rules out overlong forms, surrogates and
// values past U+10FFFF.
bool continues(unsigned char lead, size_t index, unsigned char b);

// Where to cut s at or before `cut` without splitting a character: cut moved
// back over continuation bytes (a cut at or past the end gives s.size()). In
// bytes that are not UTF-8 a run of stray continuation bytes, however long,
// is passed over whole to the byte before it, so the result is 0 or a byte
// that is not a continuation byte.
size_t char_start(std::string_view s, size_t cut);
// The same, moving forward: where to cut s at or after `cut`.
size_t char_end(std::string_view s, size_t cut);
// How many bytes at the end of s begin a character that the end cuts short
// (0 to 3): a lead byte followed by fewer continuation bytes than it
// announces. Only the continuation pattern is looked at, not the narrower
// ranges of `continues`, so "\xE0\x80" at the end counts as cut short.
size_t unfinished_tail(std::string_view s);
// Appends the UTF-8 form of c (surrogates and values past U+10FFFF as U+FFFD);
// append_encoded is its way for all but ASCII.
void append_encoded(std::string& out, char32_t c);
inline void append(std::string& out, char32_t c) {
  if (c < 0x80)
    out += static_cast<char>(c);
  else
    append_encoded(out, c);
}
std::string encode(char32_t c);
std::vector<char32_t> decode_all(std::string_view s);
std::string encode_all(const std::vector<char32_t>& cps);
// The text with every invalid sequence replaced by U+FFFD.
std::string make_valid(std::string_view s);
bool is_valid(std::string_view s);
// The length of the longest prefix of s that is valid UTF-8 (ASCII runs are
// checked eight bytes at a time).
size_t valid_prefix(std::string_view s);
// The last code point of s, or 0 for an empty text.
char32_t last(std::string_view s);
// The number of characters of s (an invalid byte counts as one, as next reads it).
size_t length(std::string_view s);
// The first n characters of s, or the whole of s when it has no more.
std::string_view first_chars(std::string_view s, size_t n);

// What a terminal acts on or does not show: the control characters (C0 but
// tab and line feed, DEL, C1), the direction marks, embeddings, overrides
// and isolates, and invisible characters (soft hyphen, zero-width and filler
// characters, line and paragraph separators, the byte-order mark, variation
// selectors, tags, and the private-use style marks U+F8F0..U+F8FF). Display
// cleaning escapes exactly these.
bool needs_display_escape(char32_t c);
// True when s holds a character below U+0020 (tab and line feed included)
// or one that needs_display_escape marks: no name to make a file of.
bool has_control_or_hidden(std::string_view s);

// Unicode White_Space.
bool is_white_space(char32_t c);
// s without Unicode White_Space at both ends, at its start, at its end.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// The pieces of s between runs of White_Space, in order; none for a blank s.
std::vector<std::string_view> split_white_space(std::string_view s);
// ASCII letters lowered, everything else as it is.
std::string ascii_lower(std::string_view s);

}  // namespace utf8
