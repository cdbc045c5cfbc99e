#include "remote/shell/word_reading.h"

#include <algorithm>
#include <cstddef>

#include "base/utf8.h"
#include "remote/shell/arithmetic.h"
#include "remote/shell/brace_expansion.h"
#include "remote/shell/escapes.h"

namespace remote::danger {
namespace {

// Stands in a read word wherever a command substitution was: "$(…)".
constexpr std::string_view kSubstitution = "$(\xE2\x80\xA6)";

// A bracket is looked for this far past its '[': past it the rest of the
// word counts as unknown, so that a word of many '[' is read in bounded time.
constexpr size_t kLongestBracket = 256;

// The characters brace expansion reads, and the bytes that stand for them
// where they are quoted (or, the last, for a '$' an outer shell filled in)
// while the braces are made.
constexpr std::string_view kBraceChars = "{},.$";
constexpr std::string_view kGuards = "\x01\x02\x03\x04\x05";
constexpr char kFilledGuard = '\x06';
constexpr std::string_view kAnyGuard = "\x01\x02\x03\x04\x05\x06";

class Pieces {
 public:
  void add(PieceKind kind, std::string_view text) {
    if (!out_.empty() && out_.back().kind == kind)
      out_.back().text += text;
    else
      out_.push_back({kind, std::string(text)});
  }
  WordPieces take() { return std::move(out_); }

