#include "remote/danger/glob_pattern.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/glob_walk.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {
namespace {

using Members = std::bitset<256>;

unsigned char byte(char c) {
  return static_cast<unsigned char>(c);
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void add_range(Members& set, unsigned char from, unsigned char to) {
  for (unsigned c = from; c <= to; ++c) set.set(c);
}

void add_high(Members& set) {
  add_range(set, 0x80, 0xFF);
}

// The members of a character class; false for an unknown name.
bool add_class(std::string_view name, Members& set) {
  struct Class {
    std::string_view name;
    bool (*holds)(unsigned char);
    bool wide;  // other letters of a UTF-8 locale belong to it too
  };
  static constexpr Class kClasses[] = {
      {"alpha", [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }, true},
      {"digit", [](unsigned char c) { return c >= '0' && c <= '9'; }, false},
      {"alnum",
       [](unsigned char c) {
         return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
       },
       true},
      {"upper", [](unsigned char c) { return c >= 'A' && c <= 'Z'; }, true},
      {"lower", [](unsigned char c) { return c >= 'a' && c <= 'z'; }, true},
      {"space", [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }, true},
      {"blank", [](unsigned char c) { return c == ' ' || c == '\t'; }, true},
      {"punct",
       [](unsigned char c) {
         return c > ' ' && c < 0x7F && !(c >= '0' && c <= '9') &&
                !((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
       },
       true},
      {"print", [](unsigned char c) { return c >= ' ' && c < 0x7F; }, true},
      {"graph", [](unsigned char c) { return c > ' ' && c < 0x7F; }, true},
      {"cntrl", [](unsigned char c) { return c < ' ' || c == 0x7F; }, false},
      {"xdigit",
       [](unsigned char c) {
         return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
       },
       false},
  };
  for (const Class& k : kClasses) {
    if (k.name != name) continue;
    for (unsigned c = 0; c < 0x80; ++c)
      if (k.holds(static_cast<unsigned char>(c))) set.set(c);
    if (k.wide) add_high(set);
    return true;
  }
  return false;
}

// What the brackets of one pattern have found out, so that a pattern of
// many brackets that never close is read in linear time.
struct BracketMemo {
  explicit BracketMemo(size_t size) : dead(size + 1, false) {}
  // Positions from which a bracket's members run to the pattern's end
  // without a closing "]": the walk from each is the same whatever bracket
  // it began in.
  std::vector<bool> dead;
  // The last search for the end of "[:", "[=" and "[." members: where it
  // looked from and what it found.
  struct Find {
    size_t from = std::string_view::npos, found = std::string_view::npos;
  } finds[3];
};

struct BracketReader {
  std::string_view p;
  size_t j;
  bool escapes = true;  // a backslash makes the next character a member
  BracketMemo* memo = nullptr;
  bool unsure = false;
  // The names of equivalence classes and collating symbols of several
  // characters read so far: their characters join the set only when the
  // bracket closes, so a long name that many unclosed brackets reach is not
  // copied into each of them.
  std::vector<std::string_view> spelled = {};

  // Where ":]", "=]" or ".]" next begins at or after `from`; a search that
  // found nothing from a place finds nothing further on either.
  size_t member_end(char kind, size_t from) {
    BracketMemo::Find& f = memo->finds[kind == ':' ? 0 : kind == '=' ? 1 : 2];
    const bool known = f.from != std::string_view::npos && from >= f.from &&
                       (f.found == std::string_view::npos || f.found >= from);
    if (!known) f = {from, p.find(std::string{kind, ']'}, from)};
    return f.found;
  }

  // One character of a member ("a", "\\]", "[.-.]"); nothing when the
  // member is a class or an equivalence class, which it adds itself.
  std::optional<char> member_char(Members& set) {
    const char c = p[j];
    if (c == '[' && j + 1 < p.size() && (p[j + 1] == ':' || p[j + 1] == '=' || p[j + 1] == '.')) {
      const char kind = p[j + 1];
      const size_t end = member_end(kind, j + 2);
      if (end != std::string_view::npos) {
        const std::string_view name = p.substr(j + 2, end - j - 2);
        j = end + 2;
        if (kind == ':') {
          if (!add_class(name, set)) unsure = true;
          return std::nullopt;
        }
        if (kind == '=') {
          spelled.push_back(name);
          add_high(set);
          if (name.size() != 1) unsure = true;
          return std::nullopt;
        }
        if (name.size() == 1) return name[0];
        spelled.push_back(name);
        unsure = true;
        return std::nullopt;
      }
    }
    if (escapes && c == '\\' && j + 1 < p.size()) {
      j += 2;
      return p[j - 1];
    }
    ++j;
    return c;
  }

  // The set of the bracket that opens at p[j]; nothing when it does not
  // close. Leaves j after its ']'.
  std::optional<Members> read() {
    Members set;
    ++j;
    bool negated = false;
    if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
      negated = true;
      ++j;
    }
    bool first = true;
    std::vector<size_t> walked;  // the positions past the first member
    while (j < p.size()) {
      if (!first) {
        if (memo->dead[j]) break;
        walked.push_back(j);
      }
      if (p[j] == ']' && !first) {
        ++j;
        for (const std::string_view name : spelled)
          for (const char n : name) set.set(byte(n));
        if (negated) set.flip();
        return set;
      }
      first = false;
      const std::optional<char> from = member_char(set);
      if (!from) continue;
      if (j + 1 < p.size() && p[j] == '-' && p[j + 1] != ']') {
        ++j;
        Members ignored;
        const std::optional<char> to = member_char(ignored);
        if (!to) {
          unsure = true;
          set |= ignored;
          set.set(byte(*from));
          continue;
        }
        if (byte(*from) <= byte(*to)) add_range(set, byte(*from), byte(*to));
        continue;
      }
      set.set(byte(*from));
    }
    for (const size_t at : walked) memo->dead[at] = true;
    return std::nullopt;
  }
};

}  // namespace

bool is_pattern(std::string_view word) {
  // Most words hold no pattern character: those are read without building pieces.
  return word.find_first_of("*?[") != std::string_view::npos &&
         has_piece(read_word_pieces(word, true), PieceKind::kPattern);
}

Glob read_glob(std::string_view pattern, bool escapes) {
  Glob glob;
  std::optional<BracketMemo> memo;
  for (size_t i = 0; i < pattern.size();) {
    GlobElement e;
    const char c = pattern[i];
    if (c == '*') {
      e.kind = GlobElement::Kind::kStar;
      ++i;
    } else if (c == '?') {
      e.kind = GlobElement::Kind::kAnyOne;
      ++i;
    } else if (escapes && c == '\\' && i + 1 < pattern.size()) {
      e.c = pattern[i + 1];
      e.escaped = true;
      i += 2;
    } else if (c == '[') {
      if (!memo) memo.emplace(pattern.size());
      BracketReader reader{pattern, i, escapes, &*memo};
      if (std::optional<Members> set = reader.read()) {
        e.kind = GlobElement::Kind::kSet;
        e.members = *set;
        i = reader.j;
      } else {
        glob.unsure = true;
        e.c = c;
        ++i;
      }
      glob.unsure = glob.unsure || reader.unsure;
    } else {
      e.c = c;
      ++i;
    }
    glob.elements.push_back(e);
  }
  return glob;
}

bool glob_matches(const Glob& glob, std::string_view text, bool fold) {
  const std::vector<GlobElement>& elements = glob.elements;
  return orvo::util::glob_walk(
      elements.size(), text.size(),
      [&](size_t e) { return elements[e].kind == GlobElement::Kind::kStar; },
      [&](size_t e, size_t i) {
        const GlobElement& el = elements[e];
        const char c = text[i];
        switch (el.kind) {
          case GlobElement::Kind::kAnyOne:
            return true;
          case GlobElement::Kind::kSet:
            return el.members[byte(c)] ||
                   (fold && (el.members[byte(lower(c))] || el.members[byte(upper(c))]));
          case GlobElement::Kind::kChar:
            return el.c == c || (fold && lower(el.c) == lower(c));
          case GlobElement::Kind::kStar:
            break;
        }
        return false;
      });
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  return glob_matches(read_glob(pattern), text);
}

bool may_be_dot_dot(std::string_view piece) {
  if (piece == "..") return true;
  return is_pattern(piece) && glob_matches(read_glob(piece, false), "..");
}

bool narrows(const GlobElement& element) {
  switch (element.kind) {
    case GlobElement::Kind::kChar:
      return element.c != '.' && element.c != '/';
    case GlobElement::Kind::kSet: {
      Members set = element.members;
      set.reset(byte('/'));
      return !set[byte('.')] && set.count() <= 10;
    }
    case GlobElement::Kind::kStar:
    case GlobElement::Kind::kAnyOne:
      break;
  }
  return false;
}

bool takes_most_names(std::string_view piece) {
  if (!is_pattern(piece)) return false;
  const Glob glob = read_glob(piece, false);
  const bool wild = std::ranges::any_of(
      glob.elements, [](const GlobElement& e) { return e.kind != GlobElement::Kind::kChar; });
  return wild && std::ranges::none_of(glob.elements, narrows);
}

}  // namespace remote::danger
