#include "remote/shell/parameter_cuts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

namespace remote::danger {
namespace {

// The characters that make a pattern more than plain text; a replacement
// is plain without them and without those the shell fills in ("~") or
// reads as the text matched ("&"); a '(' or '|' may be an extended
// pattern's ("@(x|y)") where extglob is on.
constexpr std::string_view kPatternChars = "*?[\\'\"$`{}()|";
constexpr std::string_view kReplacementChars = "*?[\\'\"$`{}&~()|";

// A whole number with blanks around it and a sign ("1", " -1"), or nothing.
std::optional<long long> whole_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 9) return std::nullopt;
  long long out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// The substring ":OFFSET:LENGTH" gives, as the shell counts it: a negative
// offset from the end, a negative length where the substring stops short
// of the end; nothing where the shell refuses the expansion.
std::optional<std::string> substring(const std::string& value, long long offset,
                                     std::optional<long long> length) {
  const auto size = static_cast<long long>(value.size());
  if (offset < 0) offset += size;
  if (offset < 0 || offset > size) return std::string();
  long long end = size;
  if (length) end = *length < 0 ? size + *length : std::min(size, offset + *length);
  if (end < offset) return std::nullopt;
  return value.substr(static_cast<size_t>(offset), static_cast<size_t>(end - offset));
}

// Where `p` stands in the value from `from` on, its letters in either case
// where `fold` (nocasematch).
size_t find_from(std::string_view value, std::string_view p, size_t from, bool fold) {
  if (!fold) return value.find(p, from);
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  for (size_t at = from; at + p.size() <= value.size(); ++at)
    if (std::ranges::equal(value.substr(at, p.size()), p, same)) return at;
  return std::string_view::npos;
}

// What a replacement of a plain pattern leaves: at the start or the end
// (`anchor`), the first match or (`global`) each, its letters matched in
// either case where `fold`. An empty pattern matches only at an anchor.
void replaced(const std::string& value, std::string_view p, std::string_view with, char anchor,
              bool global, bool fold, std::vector<std::string>& out) {
  if (p.size() > value.size()) return;
  if (anchor == '#' && find_from(value.substr(0, p.size()), p, 0, fold) == 0)
    out.push_back(std::string(with) + value.substr(p.size()));
  if (anchor == '%' && find_from(value, p, value.size() - p.size(), fold) != std::string::npos)
    out.push_back(value.substr(0, value.size() - p.size()) + std::string(with));
  if (anchor || p.empty()) return;
  std::string made;
  size_t from = 0;
  for (size_t at = find_from(value, p, 0, fold); at != std::string::npos;
       at = find_from(value, p, from, fold)) {
    made += value.substr(from, at - from);
    made += with;
    from = at + p.size();
    if (!global) break;
  }
  if (from > 0) out.push_back(made + value.substr(from));
}

// The word no longer shows a backslash, so each '/' of a replacement's text
// may be the one that ends its pattern, or an escaped part of it ("${x/a\/b}"
// and "${x/a/b}" read alike); and a second '/', or the '#' or '%' after
// the first, may be the pattern's own ("${x/\/a}", "${x/\#a}"). Every such
// reading, each with the replacement after its '/' (or none).
void each_reading(std::string_view body, char anchor, bool global,
                  const std::function<void(std::string_view, std::string_view, char, bool)>& read) {
  const auto splits = [&](std::string_view text, char a, bool g) {
    read(text, "", a, g);
    for (size_t at = text.find('/'); at != std::string_view::npos; at = text.find('/', at + 1))
      read(text.substr(0, at), text.substr(at + 1), a, g);
  };
  splits(body, anchor, global);
  if (global) splits("/" + std::string(body), 0, false);
  if (anchor) splits(std::string(1, anchor) + std::string(body), 0, false);
}

// What a plain pattern leaves where the operator names (a replacement's
// letters matched in either case too where `fold`).
void plain_result(const std::string& value, const Cut& cut, std::vector<std::string>& out,
                  bool fold) {
  const std::string& p = *cut.literal;
  if (cut.op == '/') {
    for (const bool either : {false, true}) {
      if (either && !fold) break;
      each_reading(p, cut.anchor, cut.longest,
                   [&](std::string_view pattern, std::string_view with, char anchor, bool global) {
                     replaced(value, pattern, with, anchor, global, either, out);
                   });
    }
    return;
  }
  if (p.empty()) return;
  if (cut.op == '%' && value.ends_with(p)) out.push_back(value.substr(0, value.size() - p.size()));
  if (cut.op == '#' && value.starts_with(p)) out.push_back(value.substr(p.size()));
}

}  // namespace

