/*
 * Judges words by their text alone, without looking at the file system: whether a path leads
 * outside the work folder, whether it is a device, whether a name fits a glob, and what a kill
 * command aims at. For globs, pattern_matches lowers both sides through glob_chars, turns the
 * pattern into tokens with glob_tokens and walks them along the name. The two kill helpers read a
 * whole word list, where the meaning of a word depends on those before it.
 */
#include "remote/lib/word_tests.h"

#include "base/utf8.h"
#include "remote/lib/text_lists.h"
#include "remote/lib/unicode_text.h"

namespace remote {

std::optional<size_t> find_equals(std::string_view text) {
  const size_t at = text.find('=');
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

bool looks_outside_path(std::string_view word) {
  // Only the part after the first = is judged, so "--prefix=/usr" counts by its value.
  if (auto eq = find_equals(word)) word.remove_prefix(*eq + 1);
  const std::string low = utf8::ascii_lower(word);
  for (std::string_view home : {"$home", "${home}", "$env:userprofile", "%userprofile%"})
    if (low.starts_with(home)) return true;
  if (word.starts_with('/') || word.starts_with('~') || word.starts_with("\\\\")) return true;
  size_t start = 0;
  // Splits at either slash and compares whole parts, so "a/../b" matches and "a..b" does not. The
  // <= allows an empty last part after a trailing slash.
  while (start <= word.size()) {
    size_t end = word.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = word.size();
    if (word.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  // The last test is for a drive letter, as in "C:\x" or "c:x"; an empty word gives 0, which is no
  // letter.
  const auto first = static_cast<unsigned char>(word.empty() ? 0 : word[0]);
  return word.size() >= 2 && ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) &&
         word[1] == ':';
}

bool is_device_path(std::string_view word) {
  while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
  // Paths under /dev/fd/ name descriptors the process already has open, so they do not count as
  // devices.
  if (!word.starts_with("/dev/") || word.starts_with("/dev/fd/")) return false;
  for (std::string_view harmless :
       {"/dev/tty", "/dev/null", "/dev/zero", "/dev/stdin", "/dev/stdout", "/dev/stderr"})
    if (word == harmless) return false;
  return true;
}

namespace protect {

namespace {

// One step of a pattern: a literal, '?', '*', or a bracket set.
struct GlobToken {
  enum Kind { Literal, Any, Star, Set } kind = Literal;
  // c belongs to Literal, members and ranges to Set; Any and Star use none of them.
  char32_t c = 0;
  std::vector<char32_t> members;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool matches(char32_t x) const {
    switch (kind) {
      case Literal:
        return x == c;
      case Any:
        return true;
      case Star:
        // pattern_matches handles a star before it calls this, so a star never takes a character
        // here.
        return false;
      case Set:
        for (char32_t m : members)
          if (m == x) return true;
        for (const auto& [lo, hi] : ranges)
          if (x >= lo && x <= hi) return true;
        return false;
    }
    return false;
  }
};

std::vector<GlobToken> glob_tokens(const std::vector<char32_t>& p) {
  std::vector<GlobToken> out;
  for (size_t i = 0; i < p.size(); ++i) {
    GlobToken t;
    if (p[i] == '*') {
      t.kind = GlobToken::Star;
    } else if (p[i] == '?') {
      t.kind = GlobToken::Any;
    } else if (p[i] == '[') {
      size_t close = i + 1;
      while (close < p.size() && p[close] != ']') ++close;
      // A set needs a closing bracket and at least one character inside; otherwise, as in "[]" or
      // "[ab", the bracket is a literal.
      if (close < p.size() && close >= i + 2) {
        t.kind = GlobToken::Set;
        for (size_t k = i + 1; k < close;) {
          // A range needs a character after the dash and before the bracket: "[a-c]" is a range,
          // while "[a-]" holds the members a and -.
          if (k + 2 < close && p[k + 1] == '-') {
            t.ranges.emplace_back(p[k], p[k + 2]);
            k += 3;
          } else {
            t.members.push_back(p[k]);
            ++k;
          }
        }
        // Leaves i on the closing bracket, and the loop's own step moves past it.
        i = close;
      } else {
        t.c = p[i];
      }
    } else {
      t.c = p[i];
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

std::vector<char32_t> glob_chars(std::string_view text) {
  return collect_chars(full_lower(text));
}

bool pattern_matches(std::string_view pattern, std::string_view name) {
  const std::vector<GlobToken> tokens = glob_tokens(glob_chars(pattern));
  const std::vector<char32_t> s = glob_chars(name);
  // Every token other than '*' takes exactly one character, so the classic
  // walk that returns to the last '*' and lets it take one more decides the
  // match without trying every split.
  size_t t = 0, i = 0;
  size_t star = std::string::npos, star_i = 0;
  while (i < s.size()) {
    if (t < tokens.size() && tokens[t].kind == GlobToken::Star) {
      star = t++;
      star_i = i;
    } else if (t < tokens.size() && tokens[t].matches(s[i])) {
      ++t;
      ++i;
    } else if (star != std::string::npos) {
      // For "*ab" against "aab", the star first takes nothing and b fails on the second a. The
      // walk returns to the token after the star with i at 1, and then "ab" fits.
      t = star + 1;
      i = ++star_i;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == GlobToken::Star) ++t;
  // Tokens left over mean that the name ended before the pattern did.
  return t == tokens.size();
}

}  // namespace protect

namespace danger {

std::vector<std::string> kill_targets(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  bool signal_seen = false;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (w == "--") {
      out.insert(out.end(), words.begin() + static_cast<std::ptrdiff_t>(k) + 1, words.end());
      break;
    }
    // The next word is the signal and is skipped; if it is missing, the loop just ends.
    if (w == "-s" || w == "-n" || w == "--signal") {
      ++k;
      signal_seen = true;
    } else if (w == "-l" || w == "-L") {
      return {};
    } else if (w.empty() || w[0] != '-' || signal_seen) {
      // Once a signal is given, a dash word is a target, because negative numbers name process
      // groups: "-9 -1" yields "-1".
      out.push_back(w);
    } else if (w == "-1" && k + 1 == words.size()) {
      // A first -1 with nothing after it is kept as a target; with more words behind it, it is
      // read as the signal.
      out.push_back(w);
    } else {
      signal_seen = true;
    }
  }
  return out;
}

// Expects lower-case words. One unknown word gives false, and so does a list with flags but no
// ids, such as "-f" alone.
bool pid_list_only(const std::vector<std::string>& lowered_words) {
  bool taken = false;
  for (size_t k = 0; k < lowered_words.size(); ++k) {
    const std::string& w = lowered_words[k];
    if (w == "-f" || w == "/f" || w == "/t" || w == "-force" || w == "-passthru" ||
        w == "-confirm:$false")
      continue;
    if (w == "-id" || w == "/pid" || w == "-pid") {
      // The option must be followed by a valid list, which is then skipped: "-id 3,4 -force"
      // passes and a final "-id" fails.
      if (k + 1 >= lowered_words.size() || !win::is_pid_list(lowered_words[k + 1])) return false;
      taken = true;
      ++k;
    } else if (w.starts_with("-id:") && win::is_pid_list(std::string_view(w).substr(4))) {
      taken = true;
    } else {
      return false;
    }
  }
  return taken;
}

}  // namespace danger

}  // namespace remote
