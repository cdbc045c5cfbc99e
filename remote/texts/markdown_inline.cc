/*
 * Rewrites inline Markdown in two independent passes, each building a new string from views into
 * its input. Unescaping cuts the text at backticks, then cuts the outside pieces into words,
 * because the choice to keep backslashes is made per word. Link rendering is a single
 * left-to-right scan that copies whatever does not form a complete web link.
 */
#include "remote/texts/markdown_inline.h"

#include <vector>

#include "base/utf8.h"

namespace orvo::text {
namespace {

bool has_white_space(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (utf8::is_white_space(utf8::next(s, i))) return true;
  return false;
}

// The text between backticks: pieces at even positions are outside inline
// code, at odd positions inside.
std::vector<std::string_view> split_at_backticks(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    const size_t at = s.find('`', start);
    out.push_back(s.substr(start, at == s.npos ? s.npos : at - start));
    if (at == s.npos) return out;
    start = at + 1;
  }
}

bool is_ascii_alnum(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// A word the agent wrote as a Windows path keeps its backslashes.
bool looks_like_path(std::string_view word) {
  if (word.size() < 2) return false;
  if (word.starts_with("\\\\") || word.find(":\\") != word.npos) return true;
  for (size_t i = 0; i + 1 < word.size(); ++i) {
    if (word[i] != '\\') continue;
    // The cast matters where char is signed: without it a byte of a non-ASCII letter would be
    // negative and fail the 0x80 test. A backslash before a marker such as '_' does not count as a
    // path sign.
    const auto next = static_cast<unsigned char>(word[i + 1]);
    if (is_ascii_alnum(next) || next == '.' || next >= 0x80) return true;
  }
  return false;
}

void unescape_word(std::string_view word, std::string& out) {
  if (looks_like_path(word)) {
    out += word;
    return;
  }
  std::string w(word);
  // One pass per marker, each resuming after the pair it replaced, so output is not unescaped
  // twice: "a\\_" loses one backslash and becomes "a\_".
  for (char ch : {'_', '*', '~', '<', '>'}) {
    const char escaped[] = {'\\', ch, '\0'};
    std::string next;
    size_t from = 0;
    for (size_t at; (at = w.find(escaped, from)) != w.npos; from = at + 2) {
      next.append(w, from, at - from);
      next += ch;
    }
    next.append(w, from);
    w = std::move(next);
  }
  out += w;
}

// Text outside inline code, word by word; each word keeps the white space
// after it.
void unescape_outside_code(std::string_view piece, std::string& out) {
  size_t word = 0;
  for (size_t i = 0; i < piece.size();) {
    // By now i is past the white space, so the word handed on includes it and the spacing survives
    // unchanged.
    if (!utf8::is_white_space(utf8::next(piece, i))) continue;
    unescape_word(piece.substr(word, i - word), out);
    word = i;
  }
  unescape_word(piece.substr(word), out);
}

bool is_link(std::string_view label, std::string_view address) {
  if (label.find_first_of("[]\n") != label.npos) return false;
  if (!address.starts_with("http://") && !address.starts_with("https://")) return false;
  return !has_white_space(address);
}

}  // namespace

std::string strip_markers_outside_code(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto pieces = split_at_backticks(s);
  for (size_t p = 0; p < pieces.size(); ++p) {
    if (p > 0) out += '`';
    if (p % 2 == 1)
      out += pieces[p];
    else
      unescape_outside_code(pieces[p], out);
  }
  return out;
}

std::string render_links(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    const size_t open = s.find('[', pos);
    const size_t mid = open == s.npos ? s.npos : s.find("](", open + 1);
    const size_t close = mid == s.npos ? s.npos : s.find(')', mid + 2);
    // With no '[', no "](" after it or no ')' after that, no later '[' can complete a link either,
    // so the rest is copied as it is.
    if (close == s.npos) {
      out += s.substr(pos);
      return out;
    }
    const std::string_view label = s.substr(open + 1, mid - open - 1);
    const std::string_view address = s.substr(mid + 2, close - mid - 2);
    if (is_link(label, address)) {
      out.append(s.substr(pos, open - pos)).append(label).append(" (");
      out.append(address).append(")");
      pos = close + 1;
    } else {
      // Moves on by just the '[' so that a link starting inside the rejected span is still found:
      // in "[x] see [y](http…)" the first label would be "x] see [y", and the scan then reaches
      // "[y]".
      out += s.substr(pos, open + 1 - pos);
      pos = open + 1;
    }
  }
}

}  // namespace orvo::text
