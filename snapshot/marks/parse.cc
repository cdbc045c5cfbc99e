// The record reader. The JSON parser judges the syntax of the whole text
// first; a walk over the text then reads the node member by member, so that
// each refusal can say where reading stood, and a syntax error only wins when
// it stands before the first problem of the record itself.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "base/json/json.h"
#include "base/json/record.h"
#include "snapshot/marks/records.h"

namespace snapshot::marks {
namespace {

namespace json = remote::json;

constexpr size_t kNowhere = std::numeric_limits<size_t>::max();

// The byte offset that a parser message's " at line L column C" names
// (columns count bytes from 1); 0 when the message names none.
size_t offset_named(std::string_view text, std::string_view message) {
  const size_t at = message.rfind(" at line ");
  if (at == std::string_view::npos) return 0;
  std::string_view rest = message.substr(at + 9);
  size_t line = 0;
  size_t column = 0;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), line);
  rest.remove_prefix(static_cast<size_t>(p - rest.data()));
  if (ec != std::errc() || !rest.starts_with(" column ")) return 0;
  rest.remove_prefix(8);
  if (std::from_chars(rest.data(), rest.data() + rest.size(), column).ec != std::errc()) return 0;
  size_t offset = 0;
  for (size_t l = 1; l < line && offset < text.size(); ++l) {
    const size_t lf = text.find('\n', offset);
    offset = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  return std::min(text.size(), offset + (column > 0 ? column - 1 : 0));
}

class Cursor {
 public:
  // `syntax` is the parser's error for the text, standing at `limit`; a text
  // the parser accepted has no limit.
  Cursor(std::string_view text, size_t limit, Error syntax)
      : s_(text), limit_(limit), syntax_(std::move(syntax)) {}

  // The error with the place where reading stands.
  Error here(const Error& e) const {
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < at_; ++i) {
      if (s_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return Error(e.render() + " at line " + std::to_string(line) + " column " +
                 std::to_string(at_ - line_start + 1));
  }

  // What the text holds where a structural character was due: the parser's
  // error when the text is broken there.
  Error unexpected(std::string_view what) const {
    return limit_ == kNowhere ? here(Error(std::string(what))) : syntax_;
  }

  // The next byte after white space, not consumed.
  Result<char> peek() {
    skip_space();
    if (at_ >= limit_) return fail(syntax_);
    if (at_ >= s_.size()) return fail(here(Error("EOF while parsing a value")));
    return s_[at_];
  }

  Result<void> expect(char c) {
    if (ORVO_TRY(peek()) != c) return fail(unexpected(std::string("expected `") + c + "`"));
    ++at_;
    return {};
  }

  // The next whole value.
  Result<json::Value> value(bool note_repeats = false) {
    const std::string_view token = ORVO_TRY(next_token());
    auto v = json::parse(token, {.note_repeats = note_repeats});
    if (!v) return fail(unexpected("expected value"));
    return std::move(*v);
  }

  // Calls on_member(name) for each member of the object that starts here,
  // with reading standing after the member's colon; on_member reads the value.
  template <class F>
  Result<void> each_member(F on_member) {
    ORVO_TRY(expect('{'));
    if (ORVO_TRY(peek()) == '}') {
      ++at_;
      return {};
    }
    while (true) {
      if (ORVO_TRY(peek()) != '"') return fail(unexpected("key must be a string"));
      const json::Value name = ORVO_TRY(value());
      ORVO_TRY(expect(':'));
      ORVO_TRY(on_member(name.as_string()));
      const char next = ORVO_TRY(peek());
      if (next != ',' && next != '}') return fail(unexpected("expected `,` or `}`"));
      ++at_;
      if (next == '}') return {};
    }
  }

  // Consumes the byte peek() gave.
  void advance() { ++at_; }

  // The end of the text after the record.
  Result<void> finish() {
    skip_space();
    if (limit_ != kNowhere) return fail(syntax_);
    if (at_ < s_.size()) return fail(here(Error("trailing characters")));
    return {};
  }

 private:
  void skip_space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) {
      ++at_;
    }
  }

  // The end of the string whose opening quote stands at i, or kNowhere.
  size_t string_end(size_t i) const {
    for (++i; i < s_.size(); ++i) {
      if (s_[i] == '\\') {
        ++i;
      } else if (s_[i] == '"') {
        return i + 1;
      }
    }
    return kNowhere;
  }

  // The bytes of the next value, found without decoding it; a value that
  // reaches the parser's error is refused with that error.
  Result<std::string_view> next_token() {
    ORVO_TRY(peek());
    const size_t start = at_;
    size_t end = kNowhere;
    const char c = s_[start];
    if (c == '"') {
      end = string_end(start);
    } else if (c == '{' || c == '[') {
      int depth = 0;
      for (size_t i = start; i < s_.size(); ++i) {
        const char b = s_[i];
        if (b == '"') {
          i = string_end(i);
          if (i == kNowhere) break;
          --i;
        } else if (b == '{' || b == '[') {
          ++depth;
        } else if ((b == '}' || b == ']') && --depth == 0) {
          end = i + 1;
          break;
        }
      }
    } else {
      end = start;
      while (end < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[end])) ||
                                 s_[end] == '-' || s_[end] == '+' || s_[end] == '.')) {
        ++end;
      }
    }
    if (end == kNowhere || (limit_ != kNowhere && end > limit_)) {
      return fail(unexpected("EOF while parsing a value"));
    }
    at_ = end;
    return s_.substr(start, end - start);
  }

  std::string_view s_;
  size_t at_ = 0;
  size_t limit_;
  Error syntax_;
};