 private:
  WordPieces out_;
};

// One character of a written word after its quotes are read: a character
// and whether it was quoted, or (unknown) a piece the shell fills in.
struct Unit {
  char c = 0;
  bool quoted = false;
  bool unknown = false;
  std::string text;  // unknown: as written
};

// The units of a written word: quotes and escapes read, expansions,
// substitutions and a leading "~" each one unknown unit, and from a '$'
// an outer shell filled in to the end one unknown unit.
std::vector<Unit> read_units(std::string_view s) {
  std::vector<Unit> units;
  units.reserve(s.size());
  auto unknown = [&](size_t from, size_t to) {
    units.push_back({0, false, true, std::string(s.substr(from, to - from))});
  };
  auto literal = [&](char c, bool quoted) { units.push_back({c, quoted, false, {}}); };
  // From a piece an outer shell filled in, the rest of the word is unknown.
  auto filled_rest = [&](size_t from) {
    std::string rest(s.substr(from));
    std::ranges::replace(rest, kFilledGuard, '$');
    units.push_back({0, false, true, std::move(rest)});
  };
  // An expansion or substitution at i (unquoted, or in double quotes):
  // where it ends, or nothing.
  auto expansion_at = [&](size_t i) -> std::optional<size_t> {
    if (s[i] == '`') {
      size_t j = i + 1;
      while (j < s.size() && s[j] != '`') j += s[j] == '\\' ? 2 : 1;
      return std::min(j + 1, s.size());
    }
    if (s[i] == '$') return expansion_end(s, i);
    return std::nullopt;
  };
  size_t i = 0;
  if (s.starts_with('~')) {
    size_t j = 1;
    // "~user", and "~+" and "~-" (the folder here, the one left).
    while (j < s.size() && (is_name_char(s[j]) || s[j] == '-' || s[j] == '.' || s[j] == '+')) ++j;
    if (j == s.size() || s[j] == '/') {
      unknown(0, j);
      i = j;
    }
  }
  while (i < s.size()) {
    const char c = s[i];
    if (c == kFilledGuard) {
      filled_rest(i);
      break;
    }
    if (c == '\\') {
      if (i + 1 < s.size()) {
        if (s[i + 1] == kFilledGuard) {
          ++i;
          continue;
        }
        literal(s[i + 1], true);
      } else {
        literal('\\', false);
      }
      i += 2;
    } else if (c == '\'') {
      size_t j = i + 1;
      for (; j < s.size() && s[j] != '\'' && s[j] != kFilledGuard; ++j) literal(s[j], true);
      if (j < s.size() && s[j] == kFilledGuard) {
        i = j;
        continue;
      }
      i = j + 1;
    } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '\'') {
      // $'…': its characters with their C escapes applied, each quoted.
      size_t j = i + 2;
      for (; j < s.size() && s[j] != '\''; ++j)
        if (s[j] == '\\') ++j;
      j = std::min(j, s.size());
      const size_t end = std::min(j + 1, s.size());
      if (s.substr(i, end - i).contains(kFilledGuard)) {
        filled_rest(i);
        break;
      }
      for (char d : decode_ansi_c(s.substr(i + 2, j - i - 2))) literal(d, true);
      i = end;
    } else if (c == '"' || (c == '$' && i + 1 < s.size() && s[i + 1] == '"')) {
      size_t j = i + (c == '"' ? 1 : 2);
      while (j < s.size() && s[j] != '"' && s[j] != kFilledGuard) {
        if (s[j] == '\\' && j + 1 < s.size() && std::string_view("$`\"\\\n").contains(s[j + 1])) {
          literal(s[j + 1], true);
          j += 2;
        } else if (const std::optional<size_t> end = expansion_at(j)) {
          unknown(j, *end);
          j = *end;
        } else {
          literal(s[j++], true);
        }
      }
      if (j < s.size() && s[j] == kFilledGuard) {
        i = j;
        continue;
      }
      i = j + 1;
    } else if (const std::optional<size_t> end = expansion_at(i)) {
      unknown(i, *end);
      i = *end;
    } else {
      literal(c, false);
      ++i;
    }
  }
  return units;
}

// The text with each backslash written twice.
std::string escaped_backslashes(std::string_view text) {
  std::string out;
  for (char c : text) out.append(c == '\\' ? 2 : 1, c);
  return out;
}

// The text of units [from, to), quotes removed.
std::string units_text(const std::vector<Unit>& units, size_t from, size_t to) {
  std::string text;
  for (size_t r = from; r < to; ++r)
    text += units[r].unknown ? units[r].text : std::string(1, units[r].c);
  return text;
}

// The pieces of a written word whose braces are already made.
WordPieces pieces_of_units(const std::vector<Unit>& units) {
  // The units spelled as a pattern: a quoted character after a backslash,
  // an unknown one as a NUL (which no bracket closes over unread).
  std::string spelled;
  std::vector<size_t> at;
  spelled.reserve(2 * units.size());
  at.reserve(units.size() + 1);
  for (const Unit& u : units) {
    at.push_back(spelled.size());
    if (u.unknown)
      spelled += '\0';
    else if (u.quoted || u.c == '\\')
      spelled.append(1, '\\').append(1, u.c);
    else
      spelled += u.c;
  }
  at.push_back(spelled.size());
  Pieces pieces;
  // Plain characters are gathered and added as one piece.
  std::string literal;
  const auto add = [&](PieceKind kind, std::string_view text) {
    if (!literal.empty()) pieces.add(PieceKind::kLiteral, std::exchange(literal, {}));
    pieces.add(kind, text);
  };
  for (size_t k = 0; k < units.size();) {
    const Unit& u = units[k];
    if (u.unknown) {
      add(PieceKind::kUnknown, u.text);
    } else if (u.quoted) {
      literal += u.c;
    } else if (u.c == '*' || u.c == '?') {
      add(PieceKind::kPattern, std::string_view(&u.c, 1));
    } else if (u.c == '[') {
      const std::string_view near = std::string_view(spelled).substr(at[k], kLongestBracket);
      const std::optional<size_t> end = bracket_end(near, 0, true);
      if (!end && near.size() < spelled.size() - at[k]) {
        // Too far to look: whatever follows may be a bracket's members.
        add(PieceKind::kUnknown, units_text(units, k, units.size()));
        break;
      }
      if (end) {
        size_t last = k;
        while (at[last + 1] < at[k] + *end) ++last;
        const std::string_view bracket = near.substr(0, *end);
        if (bracket.contains('\0')) {
          add(PieceKind::kUnknown, units_text(units, k, last + 1));
        } else {
          add(PieceKind::kPattern, bracket);
        }
        k = last + 1;
        continue;
      }
      literal += '[';
    } else {
      literal += u.c;
    }
    ++k;
  }
  if (!literal.empty()) pieces.add(PieceKind::kLiteral, literal);
  return pieces.take();
}

}  // namespace

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<size_t> expansion_end(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return std::nullopt;
  const char n = text[at + 1];
  if (n == '{' || n == '(') {
    const char close = n == '{' ? '}' : ')';
    int level = 0;
    for (size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == n) ++level;
      if (text[i] == close && --level == 0) return i + 1;
    }
    return text.size();
  }
  if (is_name_char(n) && !(n >= '0' && n <= '9')) {
    size_t i = at + 1;
    while (i < text.size() && is_name_char(text[i])) ++i;
    return i;
  }
  if ((n >= '0' && n <= '9') || std::string_view("@*#?$!-").contains(n)) return at + 2;
  return std::nullopt;
}

