#include "remote/shell/statements.h"

#include <algorithm>

#include "base/utf8.h"

namespace remote {

std::vector<Statement> split_statements(std::string_view text) {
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
  auto end_statement = [&] {
    end_stage();
    if (!current.empty()) statements.push_back(std::move(current));
    current.clear();
  };
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\\') {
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
    } else if (c == U'\n' || c == U';') {
      end_statement();
    } else if ((c == U'&' && next == U'&') || (c == U'|' && next == U'|')) {
      end_statement();
      ++i;
    } else if (c == U'&') {
      if (before == U'<' || before == U'>' || next == U'>') {
        utf8::append(piece, c);
      } else {
        end_statement();
      }
    } else if (c == U'|') {
      end_stage();
      if (next == U'&') ++i;
    } else {
      utf8::append(piece, c);
    }
  }
  end_statement();
  return statements;
}

}  // namespace remote
