/*
 * Tests what a line of Markdown is, splits table rows into cells, lays tables out as text and
 * tidies an answer that is still growing. Lines and pieces are views into the caller's text until
 * a result string is built. render_markdown_lines works in a fixed order: it leaves an open code
 * block alone, cuts an unfinished table off the end, joins the lines again and then closes markers
 * on the last one. split_table_row yields cells in the form render_table takes.
 */
#include "remote/texts/markdown.h"

#include <algorithm>

#include "base/utf8.h"
#include "remote/texts/text.h"

namespace orvo::text {
namespace {

std::string_view trim_start(std::string_view s) {
  const std::string_view t = utf8::trim(s);
  return s.substr(t.data() - s.data());
}

std::string_view trim_end(std::string_view s) {
  const std::string_view t = utf8::trim(s);
  return t.empty() ? s.substr(0, 0) : s.substr(0, t.data() - s.data() + t.size());
}

bool is_blank(std::string_view line) {
  return utf8::trim(line).empty();
}

// Keeps empty pieces: n separators give n + 1 views, and an empty text gives one empty view.
// Callers rely on the result never being empty, as lines.back() in render_markdown_lines does.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    const size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == s.npos ? s.npos : at - start));
    if (at == s.npos) return out;
    start = at + 1;
  }
}

bool is_fence_line(std::string_view line) {
  return trim_start(line).starts_with("```");
}

// Table-like, and the bar comes first: the lines a streamed table is made of.
bool starts_with_bar(std::string_view line) {
  return trim_start(line).starts_with('|');
}

// Non-overlapping "**" outside inline code in one line.
size_t count_strong_markers(std::string_view line) {
  size_t count = 0;
  const auto pieces = split(line, '`');
  // Even positions lie outside backticks. Stepping by two after a hit makes "***" count once and
  // "****" twice.
  for (size_t p = 0; p < pieces.size(); p += 2)
    for (size_t at = 0; (at = pieces[p].find("**", at)) != std::string_view::npos; at += 2) ++count;
  return count;
}

}  // namespace

std::vector<std::string> split_table_row(std::string_view line) {
  std::string_view row = utf8::trim(line);
  if (row.starts_with('|')) row.remove_prefix(1);
  // An escaped bar at the end belongs to the last cell, so it must stay for the loop below to
  // unescape.
  if (row.ends_with('|') && !row.ends_with("\\|")) row.remove_suffix(1);

  std::vector<std::string> cells;
  std::string cell;
  bool in_code = false;
  const auto end_cell = [&] {
    cells.push_back(render_links(utf8::trim(cell)));
    cell.clear();
    in_code = false;
  };
  for (size_t i = 0; i < row.size(); ++i) {
    const char ch = row[i];
    // Escapes come before the bar and backtick tests, so "\|" never ends a cell and "\`" never
    // toggles in_code. Only "\|" loses its backslash; other pairs are copied whole. A lone
    // backslash at the end falls through to the plain copy.
    if (ch == '\\' && i + 1 < row.size()) {
      if (row[i + 1] != '|') cell += ch;
      cell += row[++i];
    } else if (ch == '|' && !in_code) {
      end_cell();
    } else {
      if (ch == '`') in_code = !in_code;
      cell += ch;
    }
  }
  end_cell();
  return cells;
}

bool is_table_separator(std::string_view line) {
  std::string_view rest = utf8::trim(line);
  while (rest.starts_with('|')) rest.remove_prefix(1);
  while (rest.ends_with('|')) rest.remove_suffix(1);
  if (rest.find('-') == rest.npos) return false;
  for (std::string_view cell : split(rest, '|')) {
    cell = utf8::trim(cell);
    while (cell.starts_with(':')) cell.remove_prefix(1);
    while (cell.ends_with(':')) cell.remove_suffix(1);
    // A cell must be one unbroken run of dashes once its colons are gone: ":---:" passes, while "-
    // -" fails on its inner space and ":" fails as empty.
    if (cell.empty() || cell.find_first_not_of('-') != cell.npos) return false;
  }
  return true;
}

bool is_table_row(std::string_view line) {
  const std::string_view t = utf8::trim(line);
  return t.find('|') != t.npos && !t.starts_with("```");
}

bool is_rule_line(std::string_view line) {
  std::string rest;
  for (size_t i = 0; i < line.size();) {
    const size_t at = i;
    // Compares whole code points but copies their bytes, so "- - -" is reduced to "---" before the
    // length and sameness tests.
    if (!utf8::is_white_space(utf8::next(line, i))) rest += line.substr(at, i - at);
  }
  if (rest.size() < 3) return false;
  const char first = rest[0];
  if (first != '-' && first != '*' && first != '_') return false;
  return rest.find_first_not_of(first) == rest.npos;
}