std::optional<size_t> bracket_end(std::string_view text, size_t at, bool escapes) {
  size_t j = at + 1;
  if (j < text.size() && (text[j] == '!' || text[j] == '^')) ++j;
  bool first = true;
  while (j < text.size()) {
    if (text[j] == ']' && !first) return j + 1;
    first = false;
    if (text[j] == '[' && j + 1 < text.size() && std::string_view(":=.").contains(text[j + 1])) {
      const size_t end = text.find(std::string{text[j + 1], ']'}, j + 2);
      if (end != std::string_view::npos) {
        j = end + 2;
        continue;
      }
    }
    j += escapes && text[j] == '\\' && j + 1 < text.size() ? 2 : 1;
  }
  return std::nullopt;
}

std::optional<std::vector<WordPieces>> written_word_pieces(std::string_view written,
                                                           const FilledAt& filled) {
  // Most words are plain text: nothing in them is read.
  constexpr std::string_view kRead = "\\'\"$`*?[{~\x01\x02\x03\x04\x05\x06";
  if (written.find_first_of(kRead) == std::string_view::npos)
    return written.empty() ? std::vector<WordPieces>{{}}
                           : std::vector<WordPieces>{{{PieceKind::kLiteral, std::string(written)}}};
  if (written.find_first_of(kAnyGuard) != std::string_view::npos)
    return std::vector<WordPieces>{{{PieceKind::kUnknown, std::string(written)}}};
  // Quoted characters that brace expansion reads stand guarded while it
  // works: only the shell's own braces make words.
  std::string guarded(written);
  // The offsets asked about only grow: `filled`, sorted, is walked once.
  size_t next_filled = 0;
  auto is_filled_at = [&](size_t at) {
    while (next_filled < filled.size() && filled[next_filled] < at) ++next_filled;
    return next_filled < filled.size() && filled[next_filled] == at;
  };
  // Which of the brace characters c is, or nothing.
  const auto brace_char = [](char c) -> std::optional<size_t> {
    switch (c) {
      case '{':
        return 0;
      case '}':
        return 1;
      case ',':
        return 2;
      case '.':
        return 3;
      case '$':
        return 4;
      default:
        return std::nullopt;
    }
  };
  char quote = 0;
  for (size_t i = 0; i < guarded.size(); ++i) {
    const char c = guarded[i];
    if (c == '$' && is_filled_at(i)) {
      guarded[i] = kFilledGuard;
    } else if (quote != '\'' && c == '\\' && i + 1 < guarded.size()) {
      const std::optional<size_t> guard = brace_char(guarded[i + 1]);
      if (guard && !is_filled_at(i + 1)) guarded[i + 1] = kGuards[*guard];
      ++i;
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
    } else if (const std::optional<size_t> guard = quote != 0 ? brace_char(c) : std::nullopt) {
      guarded[i] = kGuards[*guard];
    }
  }
  const std::optional<std::vector<std::string>> words = brace_alternatives(guarded);
  if (!words) return std::nullopt;
  std::vector<WordPieces> out;
  for (std::string word : *words) {
    // The guards are "\x01" to "\x05", in the order of the characters.
    for (char& c : word)
      if (c >= kGuards.front() && c <= kGuards.back()) c = kBraceChars[c - kGuards.front()];
    out.push_back(pieces_of_units(read_units(word)));
  }
  return out;
}

WordPieces read_word_pieces(std::string_view word, bool literal_dollars) {
  Pieces pieces;
  for (size_t i = 0; i < word.size();) {
    const char c = word[i];
    if (c == '$' && !literal_dollars && i + 1 < word.size()) {
      size_t end = i + 2;
      if (word.substr(i).starts_with(kSubstitution))
        end = i + kSubstitution.size();
      else if (const std::optional<size_t> e = expansion_end(word, i))
        end = *e;
      pieces.add(PieceKind::kUnknown, word.substr(i, end - i));
      i = end;
    } else if (c == '*' || c == '?') {
      pieces.add(PieceKind::kPattern, word.substr(i, 1));
      ++i;
    } else if (c == '[' && word.size() - i > kLongestBracket &&
               !bracket_end(word.substr(i, kLongestBracket), 0, false)) {
      // Too far to look: the rest may be a bracket's members.
      pieces.add(PieceKind::kPattern, escaped_backslashes(word.substr(i)));
      break;
    } else if (const std::optional<size_t> end =
                   c == '[' ? bracket_end(word, i, false) : std::nullopt) {
      // Its backslashes are members: spelled escaped.
      pieces.add(PieceKind::kPattern, escaped_backslashes(word.substr(i, *end - i)));
      i = *end;
    } else {
      pieces.add(PieceKind::kLiteral, word.substr(i, 1));
      ++i;
    }
  }
  return pieces.take();
}

