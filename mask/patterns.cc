#include "mask/patterns.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace mask {
namespace {

// Unicode White_Space and the word characters, as class contents.
constexpr std::string_view kSpace =
    "\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}";
constexpr std::string_view kWord = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}";

// The words of a secret name.
constexpr std::string_view kSecretWords =
    "password|passwd|pwd|secret|token|api[_\\-]?key|access[_\\-]?key|private[_\\-]?key|"
    "credential";

[[noreturn]] void fault(std::string_view what, std::string_view pattern) {
  std::fprintf(stderr, "mask: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(pattern.size()), pattern.data());
  std::abort();
}

// White_Space that does not end a line, as class contents; stands where "{H}"
// is written.
constexpr std::string_view kBlank =
    "\\t \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{202F}\\x{205F}\\x{3000}";

std::string with_secret_name(std::string_view tmpl) {
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl.substr(i, 3) == "{N}") {
      // A secret name, in any letter case and inside longer identifiers.
      out += "[A-Za-z0-9_.\\-]*(?:";
      out += kSecretWords;
      out += ")[A-Za-z0-9_.\\-]*";
      i += 2;
    } else if (tmpl.substr(i, 3) == "{H}") {
      out += kBlank;
      i += 2;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

// Start finders. Each returns the first offset at or after `from` where its
// pattern can match, or npos.

size_t find_pem_begin(std::string_view t, size_t from) {
  return t.find("-----BEGIN ", from);
}

// A credentials line has no blank at all (but for the "\r" of a "\r\n"
// line end) and four colons before its password. Most lines show a blank or their end within a few
// bytes; the rest of a longer line is looked at with a few memchr calls, whatever its length and
// its bytes.
constexpr size_t kCredentialColons = 4;
constexpr size_t kQuickLook = 64;

bool is_blank_byte(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A blank at t[i] that is not the "\r" of a line end.
bool blank_at(std::string_view t, size_t i) {
  return is_blank_byte(t[i]) && !(t[i] == '\r' && (i + 1 == t.size() || t[i + 1] == '\n'));
}

// Whether `rest` holds `colons` colons (or more) and no blank.
bool colons_without_blank(std::string_view rest, size_t colons) {
  size_t at = 0;
  for (size_t seen = 0; seen < colons; ++seen, ++at) {
    at = rest.find(':', at);
    if (at == std::string_view::npos) return false;
  }
  if (rest.ends_with('\r')) rest.remove_suffix(1);
  return std::ranges::none_of(rest, is_blank_byte);
}

// The groups of a name/value match that ends at a value's opening quote:
// g1 the name and separator, then one or two prefix letters, then the quote
// (g2 for '"', g3 for '\''). The name's part never ends in a letter, so the
// letters before the quote are the prefix. Only a block scalar's header also
// ends in a quote (one in its comment), and only at a line's end: that match,
// and any other, is left to the engine.
bool quote_opening_groups(std::string_view t, re2::StringPiece* g) {
  const auto from = static_cast<size_t>(g[0].data() - t.data());
  const size_t end = from + g[0].size();
  if (end - from < 2 || end == t.size() || t[end] == '\n') return false;
  const char q = t[end - 1];
  if (q != '"' && q != '\'') return false;
  size_t head_end = end - 1;
  while (head_end > from && end - 1 - head_end < 3 &&
         std::string_view("bBrRuUfF").contains(t[head_end - 1]))
    --head_end;
  if (end - 1 - head_end > 2 || head_end == from) return false;
  g[1] = re2::StringPiece(t.data() + from, head_end - from);
  g[2] = q == '"' ? re2::StringPiece(t.data() + end - 1, 1) : re2::StringPiece();
  g[3] = q == '\'' ? re2::StringPiece(t.data() + end - 1, 1) : re2::StringPiece();
  g[4] = g[5] = re2::StringPiece();
  return true;
}

size_t find_credentials_line(std::string_view t, size_t from) {
  size_t i = from;
  if (i > 0 && t[i - 1] != '\n') {
    i = t.find('\n', i);
    if (i == std::string_view::npos) return i;
    ++i;
  }
  while (i < t.size()) {
    size_t colons = 0;
    size_t j = i;
    const size_t quick_end = std::min(t.size(), i + kQuickLook);
    for (; j < quick_end && t[j] != '\n' && !blank_at(t, j); ++j)
      if (t[j] == ':') ++colons;
    if (j < quick_end && t[j] != '\n') {
      // A blank: on to the next line.
      j = t.find('\n', j);
      if (j == std::string_view::npos) return j;
    } else if (j == t.size() || t[j] == '\n') {
      if (colons >= kCredentialColons) return i;
    } else {
      j = std::min(t.find('\n', j), t.size());
      const std::string_view rest = t.substr(quick_end, j - quick_end);
      if (colons_without_blank(rest, kCredentialColons - std::min(colons, kCredentialColons)))
        return i;
    }
    i = j + 1;
  }
  return std::string_view::npos;
}

// A byte table of the ASCII letters and digits and the characters of `extra`.
constexpr std::array<bool, 256> alnum_and(std::string_view extra) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               extra.find(static_cast<char>(c)) != std::string_view::npos;
  return table;
}

constexpr std::array<bool, 256> kTokenChar = alnum_and("_-");  // vendor tokens and prefixes
constexpr std::array<bool, 256> kBase64 = alnum_and("+/");

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool lower_at(std::string_view t, size_t i, std::string_view word) {
  if (t.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (ascii_lower(t[i + k]) != word[k]) return false;
  return true;
}

// `head`, then "key" after an optional "_" or "-".
bool keyed_at(std::string_view t, size_t i, std::string_view head) {
  if (!lower_at(t, i, head)) return false;
  i += head.size();
  if (i < t.size() && (t[i] == '_' || t[i] == '-')) ++i;
  return lower_at(t, i, "key");
}

// A secret name's word at t[i], in ASCII letters of any case.
bool secret_word_at(std::string_view t, size_t i) {
  switch (ascii_lower(t[i])) {
    case 'p':
      return (lower_at(t, i, "passw") && (lower_at(t, i + 5, "ord") || lower_at(t, i + 5, "d"))) ||
             lower_at(t, i, "pwd") || keyed_at(t, i, "private");
    case 's':
      return lower_at(t, i, "secret");
    case 't':
      return lower_at(t, i, "token");
    case 'a':
      return keyed_at(t, i, "api") || keyed_at(t, i, "access");
    case 'c':
      return lower_at(t, i, "credential");
    default:
      return false;
  }
}

// The bytes a scan for a secret name's word stops at: the first letters of
// the words, and any byte that is not ASCII (a letter such as U+017F or
// U+212A that folds to an ASCII one, read only by the engine).
constexpr std::array<bool, 256> kWordScanStop = [] {
  std::array<bool, 256> table{};
  for (char c : std::string_view("pPsStTaAcC")) table[static_cast<unsigned char>(c)] = true;
  for (int c = 0x80; c < 256; ++c) table[c] = true;
  return table;
}();

// A byte of the run of characters around a secret name's word that the
// name/value pattern takes into the name.
constexpr std::array<bool, 256> kNameRun = alnum_and("_.-");

bool is_plain_blank(char c) {
  return c == ' ' || c == '\t';
}

// The start of the run of name characters that holds t[at], not before
// `from`.
size_t name_run_start(std::string_view t, size_t from, size_t at) {
  while (at > from && kNameRun[static_cast<unsigned char>(t[at - 1])]) --at;
  return at;
}

// The name/value pattern's next match, where it is a name (a run of
// letters, digits and "_.-" that holds a secret name's word, in ASCII), tabs
// or spaces, "=" or ":", tabs or spaces, at most two prefix letters and a
// quote: "password = \"…", "api_key: b'…". Every match holds a word; none
// begins before the run of the first word found at or after `from` (the run
// is all the name's pattern can take before a word), and from there the
// engine's first choice at each step is the one this form takes. Any other
// form is left to the engine from the run's start, and so is a byte that is
// not ASCII before the first word (a letter that folds to an ASCII one may
// join a run or begin a word), from the start of the run before it.
Settled settle_quoted_name(std::string_view t, size_t& from, re2::StringPiece* g) {
  size_t w = from;
  for (;; ++w) {
    while (w < t.size() && !kWordScanStop[static_cast<unsigned char>(t[w])]) ++w;
    if (w == t.size()) return Settled::kNone;
    if (static_cast<unsigned char>(t[w]) >= 0x80) {
      from = name_run_start(t, from, w);
      return Settled::kUnsure;
    }
    if (secret_word_at(t, w)) break;
  }
  const size_t start = name_run_start(t, from, w);
  from = start;
  size_t i = w;
  while (i < t.size() && kNameRun[static_cast<unsigned char>(t[i])]) ++i;
  while (i < t.size() && is_plain_blank(t[i])) ++i;
  if (i == t.size() || (t[i] != '=' && t[i] != ':')) return Settled::kUnsure;
  ++i;
  while (i < t.size() && is_plain_blank(t[i])) ++i;
  const size_t head_end = i;
  while (i < t.size() && i - head_end < 3 && std::string_view("bBrRuUfF").contains(t[i])) ++i;
  if (i == t.size() || i - head_end > 2 || (t[i] != '"' && t[i] != '\'')) return Settled::kUnsure;
  g[0] = re2::StringPiece(t.data() + start, i + 1 - start);
  g[1] = re2::StringPiece(t.data() + start, head_end - start);
  g[2] = t[i] == '"' ? re2::StringPiece(t.data() + i, 1) : re2::StringPiece();
  g[3] = t[i] == '\'' ? re2::StringPiece(t.data() + i, 1) : re2::StringPiece();
  g[4] = g[5] = re2::StringPiece();
  return Settled::kFound;
}

// The first offset at or after `from` that starts `length` characters of
// `set`: each window is checked from its end, and a character outside the set
// moves the next window past it.
size_t find_run(std::string_view t, size_t from, size_t length, const std::array<bool, 256>& set) {
  size_t i = from;
  while (i + length <= t.size()) {
    size_t k = i + length;
    while (k > i && set[static_cast<unsigned char>(t[k - 1])]) --k;
    if (k == i) return i;
    i = k;
  }
  return std::string_view::npos;
}

// A vendor token is at least 15 token characters long and lies in one run of
// them. It starts after a word boundary: at the start of the run or after a
// "-" in it (the only token character that is not a word character).
size_t find_vendor_prefix(std::string_view t, size_t from) {
  constexpr size_t kShortest = 15;
  constexpr std::array<std::string_view, 5> kPrefixes = {"sk-", "ghp_", "glpat-", "xoxb-", "xoxp-"};
  for (size_t i = from;;) {
    const size_t run = find_run(t, i, kShortest, kTokenChar);
    if (run == std::string_view::npos) return run;
    size_t end = run + kShortest;
    while (end < t.size() && kTokenChar[static_cast<unsigned char>(t[end])]) ++end;
    const auto starts_token = [&](size_t s) {
      const char c = t[s];
      if (c != 's' && c != 'g' && c != 'x') return false;
      for (std::string_view prefix : kPrefixes)
        if (t.substr(s, prefix.size()) == prefix) return true;
      return false;
    };
    if (starts_token(run)) return run;
    // Inside the run only right after a "-" with room for a token after it.
    const std::string_view dashes = t.substr(0, end - kShortest);
    for (size_t dash = dashes.find('-', run); dash != std::string_view::npos;
         dash = dashes.find('-', dash + 1))
      if (starts_token(dash + 1)) return dash + 1;
    i = end;
  }
}

// A byte of an ASCII identifier, or of a letter that is not ASCII (which may
// fold to an ASCII one when case is ignored).
bool is_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Tabs or spaces between a setter's name and its "(", at most.
constexpr size_t kSetterBlanks = 16;

bool is_ascii_blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

size_t skip_ascii_blanks(std::string_view t, size_t i) {
  while (i < t.size() && is_ascii_blank(t[i])) ++i;
  return i;
}

bool is_not_ascii(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// Whether the call's arguments may begin with a quote at `i` (past the "("
// and its ASCII blanks), or with a dotted name and a "," before it.
bool quote_may_follow(std::string_view t, size_t i) {
  if (i == t.size()) return false;
  const char c = t[i];
  if (c == '"' || c == '\'' || is_not_ascii(c)) return true;
  if (!is_name_byte(c) || (c >= '0' && c <= '9')) return false;
  // A byte that is not ASCII ends the name here; it is taken as a blank.
  while (i < t.size() && (is_name_byte(t[i]) || t[i] == '.') && !is_not_ascii(t[i])) ++i;
  i = skip_ascii_blanks(t, i);
  return i < t.size() && (t[i] == ',' || is_not_ascii(t[i]));
}

// A call with a quoted first argument, or a dotted name before one: a name,
// tabs or spaces, "(", blanks, a quote; the offset is the name's. Only ASCII
// blanks are passed over after the "("; any other byte there that is not
// ASCII may begin a blank and is left to the engine. A name longer than the
// longest setter's (in letters of up to three bytes) cannot be one: it is
// looked at no further back.
size_t find_quoted_argument(std::string_view t, size_t from) {
  constexpr size_t kLongestSetter = 3 * std::string_view("setenvironmentvariable").size();
  for (size_t open = t.find('(', from); open != std::string_view::npos;
       open = t.find('(', open + 1)) {
    if (!quote_may_follow(t, skip_ascii_blanks(t, open + 1))) continue;
    size_t name_end = open;
    while (name_end > 0 && open - name_end < kSetterBlanks &&
           (t[name_end - 1] == ' ' || t[name_end - 1] == '\t'))
      --name_end;
    size_t name = name_end;
    while (name > 0 && name_end - name < kLongestSetter && is_name_byte(t[name - 1])) --name;
    // A name that began before `from` is tried from there: a letter that
    // is not ASCII may or may not be a word character.
    if (name < name_end && from < name_end) return std::max(name, from);
  }
  return std::string_view::npos;
}

constexpr size_t kLongRun = 40;

// An attribute name before a secret name's value: "name" or "key" in any
// letter case, where the "k" may also be U+212A, which folds to it.
constexpr std::string_view kKelvin = "\u212A";

size_t find_name_or_key(std::string_view t, size_t from) {
  static constexpr std::array<bool, 256> kFirst = [] {
    std::array<bool, 256> table{};
    for (char c : std::string_view("nNkK")) table[static_cast<unsigned char>(c)] = true;
    table[static_cast<unsigned char>(kKelvin[0])] = true;
    return table;
  }();
  for (size_t i = from; i < t.size(); ++i) {
    while (i < t.size() && !kFirst[static_cast<unsigned char>(t[i])]) ++i;
    if (i == t.size()) break;
    const char c = ascii_lower(t[i]);
    if ((c == 'n' && lower_at(t, i, "name")) || (c == 'k' && lower_at(t, i, "key")) ||
        (t[i] == kKelvin[0] && t.substr(i, kKelvin.size()) == kKelvin &&
         lower_at(t, i + kKelvin.size(), "ey")))
      return i;
  }
  return std::string_view::npos;
}

size_t find_base64_run(std::string_view t, size_t from) {
  return find_run(t, from, kLongRun, kBase64);
}

RE2::Options options() {
  RE2::Options o;
  o.set_log_errors(false);
  return o;
}

}  // namespace

std::string unicode_pattern(std::string_view p, unsigned* edges, Pattern::Lead lead) {
  std::string out;
  bool in_class = false;
  bool consumed = false;  // something that matches text was written
  size_t flags_end = 0;   // the end of the leading flag groups in `out`
  size_t word_start = 0;  // where a leading \b stood in `out`, or 0
  unsigned found = kNoEdges;
  for (size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      const char e = p[++i];
      if (e == 'b') {
        if (in_class) fault("\\b in a class", p);
        if (!consumed) {
          found |= lead == Pattern::Lead::Matched ? kLeadChar : kWordStart;
          word_start = out.size();
        } else if (p.find_first_not_of(')', i + 1) == std::string_view::npos) {
          found |= kWordEnd;
        } else {
          fault("\\b inside a pattern", p);
        }
        continue;
      }
      if (e == 's' || e == 'w') {
        const std::string_view set = e == 's' ? kSpace : kWord;
        if (in_class) {
          out += set;
        } else {
          out += '[';
          out += set;
          out += ']';
        }
      } else if (e == 'S') {
        if (in_class) fault("\\S in a class", p);
        out += "[^";
        out += kSpace;
        out += ']';
      } else if (e == 'd') {
        out += "\\p{Nd}";
      } else {
        out += c;
        out += e;
      }
      consumed = true;
      continue;
    }
    if (!in_class && p.substr(i, 6) == "[\\s\\S]") {
      out += "(?s:.)";
      i += 5;
      consumed = true;
      continue;
    }
    out += c;
    if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
      consumed = true;
    } else if (c == '(' && i + 1 < p.size() && p[i + 1] == '?') {
      // A group's flags: "(?i)", "(?m)", "(?:", "(?s:".
      const size_t stop = p.find_first_of(":)", i);
      out += p.substr(i + 1, stop - i);
      if (p[stop] == ')' && !consumed) flags_end = out.size();
      i = stop;
    } else if (c != '(' && c != ')') {
      consumed = true;
    }
  }
  if (in_class) fault("unclosed class", p);
  if (found & (kWordStart | kLeadChar)) {
    // What follows the boundary must begin with a word character: the
    // boundary is then a non-word character before it, and that character is
    // told apart from the match by its kind.
    std::string_view first = std::string_view(out).substr(word_start);
    while (first.starts_with('(')) first.remove_prefix(first.starts_with("(?:") ? 3 : 1);
    if (first.empty() || !std::isalnum(static_cast<unsigned char>(first[0])))
      fault("\\b before something that is not a word", p);
  }
  if (found & kLeadChar) {
    std::string before = "(?:^|[^";
    before += kWord;
    before += "])";
    out.insert(flags_end, before);
  }
  if (edges) *edges = found;
  return out;
}

Pattern::Pattern(std::string_view perl_style, StartFinder start, Lead lead, GroupsFinder groups,
                 Settler settle)
    : start(start),
      groups(groups),
      settle(settle),
      re(unicode_pattern(perl_style, &edges, lead), options()) {
  if (!re.ok()) fault(re.error(), re.pattern());
}

// The tables are used by detached threads too (a command's output is masked
// on its job's thread): they live until the process ends, so that exit()
// never destroys them under a search.
const SecretPatterns& secret_patterns() {
  static const SecretPatterns& table = *new SecretPatterns{
      .private_key = Pattern("-----BEGIN [A-Z ]*PRIVATE KEY-----[\\s\\S]*?"
                             "(?:-----END [A-Z ]*PRIVATE KEY-----|\\z)",
                             find_pem_begin),
      .bearer = Pattern("(?i)\\b(bearer\\s+)[A-Za-z0-9._~+/=\\-]{8,}"),
      .url_password = Pattern("(://[^\\s/:@\"'<>]+:)([^\\s/\"'<>]+)(@)"),
      .xml_element = Pattern(with_secret_name("(?i)(<{N}>)([^<\\s][^<]*)(</)")),
      // "\bvalue" within the tag is written out: the lazy run before "value"
      // is empty (after the closing quote) or ends in a non-word character.
      // A match may run to the end of the tag: its word start is matched by
      // the engine rather than checked after each match.
      .add_value =
          Pattern(with_secret_name("(?i)(\\b(?:name|key)\\s*=\\s*[\"']{N}[\"'](?:[^>]*?[^>\\w])??"
                                   "value\\s*=\\s*)(?:\"([^\"]*)\"|'([^']*)')"),
                  find_name_or_key, Pattern::Lead::Matched),
      // Markdown marks ("*", "_", "`") may stand after the name, with the
      // separator on the same line, and after the separator on its line when
      // blanks follow them (a label "**Password:** value"); a bare value
      // holds something besides marks, so a mark alone is never taken for the
      // value. A "\\" that ends the line continues it: the value stands on the
      // next. A quoted value may carry one or two prefix letters ("b'…'",
      // "rb\"…\"", "f\"…\""); the pattern ends at its opening quote (g2 or
      // g3) and the caller reads the value, which may hold escaped quotes
      // and lines continued by a "\\" (read by hand, the value costs no
      // engine time in its length). A YAML block scalar's header ("|",
      // ">-", …, after tags and anchors: "!!binary |", "&db >") ends the
      // line; its lines are found by the caller, and so are those of a
      // heredoc ("<<EOT", taken as a bare value), of triple quotes, of a
      // double quote that ends its line and of a list under the name.
      .name_value =
          Pattern(with_secret_name(
                      "(?i)((?:{N})(?:[*_`]+[\"']?[{H}]*|[\"']?\\s*)[:=]"
                      "(?:[{H}]*[*_`]+[{H}]+|[{H}]*\\\\\\r?\\n[{H}]*|\\s*))"
                      "(?:(?:[bBrRuUfF]{1,2})?(\")|(?:[bBrRuUfF]{1,2})?(')|"
                      "((?:[!&][^{H}\\s]*[{H}]+)*[|>][+\\-]?[1-9]?[+\\-]?(?:[{H}]+#[^\\n]*)?[{H}]*"
                      "\\r?(?m:$))|"
                      "(<<[~\\-]?[A-Za-z_][A-Za-z0-9_]*|[*_`]*[^\\s,;&\"'<>*_`][^\\s,;&\"'<>]*))"),
                  nullptr, Pattern::Lead::Checked, quote_opening_groups, settle_quoted_name),
      // A call that sets a named value, with a quoted secret name and a
      // quoted value: define('DB_PASSWORD', 'v'), os.environ.setdefault(…),
      // setenv("TOKEN", "v", 1), cfg.set('mysql', 'password', 'v'). The
      // value is the call's last argument but for a number or a boolean (a
      // flag): in set('Credentials', 'aws_access_key_id', key_id) the second
      // argument is an option's name. One argument may come before the name
      // (a section: quoted, or a dotted name). Other calls and tuples with a
      // secret name first (a lookup, a log line, a salt) are not told apart
      // by their shape.
      .call_value =
          Pattern(with_secret_name(
                      "(?i)(\\b(?:define|ini_set|setenv|putenv|setdefault|set_var|setproperty|"
                      "setenvironmentvariable|setitem|set|put|store)[ \\t]{0,16}"
                      "\\(\\s*(?:(?:\"[^\"\\n]*\"|'[^'\\n]*'|[A-Za-z_][A-Za-z0-9_.]*)\\s*,\\s*)?"
                      "[\"']{N}[\"']\\s*,\\s*)(?:\"([^\"\\n]*)\"|'([^'\\n]*)')"
                      "(\\s*(?:,\\s*(?:[+\\-]?\\d[A-Za-z0-9_.]*|true|false)\\s*)?\\))"),
                  find_quoted_argument),
      .netrc = Pattern("(?i)(\\blogin\\s+\\S+\\s+password\\s+)(\\S+)"),
      .pgpass = Pattern("(?m)^([^\\s:#]+:(?:\\d+|\\*):[^\\s:]+:[^\\s:]+:)(\\S+)(\\r?)$",
                        find_credentials_line),
      .vendor_token =
          Pattern("\\b(?:sk-[A-Za-z0-9_\\-]{16,}|ghp_[A-Za-z0-9]{20,}|glpat-[A-Za-z0-9_\\-]{16,}|"
                  "xox[bp]-[A-Za-z0-9\\-]{10,})",
                  find_vendor_prefix),
      .access_key_id = Pattern("\\b(?:AKIA|ASIA)[A-Z0-9]{16}\\b"),
      .high_entropy = Pattern("[A-Za-z0-9+/]{40,}={0,2}", find_base64_run),
      .temp_folder =
          Pattern("^/*(?:private/)?var/folders/[0-9a-z_+]{2}/[0-9a-z_+]{20,40}/[0-9A-Z](?:/|$)"),
  };
  return table;
}

const MarkupPatterns& markup_patterns() {
  static const MarkupPatterns& table = *new MarkupPatterns{
      .cdata = Pattern("<!\\[CDATA\\[[\\s\\S]*?\\]\\]>"),
      .comment = Pattern("<!--[\\s\\S]*?-->"),
      .tag = Pattern("<[A-Za-z][^>]*>"),
      .attribute = Pattern("(\\s[\\w:.\\-]+\\s*=\\s*)(?:\"[^\"]*\"|'[^']*')"),
      .element_text = Pattern(">([^<]*[^<\\s][^<]*)<"),
  };
  return table;
}

const Pattern& keyword_pattern() {
  static const Pattern& re = *new Pattern(
      "(?i)password|passwd|pwd|secret|token|api[_\\-\\s]?key|access[_\\-\\s]?key|"
      "private[_\\-\\s]?key|credential|bearer|login|BEGIN|://");
  return re;
}

const RE2& multiline_lead_pattern() {
  static const RE2& re = *new RE2(
      std::string("(?i:") + std::string(kSecretWords) + "|bearer|login)|-----BEGIN ", options());
  return re;
}

bool is_word_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) &
          (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

char32_t utf8_at(std::string_view text, size_t at) {
  size_t i = at;
  return utf8::next(text, i);
}

bool word_boundary_at(std::string_view text, size_t at) {
  const bool before = at > 0 && is_word_char(utf8::last(text.substr(0, at)));
  size_t i = at;
  const bool after = at < text.size() && is_word_char(utf8::next(text, i));
  return before != after;
}

}  // namespace mask