// Entries are read from their parsed value through member tables: the
// kind's members may come in any order, "k" among them.
struct WhyWord {
  using type = Why;
  static Result<Why> read(const json::Value& v, json::Source) {
    return static_cast<Why>(ORVO_TRY(json::read_unit_variant(v, kWhyWords)));
  }
};

constexpr json::Field kFileFields[] = {
    json::field<&Entry::hash, json::Text>("h"), json::field<&Entry::size, json::U64>("s"),
    json::field<&Entry::mtime, json::U64>("t"), json::field<&Entry::c, json::U64>("c"),
    json::field<&Entry::mode, json::U32>("m"),
};
constexpr json::Field kLinkFields[] = {json::field<&Entry::target, json::Text>("to")};
constexpr json::Field kSkipFields[] = {
    json::field<&Entry::why, WhyWord>("w"),
    json::field<&Entry::size, json::U64>("s"),
    json::field<&Entry::mtime, json::U64>("t"),
};
constexpr json::Field kOpaqueFields[] = {json::field<&Entry::why, WhyWord>("w")};
constexpr json::RecordShape kKindShapes[] = {
    {"struct variant Entry::file", kFileFields},
    {"struct variant Entry::link", kLinkFields},
    {"unit variant Entry::dir", {}},
    {"struct variant Entry::skip", kSkipFields},
    {"struct variant Entry::opaque", kOpaqueFields},
};
constexpr json::TaggedShape kEntryShape{
    .tag = "k",
    .display = "internally tagged enum Entry",
    .names = kKindWords,
    .variants = kKindShapes,
    .index_tags = false,
};

Result<Entry> entry_from(const json::Value& v) {
  if (const json::Object* o = v.if_object(); o && o->repeated("k")) {
    return fail(json::duplicate_field("k"));
  }
  Entry entry;
  const auto make = +[](size_t index, void* out) -> void* {
    static_cast<Entry*>(out)->kind = static_cast<EntryKind>(index);
    return out;
  };
  ORVO_TRY(json::read_tagged_into(v, kEntryShape, make, &entry));
  return entry;
}

Result<std::string> text_from(const json::Value& v, const Cursor& c) {
  if (const std::string* s = v.if_string()) return *s;
  return fail(c.here(json::invalid_type(v, "a string")));
}

// Reads a map whose values `read_one` gives; of a name given twice the later
// value stays.
template <class T, class F>
Result<void> read_map(Cursor& c, std::map<std::string, T>& out, F read_one) {
  if (ORVO_TRY(c.peek()) != '{') {
    const json::Value v = ORVO_TRY(c.value());
    return fail(c.here(json::invalid_type(v, "a map")));
  }
  return c.each_member([&](const std::string& name) -> Result<void> {
    out.insert_or_assign(name, ORVO_TRY(read_one()));
    return {};
  });
}

constexpr std::string_view kNodeFields[] = {"git", "worktree", "e", "d"};

Result<void> read_node_field(Cursor& c, Node& node, size_t field) {
  switch (field) {
    case 0: {
      const json::Value v = ORVO_TRY(c.value());
      if (v.is_null()) {
        node.git.reset();
      } else {
        node.git = ORVO_TRY(text_from(v, c));
      }
      return {};
    }
    case 1:
      node.worktree = ORVO_TRY(text_from(ORVO_TRY(c.value()), c));
      return {};
    case 2:
      return read_map(c, node.entries, [&]() -> Result<Entry> {
        const json::Value v = ORVO_TRY(c.value(/*note_repeats=*/true));
        auto entry = entry_from(v);
        if (!entry) return fail(c.here(entry.error()));
        return std::move(*entry);
      });
    default:
      return read_map(c, node.dirs,
                      [&]() -> Result<std::string> { return text_from(ORVO_TRY(c.value()), c); });
  }
}

Result<Node> read_node(Cursor& c) {
  Node node;
  const char first = ORVO_TRY(c.peek());
  if (first == '{') {
    bool seen[std::size(kNodeFields)] = {};
    ORVO_TRY(c.each_member([&](const std::string& name) -> Result<void> {
      const auto* known = std::ranges::find(kNodeFields, name);
      if (known == std::end(kNodeFields)) {
        ORVO_TRY(c.value());  // skipped, but it must still be well-formed
        return {};
      }
      const auto field = static_cast<size_t>(known - std::begin(kNodeFields));
      if (seen[field]) return fail(c.here(json::duplicate_field(name)));
      seen[field] = true;
      return read_node_field(c, node, field);
    }));
    return node;
  }
  if (first == '[') {
    // The fields in written order; missing trailing ones keep their defaults.
    c.advance();
    if (ORVO_TRY(c.peek()) == ']') {
      c.advance();
      return node;
    }
    for (size_t field = 0;; ++field) {
      ORVO_TRY(read_node_field(c, node, field));
      const char next = ORVO_TRY(c.peek());
      if (next == ']') {
        c.advance();
        return node;
      }
      if (next != ',') return fail(c.unexpected("expected `,` or `]`"));
      if (field + 1 == std::size(kNodeFields)) return fail(c.here(Error("trailing characters")));
      c.advance();
    }
  }
  const json::Value v = ORVO_TRY(c.value());
  return fail(c.here(json::invalid_type(v, "struct Node")));
}

}  // namespace

Result<Node> parse_node(std::string_view bytes) {
  auto whole = json::parse(bytes);
  Cursor c = whole ? Cursor(bytes, kNowhere, Error())
                   : Cursor(bytes, offset_named(bytes, whole.error().render()), whole.error());
  Node node = ORVO_TRY(read_node(c));
  ORVO_TRY(c.finish());
  return node;
}

}  // namespace snapshot::marks
