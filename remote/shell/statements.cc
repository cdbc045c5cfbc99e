#include "remote/shell/statements.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "remote/shell/reading_budget.h"

namespace remote {

namespace {

// The text is "for NAME" or "select NAME".
bool is_loop_head(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    const size_t from = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
    if (i > from) words.push_back(text.substr(from, i - from));
  }
  return words.size() == 2 && (words[0] == "for" || words[0] == "select");
}

}  // namespace

namespace {

// From i, past white space and comments, where an "in" word begins, over n
// positions of a text whose character at a position `read(at)` gives with
// the position after it.
template <class Read>
std::optional<size_t> in_follows_over(size_t i, size_t n, Read read) {
  while (i < n) {
    const auto [c, after] = read(i);
    if (c == U'#') {
      while (i < n && read(i).first != U'\n') i = read(i).second;
      continue;
    }
    if (!utf8::is_white_space(c)) break;
    i = after;
  }
  if (i >= n || read(i).first != U'i') return std::nullopt;
  const size_t second = read(i).second;
  if (second >= n || read(second).first != U'n') return std::nullopt;
  const size_t third = read(second).second;
  if (third == n) return i;
  const char32_t c = read(third).first;
  const bool ends =
      utf8::is_white_space(c) || c == U';' || c == U'&' || c == U'|' || c == U'(' || c == U')';
  return ends ? std::optional(i) : std::nullopt;
}

}  // namespace

std::optional<size_t> in_follows(const std::vector<char32_t>& chars, size_t i) {
  return in_follows_over(i, chars.size(),
                         [&](size_t at) { return std::pair<char32_t, size_t>(chars[at], at + 1); });
}

// The text is read byte by byte: every character that separates is ASCII,
// and no byte of a longer UTF-8 sequence is. Text that is not valid UTF-8
// is read as its valid form, each bad byte the replacement character.
std::vector<Statement> split_statements(std::string_view given, std::vector<std::string>* ends) {
  danger::draw(given.size());
  std::string valid;
  if (!utf8::is_valid(given)) valid = utf8::make_valid(given);
  const std::string_view text = valid.empty() ? given : std::string_view(valid);
  std::vector<Statement> statements;
  Statement current;
  std::string piece;
  char quote = 0;
  int depth = 0;
  bool backquote = false;
  auto end_stage = [&] {
    if (!utf8::trim(piece).empty()) current.push_back(piece);
    piece.clear();
  };
  auto end_statement = [&](std::string_view by) {
    end_stage();
    if (!current.empty()) {
      statements.push_back(std::move(current));
      if (ends) ends->emplace_back(by);
    }
    current.clear();
  };
  // The character before byte i, as a blank or an operator tells it.
  const auto before_at = [&](size_t i) -> char32_t {
    if (i == 0) return U' ';
    const auto b = static_cast<unsigned char>(text[i - 1]);
    return b < 0x80 ? b : utf8::last(text.substr(0, i));
  };
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '\\' && quote != '\'') {
      piece += c;
      // The next character whole.
      if (i + 1 < n) {
        size_t after = i + 1;
        utf8::next(text, after);
        piece.append(text.substr(i + 1, after - i - 1));
        i = after - 1;
      }
      continue;
    }
    if (quote != 0) {
      piece += c;
      if (c == quote) quote = 0;
      continue;
    }
    // A comment runs to the line's end and holds no quotes.
    if (c == '#') {
      const char32_t before = before_at(i);
      if (utf8::is_white_space(before) || before == U'\n' || before == U';' || before == U'&' ||
          before == U'|' || before == U'(' || before == U')') {
        while (i + 1 < n && text[i + 1] != '\n') ++i;
        continue;
      }
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      depth = std::max(0, depth - 1);
    } else if (c == '`') {
      backquote = !backquote;
    }
    const char next = i + 1 < n ? text[i + 1] : 0;
    if (depth > 0 || backquote || c == '\'' || c == '"' || c == '(' || c == ')' || c == '`') {
      piece += c;
    } else if (const auto in = c == '\n' && current.empty() && is_loop_head(piece)
                                   ? in_follows_over(i + 1, n,
                                                     [&](size_t at) {
                                                       size_t after = at;
                                                       const char32_t c = utf8::next(text, after);
                                                       return std::pair(c, after);
                                                     })
                                   : std::nullopt) {
      // Read on from the "in", past what lies between at once.
      piece += ' ';
      i = *in - 1;
    } else if (c == '\n' || c == ';') {
      end_statement(c == ';' ? ";" : "\n");
    } else if ((c == '&' && next == '&') || (c == '|' && next == '|')) {
      end_statement(c == '&' ? "&&" : "||");
      ++i;
    } else if (c == '&') {
      const char32_t before = before_at(i);
      if (before == U'<' || before == U'>' || next == '>') {
        piece += c;
      } else {
        end_statement("&");
      }
    } else if (c == '|') {
      end_stage();
      if (next == '&') ++i;
    } else {
      piece += c;
    }
  }
  end_statement("");
  return statements;
}

std::shared_ptr<const SplitText> split_kept(std::string_view text) {
  auto& kept = danger::KeptByText<SplitText>::here();
  if (text.size() >= danger::kLongText)
    if (std::shared_ptr<const SplitText> found = kept.find(text)) {
      danger::draw(text.size());
      return found;
    }
  auto split = std::make_shared<SplitText>();
  split->statements = split_statements(text, &split->ends);
  if (text.size() >= danger::kLongText) kept.keep(text, split);
  return split;
}

}  // namespace remote