bool has_piece(const WordPieces& pieces, PieceKind kind) {
  return std::ranges::any_of(pieces, [&](const WordPiece& p) { return p.kind == kind; });
}

WordForms recorded_or_read(const std::vector<std::string>& words,
                           const std::vector<WordForms>& recorded, size_t k) {
  if (k < recorded.size() && !recorded[k].empty()) return recorded[k];
  if (k >= words.size()) return {};
  return {read_word_pieces(words[k])};
}

namespace {

// Where the parameter's name ends in "${NAME…}": a variable's name, or "@"
// and "*", the positional parameters, which may all be unset.
size_t name_end(std::string_view expansion) {
  if (expansion.size() > 2 && (expansion[2] == '@' || expansion[2] == '*')) return 3;
  size_t op = 2;
  while (op < expansion.size() && is_name_char(expansion[op])) ++op;
  return op;
}

// A number an offset or a length of "${X:offset:length}" settles to: the
// text read as arithmetic, an empty one as 0; nothing when it holds a name
// or an expansion.
std::optional<long long> settled_number(std::string_view text) {
  if (text.find_first_not_of(" \t") == std::string_view::npos) return 0;
  return arithmetic_value(text);
}

// A replacement in $PWD (`body` "/PATTERN/WITH", "//…", "/#…", "/%…") may
// leave only slashes, the root: where what it puts in is slashes or
// nothing ("${PWD//[!\/]/}", "${PWD/#\/*/\/}") or text that is not settled
// ("$X", "&" the match), unless what it takes out is slashes alone. A
// backslash makes the next character itself; a slash inside a bracket may
// end the pattern or not ("[!/]"): each reading is taken.
bool pwd_replacement_may_be_root(std::string_view body) {
  body.remove_prefix(1);
  if (!body.empty() && std::string_view("/#%").contains(body[0])) body.remove_prefix(1);
  const auto may_be_root = [&](bool brackets) {
    // Past a bracket that does not close, none after it does.
    std::string pattern;
    std::string with;
    bool in_with = false;
    bool pattern_literal = true;
    for (size_t i = 0; i < body.size(); ++i) {
      std::string& to = in_with ? with : pattern;
      if (body[i] == '\\' && i + 1 < body.size()) {
        to += body[++i];
        continue;
      }
      if (body[i] == '/' && !in_with) {
        in_with = true;
        continue;
      }
      if (in_with && std::string_view("$`&'\"").contains(body[i])) return true;
      if (!in_with && std::string_view("*?[$`'\"").contains(body[i])) pattern_literal = false;
      const std::optional<size_t> end =
          brackets && !in_with && body[i] == '[' ? bracket_end(body, i, true) : std::nullopt;
      if (body[i] == '[' && !end) brackets = false;
      to += body.substr(i, end.value_or(i + 1) - i);
      i = end.value_or(i + 1) - 1;
    }
    if (with.find_first_not_of('/') != std::string::npos) return false;
    return !pattern_literal || pattern.find_first_not_of('/') != std::string::npos;
  };
  return may_be_root(false) || may_be_root(true);
}

// $PWD always begins with the root and any character of it may be a slash:
// a substring of it may be the root ("${PWD:0:1}", "${PWD:N:1}", "${PWD:
// -1}") unless it is the whole ("${PWD:0}"), a tail past its first
// character ("${PWD:3}") or empty ("${PWD:N:0}"); an end cut by a pattern
// other than a slash may leave the root ("${PWD%%[!/]*}", "${PWD%/*}"), and
// so may a replacement (above). An offset or a length that does not settle
// may be any. `body` is the text after the name.
bool pwd_cut_may_be_root(std::string_view body) {
  if (body.starts_with('%')) return body != "%/" && body != "%%/";
  if (body.starts_with('/')) return pwd_replacement_may_be_root(body);
  if (!body.starts_with(':') || body.size() < 2 || std::string_view("-=+?").contains(body[1]))
    return false;
  // The colon that ends the offset, outside the brackets of an expansion in
  // it ("${PWD:${#X}:1}").
  size_t colon = std::string_view::npos;
  int level = 0;
  for (size_t i = 1; i < body.size() && colon == std::string_view::npos; ++i) {
    if (body[i] == '{' || body[i] == '(') ++level;
    if (body[i] == '}' || body[i] == ')') --level;
    if (body[i] == ':' && level == 0) colon = i;
  }
  const std::optional<long long> offset = settled_number(body.substr(1, colon - 1));
  if (colon == std::string_view::npos) return !offset || *offset < 0;
  const std::optional<long long> length = settled_number(body.substr(colon + 1));
  return !length || *length != 0;
}

}  // namespace

