#include "remote/shell/statements.h"

#include <algorithm>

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

std::optional<size_t> in_follows(const std::vector<char32_t>& chars, size_t i) {
  const size_t n = chars.size();
  while (i < n && (utf8::is_white_space(chars[i]) || chars[i] == U'#')) {
    if (chars[i] == U'#')
      while (i < n && chars[i] != U'\n') ++i;
    else
      ++i;
  }
  const bool in = i + 1 < n && chars[i] == U'i' && chars[i + 1] == U'n' &&
                  (i + 2 == n || utf8::is_white_space(chars[i + 2]) || chars[i + 2] == U';' ||
                   chars[i + 2] == U'&' || chars[i + 2] == U'|' || chars[i + 2] == U'(' ||
                   chars[i + 2] == U')');
  return in ? std::optional(i) : std::nullopt;
}

std::vector<Statement> split_statements(std::string_view text, std::vector<std::string>* ends) {
  danger::draw(text.size());
  const std::vector<char32_t> chars = utf8::decode_all(text);
  std::vector<Statement> statements;
  Statement current;
  std::string piece;
  char32_t quote = 0;
  int depth = 0;
  bool backquote = false;
  auto end_stage = [&] {
    if (std::ranges::any_of(utf8::decode_all(piece),
                            [](char32_t c) { return !utf8::is_white_space(c); })) {
      current.push_back(piece);
    }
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
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\\' && quote != U'\'') {
      utf8::append(piece, c);
      if (i + 1 < chars.size()) utf8::append(piece, chars[++i]);
      continue;
    }
    if (quote != 0) {
      utf8::append(piece, c);
      if (c == quote) quote = 0;
      continue;
    }
    // A comment runs to the line's end and holds no quotes.
    const char32_t before = i > 0 ? chars[i - 1] : U' ';
    if (c == U'#' && (utf8::is_white_space(before) || before == U'\n' || before == U';' ||
                      before == U'&' || before == U'|' || before == U'(' || before == U')')) {
      while (i + 1 < chars.size() && chars[i + 1] != U'\n') ++i;
      continue;
    }
    if (c == U'\'' || c == U'"') {
      quote = c;
    } else if (c == U'(') {
      ++depth;
    } else if (c == U')') {
      depth = std::max(0, depth - 1);
    } else if (c == U'`') {
      backquote = !backquote;
    }
    const char32_t next = i + 1 < chars.size() ? chars[i + 1] : 0;
    if (depth > 0 || backquote || c == U'\'' || c == U'"' || c == U'(' || c == U')' || c == U'`') {
      utf8::append(piece, c);
    } else if (const auto in = c == U'\n' && current.empty() && is_loop_head(piece)
                                   ? in_follows(chars, i + 1)
                                   : std::nullopt) {
      // Read on from the "in", past what lies between at once.
      utf8::append(piece, U' ');
      i = *in - 1;
    } else if (c == U'\n' || c == U';') {
      end_statement(c == U';' ? ";" : "\n");
    } else if ((c == U'&' && next == U'&') || (c == U'|' && next == U'|')) {
      end_statement(c == U'&' ? "&&" : "||");
      ++i;
    } else if (c == U'&') {
      if (before == U'<' || before == U'>' || next == U'>') {
        utf8::append(piece, c);
      } else {
        end_statement("&");
      }
    } else if (c == U'|') {
      end_stage();
      if (next == U'&') ++i;
    } else {
      utf8::append(piece, c);
    }
  }
  end_statement("");
  return statements;
}

}  // namespace remote