std::optional<Cut> cut_of(std::string_view word, std::string_view name) {
  const std::string open = "${" + std::string(name);
  for (size_t at = word.find(open); at != std::string_view::npos; at = word.find(open, at + 1)) {
    const size_t op_at = at + open.size();
    if (op_at >= word.size()) continue;
    const char op = word[op_at];
    // Any ':' but a default's ("${x:-w}", "${x:=w}", "${x:+w}", "${x:?w}")
    // begins a substring, its offset and length arithmetic.
    if (op == ':' && op_at + 1 < word.size() &&
        std::string_view("-=+?").find(word[op_at + 1]) == std::string_view::npos) {
      Cut cut;
      cut.op = ':';
      const size_t close = word.find('}', op_at);
      if (close == std::string_view::npos) return cut;
      const std::string_view body = word.substr(op_at + 1, close - op_at - 1);
      const size_t colon = body.find(':');
      // An empty offset is 0 ("${x::1}").
      const std::string_view offset = body.substr(0, colon);
      cut.offset = offset.find_first_not_of(' ') == std::string_view::npos
                       ? std::optional<long long>(0)
                       : whole_number(offset);
      if (colon != std::string_view::npos) {
        cut.length = whole_number(body.substr(colon + 1));
        if (!cut.length) cut.offset.reset();
      }
      return cut;
    }
    if (op != '%' && op != '#' && op != '/') continue;
    size_t from = op_at + 1;
    const bool longest = from < word.size() && word[from] == op;
    if (longest) ++from;
    Cut cut;
    cut.op = op;
    cut.longest = longest;
    if (op == '/' && !longest && from < word.size() && (word[from] == '#' || word[from] == '%'))
      cut.anchor = word[from++];
    const size_t close = word.find('}', from);
    if (close == std::string_view::npos) return cut;
    const std::string_view pattern = word.substr(from, close - from);
    if (op != '/' && pattern == (op == '%' ? "/*" : "*/")) cut.steps = true;
    // Past a few '/' the readings of a replacement are too many to try.
    constexpr std::ptrdiff_t kMostSlashes = 8;
    if (op == '/') cut.body = std::string(pattern);
    if (pattern.find_first_of(op == '/' ? kReplacementChars : kPatternChars) ==
            std::string_view::npos &&
        std::ranges::count(pattern, '/') <= kMostSlashes)
      cut.literal = std::string(pattern);
    return cut;
  }
  return std::nullopt;
}

void cut_results(const std::string& value, const Cut& cut, std::vector<std::string>& out,
                 CutPlaces places) {
  out.push_back(value);
  if (cut.op == ':' && cut.offset) {
    if (std::optional<std::string> left = substring(value, *cut.offset, cut.length))
      out.push_back(std::move(*left));
    return;
  }
  if (cut.literal && cut.op != ':') {
    plain_result(value, cut, out, places == CutPlaces::kExact);
    return;
  }
  const bool starts = cut.op != '#';
  const bool ends = cut.op != '%';
  if (places == CutPlaces::kAnywhere) {
    // A short word may lose any run of characters ("/" and ":"), the
    // replacement in its place where it is plain; any word its starts and
    // ends up to a length that still makes a short word.
    constexpr size_t kShort = 24;
    constexpr size_t kLongest = 64;
    constexpr size_t kMostWiths = 8;
    // The replacement after each of the first few '/' where it is plain.
    std::vector<std::string> withs{""};
    for (size_t at = cut.body.find('/'); at != std::string::npos && withs.size() < kMostWiths;
         at = cut.body.find('/', at + 1))
      if (const std::string with = cut.body.substr(at + 1);
          with.find_first_of(kReplacementChars) == std::string::npos && !with.empty())
        withs.push_back(with);
    const size_t n = value.size();
    for (const std::string& with : withs) {
      // A long replacement is tried in place of the whole value and
      // beside it.
      if (with.size() > kLongest) {
        out.push_back(with);
        out.push_back(with + value);
        out.push_back(value + with);
        continue;
      }
      // The longest first: a reader that takes only the first few gets
      // those that cut least.
      for (size_t i = std::min(n, kLongest) + 1; i-- > 0;) {
        if (starts) out.push_back(value.substr(0, i) + with);
        if (ends) out.push_back(with + value.substr(n - i));
      }
      if ((cut.op == '/' || cut.op == ':') && n <= kShort)
        for (size_t i = 1; i < n; ++i)
          for (size_t j = i + 1; j < n; ++j)
            out.push_back(cut.op == ':' ? value.substr(i, j - i)
                                        : value.substr(0, i) + with + value.substr(j));
    }
    return;
  }
  constexpr size_t kMostCuts = 64;
  if (cut.steps) {
    // Up to the last '/' ("%/*"), the first ("%%/*"), or from after them.
    const size_t at = cut.op == '%' ? (cut.longest ? value.find('/') : value.rfind('/'))
                                    : (cut.longest ? value.rfind('/') : value.find('/'));
    if (at != std::string::npos)
      out.push_back(cut.op == '%' ? value.substr(0, at) : value.substr(at + 1));
    return;
  }
  size_t cuts = 0;
  for (size_t at = value.find('/'); at != std::string::npos; at = value.find('/', at + 1)) {
    if (++cuts > kMostCuts) {
      out.emplace_back("/");
      return;
    }
    if (starts && at > 0) out.push_back(value.substr(0, at));
    if (starts) out.push_back(value.substr(0, at + 1));
    if (ends) out.push_back(value.substr(at));
  }
}

}  // namespace remote::danger