bool may_be_any_text(const WordPiece& piece) {
  return piece.kind == PieceKind::kUnknown && !piece.text.starts_with('~') &&
         piece.text != "$HOME" && piece.text != "${HOME}";
}

bool never_empty(std::string_view expansion) {
  if (!expansion.starts_with("${") || expansion_end(expansion, 0) != expansion.size()) return false;
  const size_t op = name_end(expansion);
  if (op == 2 || op + 1 >= expansion.size() || expansion[op] != ':') return false;
  // An empty value stops the shell with an error.
  if (expansion[op + 1] == '?') return true;
  if (expansion[op + 1] != '-' && expansion[op + 1] != '=') return false;
  // Every word an empty value gives holds a character of its own, not only
  // quotes or parameters (expansion_forms leaves out an empty one).
  const std::vector<std::string> forms = expansion_forms(std::string(expansion));
  return forms.size() > 1 && std::all_of(forms.begin() + 1, forms.end(), [](const std::string& f) {
           return std::ranges::any_of(read_word_pieces(f), [](const WordPiece& p) {
             return p.kind == PieceKind::kPattern ||
                    (p.kind == PieceKind::kLiteral &&
                     p.text.find_first_not_of("'\"") != std::string::npos);
           });
         });
}

WordPieces emptied_pieces(std::string_view text) {
  Pieces out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '$') {
      ++i;
      continue;
    }
    const size_t end = text.substr(i).starts_with(kSubstitution)
                           ? i + kSubstitution.size()
                           : expansion_end(text, i).value_or(i + 1);
    const std::string_view piece = text.substr(i, end - i);
    i = end;
    if (piece == "$HOME" || piece == "${HOME}") {
      out.add(PieceKind::kUnknown, piece);
    } else if (never_empty(piece)) {
      // Unset, it gives its word ("${X:-build}" is "build"); "${X:?}" stays.
      const std::vector<std::string> forms = expansion_forms(std::string(piece));
      if (forms.size() < 2) {
        out.add(PieceKind::kUnknown, piece);
        continue;
      }
      for (const WordPiece& p : read_word_pieces(forms[1])) out.add(p.kind, p.text);
    }
  }
  return out.take();
}

std::string emptied_text(std::string_view text) {
  std::string out;
  for (const WordPiece& p : emptied_pieces(text)) out += p.text;
  return out;
}

WordForms with_emptied(WordForms forms, const std::function<bool(std::string_view)>& kept_set) {
  const size_t given = forms.size();
  auto empties = [&](const WordPiece& p) {
    return may_be_any_text(p) && !(kept_set && kept_set(p.text));
  };
  for (size_t f = 0; f < given; ++f) {
    if (!std::ranges::any_of(forms[f], empties)) continue;
    Pieces kept;
    for (const WordPiece& p : forms[f]) {
      if (!empties(p))
        kept.add(p.kind, p.text);
      else
        for (const WordPiece& left : emptied_pieces(p.text)) kept.add(left.kind, left.text);
    }
    WordPieces emptied = kept.take();
    if (std::ranges::find(forms, emptied) == forms.end()) forms.push_back(std::move(emptied));
  }
  return forms;
}

std::vector<std::string> settled_spellings(const WordForms& forms) {
  std::vector<std::string> out;
  for (const WordPieces& form : forms) {
    if (std::ranges::any_of(form, may_be_any_text)) continue;
    std::string text;
    for (const WordPiece& p : form) text += p.text;
    if (std::ranges::find(out, text) == out.end()) out.push_back(std::move(text));
  }
  return out;
}

