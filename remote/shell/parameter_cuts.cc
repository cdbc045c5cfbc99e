#include "remote/shell/parameter_cuts.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace remote::danger {
namespace {

// The characters that make a pattern more than plain text; a replacement
// is plain without them and without those the shell fills in ("~") or
// reads as the text matched ("&").
constexpr std::string_view kPatternChars = "*?[\\'\"$`{}";
constexpr std::string_view kReplacementChars = "*?[\\'\"$`{}&~";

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

// What a plain pattern leaves where the operator names.
void plain_result(const std::string& value, const Cut& cut, std::vector<std::string>& out) {
  const std::string& p = *cut.literal;
  if (p.empty()) return;
  if (cut.op == '%' && value.ends_with(p)) out.push_back(value.substr(0, value.size() - p.size()));
  if (cut.op == '#' && value.starts_with(p)) out.push_back(value.substr(p.size()));
  if (cut.op != '/') return;
  const std::string with = cut.replacement.value_or("");
  if (cut.anchor == '#') {
    if (value.starts_with(p)) out.push_back(with + value.substr(p.size()));
    return;
  }
  if (cut.anchor == '%') {
    if (value.ends_with(p)) out.push_back(value.substr(0, value.size() - p.size()) + with);
    return;
  }
  std::string made;
  size_t from = 0;
  for (size_t at = value.find(p); at != std::string::npos; at = value.find(p, from)) {
    made += value.substr(from, at - from) + with;
    from = at + p.size();
    if (!cut.longest) break;
  }
  if (from > 0) out.push_back(made + value.substr(from));
}

}  // namespace

std::optional<Cut> cut_of(std::string_view word, std::string_view name) {
  const std::string open = "${" + std::string(name);
  for (size_t at = word.find(open); at != std::string_view::npos; at = word.find(open, at + 1)) {
    const size_t op_at = at + open.size();
    if (op_at >= word.size()) continue;
    const char op = word[op_at];
    if (op == ':' && op_at + 1 < word.size() &&
        (std::isdigit(static_cast<unsigned char>(word[op_at + 1])) || word[op_at + 1] == ' ' ||
         word[op_at + 1] == '$')) {
      Cut cut;
      cut.op = ':';
      const size_t close = word.find('}', op_at);
      if (close == std::string_view::npos) return cut;
      const std::string_view body = word.substr(op_at + 1, close - op_at - 1);
      const size_t colon = body.find(':');
      cut.offset = whole_number(body.substr(0, colon));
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
    const size_t close = op == '/' ? word.find_first_of("/}", from) : word.find('}', from);
    const std::string_view pattern =
        word.substr(from, close == std::string_view::npos ? std::string_view::npos : close - from);
    if (close == std::string_view::npos) return cut;
    size_t end = close;
    bool plain = true;
    if (word[close] == '/') {
      end = word.find('}', close + 1);
      if (end == std::string_view::npos) return cut;
      const std::string_view with = word.substr(close + 1, end - close - 1);
      plain = with.find_first_of(kReplacementChars) == std::string_view::npos;
      if (plain) cut.replacement = std::string(with);
    }
    if (op != '/' && pattern == (op == '%' ? "/*" : "*/")) cut.steps = true;
    if (plain && pattern.find_first_of(kPatternChars) == std::string_view::npos)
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
    plain_result(value, cut, out);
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
    const std::string with = cut.replacement.value_or("");
    const size_t n = value.size();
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