std::optional<ListNumber> parse_list_number(std::string_view line) {
  size_t digits = 0;
  unsigned number = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
    // Stopping at the fourth digit keeps number at 999 or less, so the multiplication cannot
    // overflow.
    if (++digits > 3) return std::nullopt;
    number = number * 10 + static_cast<unsigned>(line[digits - 1] - '0');
  }
  if (digits == 0) return std::nullopt;
  const std::string_view after = line.substr(digits);
  if (!after.starts_with(". ") && !after.starts_with(") ")) return std::nullopt;
  return ListNumber{number, std::string(after.substr(2))};
}

std::string render_table(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows, size_t max_width) {
  size_t columns = header.size();
  for (const auto& row : rows) columns = std::max(columns, row.size());
  // Starting at 1 keeps a column of empty cells visible. Sizing by the longest row as well as the
  // header keeps every index in grow within bounds.
  std::vector<size_t> widths(columns, 1);
  const auto grow = [&](const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c)
      widths[c] = std::max(widths[c], display_width(cells[c]));
  };
  grow(header);
  for (const auto& row : rows) grow(row);
  for (size_t& w : widths) w = std::min(w, max_width);

  const auto joined = [](const std::vector<std::string>& parts) {
    std::string line;
    for (size_t c = 0; c < parts.size(); ++c) {
      if (c > 0) line += "  ";
      line += parts[c];
    }
    return line;
  };
  std::string out;
  const auto write_line = [&](const std::vector<std::string>& cells) {
    // trim_end returns a view into the temporary string made by joined. That string lives until
    // the end of this statement, so the append has to stay in the same expression.
    out.append(trim_end(joined(fit_cells_to_widths(cells, widths, 0, columns)))).append("\n");
  };
  if (!header.empty()) {
    write_line(header);
    out.append(joined(collect_rules(widths))).append("\n");
  }
  for (const auto& row : rows) write_line(row);
  return out;
}

std::string render_markdown_lines(std::string_view s) {
  std::vector<std::string_view> lines = split(s, '\n');
  // Inside an open code block everything is shown as it came.
  if (std::ranges::count_if(lines, is_fence_line) % 2 == 1) return std::string(s);

  // A table row still being written.
  if (!s.ends_with('\n') && starts_with_bar(lines.back())) lines.pop_back();

  const auto last = std::ranges::find_if_not(lines.rbegin(), lines.rend(), is_blank);
  if (last != lines.rend()) {
    // Turns the reverse iterator into a forward index: with 4 lines of which only the last is
    // blank, the distance is 1 and k is 2.
    const size_t k = lines.size() - 1 - (last - lines.rbegin());
    // The line before the header must not be a table row, or the pair would belong to a table
    // already under way. Resizing to k - 1 also drops the blank lines after the rule, which is why
    // "Result:" comes back without its line feed.
    if (k > 0 && is_table_separator(lines[k]) && is_table_row(lines[k - 1]) &&
        starts_with_bar(lines[k - 1]) && (k < 2 || !is_table_row(lines[k - 2]))) {
      // A header and its rule without a row yet.
      lines.resize(k - 1);
    } else if (is_table_row(lines[k]) && starts_with_bar(lines[k])) {
      // A first table line without its rule.
      if (k == 0)
        lines.clear();
      else if (!is_table_row(lines[k - 1]))
        lines.resize(k);
    }
  }

  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }

  // Close what the last line left open.
  const size_t nl = out.rfind('\n');
  // tail points into out, so it must not be read once out has been changed below.
  const std::string_view tail = std::string_view(out).substr(nl == out.npos ? 0 : nl + 1);
  // A closing fence has three backticks, an odd count, and would otherwise be given a fourth by
  // the next test.
  if (is_fence_line(tail)) return out;
  if (std::ranges::count(tail, '`') % 2 == 1) return out + '`';
  if (count_strong_markers(tail) % 2 == 1) {
    // The closing marker has to touch the text, so trailing white space goes first: "see **bold "
    // becomes "see **bold**". If only a bare "**" is left at the end, it opened nothing yet and is
    // removed instead.
    out.resize(trim_end(out).size());
    if (out.ends_with("**")) {
      out.resize(trim_end(std::string_view(out).substr(0, out.size() - 2)).size());
    } else {
      out += "**";
    }
  }
  return out;
}

}  // namespace orvo::text