std::string glob_spelling(const WordPieces& pieces) {
  std::string out;
  for (const WordPiece& p : pieces) {
    if (p.kind == PieceKind::kPattern) {
      out += p.text;
      continue;
    }
    for (char c : p.text) {
      if (std::string_view("*?[]\\").contains(c)) out += '\\';
      out += c;
    }
  }
  return out;
}

std::vector<std::string> expansion_forms(const std::string& word, int depth) {
  std::vector<std::string> out{word};
  if (!word.starts_with("${")) return out;
  const size_t op = name_end(word);
  if (op == 2 || op >= word.size() || word[op] == '}') return out;
  int level = 0;
  size_t close = std::string::npos;
  for (size_t i = 1; i < word.size() && close == std::string::npos; ++i) {
    if (word[i] == '{') ++level;
    if (word[i] == '}' && --level == 0) close = i;
  }
  if (close == std::string::npos) return out;
  // Past the levels read, the form may stand for anything: the widest reach.
  if (depth >= 4) return {word, "/"};
  const bool home = utf8::ascii_lower(std::string_view(word).substr(2, op - 2)) == "home";
  const std::string rest = word.substr(close + 1);
  std::string_view body = std::string_view(word).substr(op, close - op);
  const bool colon = body.starts_with(':') && body.size() > 1 &&
                     std::string_view("-=+?").find(body[1]) != std::string_view::npos;
  if (colon) body.remove_prefix(1);
  std::vector<std::string> forms;
  switch (body[0]) {
    case '-':
    case '=':
      forms.push_back(std::string(body.substr(1)) + rest);
      if (home) forms.push_back("~" + rest);
      break;
    case '+':
      forms.push_back(std::string(body.substr(1)) + rest);
      forms.push_back(rest);
      break;
    case '#':
    case '%':
    case '/':
    case ':':
      if (home) {
        forms.push_back("~" + rest);
        forms.push_back(rest);
        // What is left of the home with its end cut off (more than a
        // slash) or replaced may be the folder above it, which holds every
        // home, or another user's.
        const bool slash = body == "%/" || body == "%%/";
        if ((body[0] == '%' && !slash) || body[0] == ':') forms.push_back("/home" + rest);
        if (body[0] == '/') forms.push_back("/home/x" + rest);
      }
      break;
    default:
      if (home) forms.push_back("~" + rest);
  }
  if (word.substr(2, op - 2) == "PWD" && pwd_cut_may_be_root(body)) out.push_back("/" + rest);
  // An empty form names no folder: "${DIR:-}" with DIR unset deletes nothing.
  for (const std::string& form : forms)
    if (!form.empty())
      for (std::string& more : expansion_forms(form, depth + 1)) out.push_back(std::move(more));
  return out;
}

WordForms with_expansion_forms(WordForms forms) {
  const size_t given = forms.size();
  for (size_t f = 0; f < given; ++f) {
    if (forms[f].empty() || forms[f][0].kind != PieceKind::kUnknown) continue;
    const std::string lead = forms[f][0].text;
    const std::optional<size_t> end = expansion_end(lead, 0);
    if (!lead.starts_with("${") || !end) continue;
    const std::vector<std::string> stands = expansion_forms(lead.substr(0, *end));
    for (size_t s = 1; s < stands.size(); ++s) {
      Pieces made;
      for (const WordPiece& p : read_word_pieces(stands[s])) made.add(p.kind, p.text);
      if (*end < lead.size()) made.add(PieceKind::kUnknown, std::string_view(lead).substr(*end));
      for (size_t k = 1; k < forms[f].size(); ++k) made.add(forms[f][k].kind, forms[f][k].text);
      WordPieces form = made.take();
      if (std::ranges::find(forms, form) == forms.end()) forms.push_back(std::move(form));
    }
  }
  return forms;
}

std::string folder_above(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if ((path.starts_with('~') && !path.contains('/')) || path == "$HOME" || path == "${HOME}")
    return "/";
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view parent = path.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return parent.empty() ? "/" : std::string(parent);
}

std::optional<std::vector<std::string>> word_forms(const std::string& word) {
  std::vector<std::string> out;
  for (const std::string& form : expansion_forms(word)) {
    std::optional<std::vector<std::string>> spelled = brace_alternatives(form);
    if (!spelled) return std::nullopt;
    for (std::string& w : *spelled) out.push_back(std::move(w));
  }
  return out;
}

}  // namespace remote::danger
