// Terminal text helpers shared by the line chat, the full-screen chat and the
// skill listing:
//   char_width, display_width: the program's own width rule (0, 1 or 2
//     columns per character) for what is printed line by line: the line
//     chat and its tables, the skill listing, the command-line help;
//   truncate_to_width: a text fitted to a column count, cut with "…" or
//     padded with spaces;
//   enable_color: whether coloured output may go to standard output;
//   expand_style_marks: the private-use style marks (kBold, kDim, kYellow,
//     kReset) turned into terminal escapes or removed, the rest cleaned for
//     display;
//   mark_bold, mark_dim, mark_yellow, mark_with: a text cleaned for display
//     between a style mark and kReset, the only way marks enter a text;
//   push_name_safe, push_query_safe, push_title_safe: a text reduced to what a
//     file name, a query value or a window title may carry, appended;
//   fit_cells_to_widths, collect_rules: the cells and the rule row of a table
//     laid out in columns.
// The Markdown helpers of the same namespace are in remote/texts/markdown.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::text {

// Style marks the chat's printers put into texts.
inline constexpr char32_t kBold = 0xF8F0;
inline constexpr char32_t kDim = 0xF8F1;
inline constexpr char32_t kYellow = 0xF8F2;
inline constexpr char32_t kReset = 0xF8F3;

// Columns of one character: 0 for controls, combining marks U+0300..U+036F and
// zero-width marks; 2 for Hangul, CJK, kana, full-width forms and common emoji.
// A short fixed list of ranges, not the Unicode width table (a character past
// U+20000 counts 1), so line output lays out the same whatever Unicode tables
// are installed. The full-screen chat does not use it: its cells must match
// what the terminal draws, so it measures with tui/term/width.h.
unsigned char_width(char32_t c);
// The sum of char_width over the text.
size_t display_width(std::string_view s);

// The text made exactly `width` columns wide where possible: a text that fits
// is padded with spaces; a wider one keeps what fits into width - 1 columns,
// then "…" (and one space when a wide character would have crossed the
// limit). With width 0 a non-empty text gives "…" alone.
std::string truncate_to_width(std::string_view s, size_t width);

// True when coloured output may be written to standard output: it must be a
// terminal, NO_COLOR must be unset (any value, even empty, turns colour off)
// and TERM must be set, valid UTF-8 and not "dumb".
bool enable_color();
// The same decision on given facts; a null pointer is an unset variable.
bool color_allowed(bool stdout_is_terminal, const char* no_color, const char* term);

// Each style mark becomes its escape sequence when `styled`, and is dropped
// otherwise; every other character passes through remote::clean_display_text.
std::string expand_style_marks(std::string_view s, bool styled);

// The mark, the text after remote::clean_display_text (which escapes any
// mark of its own), then kReset.
std::string mark_with(char32_t mark, std::string_view s);
std::string mark_bold(std::string_view s);
std::string mark_dim(std::string_view s);
std::string mark_yellow(std::string_view s);

// ASCII letters, digits, '-', '.', '@' and '_' copied; every other character
// (each non-ASCII one whole) one '_'.
void push_name_safe(std::string& out, std::string_view s);
// Only the bytes that are ASCII letters, digits, '+', '-', '.' or '_'.
void push_query_safe(std::string& out, std::string_view s);
// Characters below U+0020 and from U+007F to U+009F made spaces.
void push_title_safe(std::string& out, std::string_view s);

// Cell i of the row (empty past its end) cut or padded to widths[i] by
// truncate_to_width, for i in [from, to); widths holds every column of it.
std::vector<std::string> fit_cells_to_widths(const std::vector<std::string>& cells,
                                             const std::vector<size_t>& widths, size_t from,
                                             size_t to);
// One run of '-' as long as each width.
std::vector<std::string> collect_rules(const std::vector<size_t>& widths);

}  // namespace orvo::text
