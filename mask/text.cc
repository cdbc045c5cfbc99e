#include "mask/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/utf8.h"
#include "mask/next_find.h"
#include "mask/patterns.h"
#include "mask/trace.h"
#include "mask/value_reach.h"

namespace mask {
namespace {

using Piece = re2::StringPiece;

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void append_marker(std::string& out, std::string_view kind) {
  out += "[MASKED:";
  out += kind;
  out += ']';
}

// Each line of `covered` as its indent and, when it holds more, a marker;
// each line end kept as it stands ("\n" or "\r\n"): the masked text keeps
// the lines of the text it stands for, and a key in a YAML block scalar
// leaves the block whole.
void append_marker_lines(std::string& out, std::string_view covered, std::string_view kind) {
  for (size_t from = 0;;) {
    const size_t nl = covered.find('\n', from);
    std::string_view line = covered.substr(from, nl - from);
    const bool cr = nl != std::string_view::npos && line.ends_with('\r');
    if (cr) line.remove_suffix(1);
    const size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
    out += line.substr(0, indent);
    if (indent < line.size()) append_marker(out, kind);
    if (nl == std::string_view::npos) return;
    out += cr ? "\r\n" : "\n";
    from = nl + 1;
  }
}

// The groups around a replaced value: g1, the marker between the quotes q, and
// optionally a closing group.
bool write_masked(std::string& out, const Piece& head, std::string_view quote,
                  std::string_view kind, std::string_view tail = {}) {
  out += view(head);
  out += quote;
  append_marker(out, kind);
  out += quote;
  out += tail;
  return true;
}

// The same for a value that may run across lines: a marker for each.
bool write_masked_lines(std::string& out, const Piece& head, std::string_view quote,
                        const Piece& value, std::string_view kind, std::string_view tail = {}) {
  out += view(head);
  out += quote;
  append_marker_lines(out, view(value), kind);
  out += quote;
  out += tail;
  return true;
}

// Segments separated by single dots, each an identifier of ASCII letters,
// digits, "_" and "$" that does not begin with a digit or "$".
bool is_dotted_path(std::string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  while (true) {
    if (i >= s.size() || !(is_ascii_letter(s[i]) || s[i] == '_')) return false;
    ++i;
    while (i < s.size() &&
           (is_ascii_letter(s[i]) || is_ascii_digit(s[i]) || s[i] == '_' || s[i] == '$'))
      ++i;
    if (i == s.size()) return true;
    if (s[i] != '.') return false;
    ++i;
  }
}

// A bare value that reads a setting from somewhere else instead of holding it:
// an environment lookup, a call or an index on a dotted name.
bool is_lookup(std::string_view t) {
  static constexpr std::array<std::string_view, 6> kPrefixes = {
      "process.env.", "os.environ", "System.getenv", "System.getProperty", "ENV.fetch", "ENV["};
  for (std::string_view p : kPrefixes)
    if (t.starts_with(p)) return true;
  const size_t cut = t.find_first_of("[(");
  return cut != std::string_view::npos && cut > 0 && is_dotted_path(t.substr(0, cut));
}

// Whether a name and its separator (g1 of the name/value pattern) carry
// Markdown marks: after the name, or after the separator.
bool has_marks(std::string_view head) {
  const size_t separator = head.find_last_of(":=");
  return head.find_first_of("*`") != std::string_view::npos ||
         head.find('_', separator) != std::string_view::npos;
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The name/value pass: whether a match is masked, what it becomes, and how
// far it reaches. What it looks for past a match (a template's closing
// braces) is remembered for the matches after it, so that a long line full
// of names is read once.
class NameValues {
 public:
  explicit NameValues(End end) : end_(end) {}
  bool operator()(std::string_view text, const Piece* g, std::string& out, size_t& end) {
    // The pattern stops at a quoted value's opening quote; the value is
    // read here, and the match reaches past it.
    for (int i = 2; i <= 3; ++i) {
      if (!took_part(g[i])) continue;
      body_ =
          scan_quoted(text, static_cast<size_t>(g[i].data() - text.data()), i == 2 ? '"' : '\'');
      end = body_.end + (body_.closed ? 1 : 0);
    }
    const std::string_view head = view(g[1]);
    const auto head_from = static_cast<size_t>(g[1].data() - text.data());
    const size_t head_end = head_from + head.size();
    const size_t separator = head_from + head.find_last_of(":=");
    // A value on a later line is one only when that line is not a name with
    // its own separator: then the search goes on from that line.
    const bool later_line =
        text.substr(separator, head_end - separator).find('\n') != std::string_view::npos;
    if (later_line && is_name_line(text.substr(head_end))) {
      end = head_end;
      return false;
    }
    if (starts_template(text, head_end)) return false;
    const auto name_at = static_cast<size_t>(g[0].data() - text.data());
    if (!later_line) {
      // A value that runs to a closing mark stands on its name's line, not
      // in the string the name stands in (' password=/work/wt88/mask/text.cc'). A
      // heredoc or triple quotes follow an "=" (a docstring after
      // "def f() -> PRIVATE_KEY:" is none); a double quote that ends its
      // line, a name that begins its line (KEY=", export KEY=", key: "),
      // not prompt = "Password: ".
      const std::optional<LongValue> v = long_values(text).at(head_end);
      if (v && (v->quote ? begins_line(text, name_at) : text[separator] == '=') &&
          !closes_string(text, separator, text[v->body - 1] == '\'' ? '\'' : '"'))
        return long_value(text, g, *v, out, end);
    } else if (text[separator] == ':' && begins_line(text, name_at)) {
      // A list under a key of its own (not prose that ends in "tokens:").
      if (const size_t last = sequence_end(text, separator, head_end);
          last != std::string_view::npos)
        return list_items(text, g, separator, head_end, last, out, end);
    }
    if (took_part(g[4])) return block_scalar(text, g, out, end, separator);
    for (int i = 2; i <= 3; ++i)
      if (took_part(g[i])) return quoted(text, g, i, separator, out, end);
    const std::string_view value = view(g[5]);
    // A heredoc's header with no end found is no value, nor is the mark of
    // a list item on a later line.
    if (is_placeholder_value(value) || value.starts_with("<<") || (later_line && value == "-"))
      return false;
    // Among marks, a second separator (``password``::) is no value.
    if (value.find_first_not_of(":=*_`") == std::string_view::npos && has_marks(head)) return false;
    if (value == "\\") {
      // A "\\" that ends its line continues it, where the value would be.
      if (blank_to_line_end(text, head_end + 1)) return false;
      const char q = head_end + 1 < text.size() ? text[head_end + 1] : '\0';
      if (q == '"' || q == '\'') return escaped_quotes(text, g, out, end, q);
    }
    if (is_lookup(utf8::trim(value))) return false;
    return write_masked(out, g[1], "", "secret");
  }

 private:
  static bool placeholder_lines(std::string_view body) {
    bool any = false;
    for (size_t pos = 0; pos < body.size();) {
      const size_t nl = std::min(body.find('\n', pos), body.size());
      std::string_view line = body.substr(pos, nl - pos);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!is_blank_line(line)) {
        if (!is_placeholder_value(line)) return false;
        any = true;
      }
      pos = nl + 1;
    }
    return any || is_placeholder_value(body);
  }

  // A value that runs across lines to a closing mark (a heredoc, triple
  // quotes, a double quote that ends its line): each line of its body shows
  // its indent and a marker; the closing mark stays.
  static bool long_value(std::string_view text, const Piece* g, const LongValue& v,
                         std::string& out, size_t& end) {
    const std::string_view body = text.substr(v.body, v.body_end - v.body);
    // A body whose end has not come may go on as anything; one of several
    // lines is a placeholder only when each of its lines is one.
    if (!v.open && placeholder_lines(body)) return false;
    out.append(g[0].data(), static_cast<size_t>(text.data() + v.body - g[0].data()));
    append_marker_lines(out, body, "secret");
    end = v.body_end;
    return true;
  }

  // A YAML list under a secret name, from its first item at `item` to the
  // end of its last at `last`: each item that is a value shows its indent,
  // "- " and a marker; the others stay.
  static bool list_items(std::string_view text, const Piece* g, size_t separator, size_t item,
                         size_t last, std::string& out, size_t& end) {
    const size_t line = text.rfind('\n', item) + 1;
    const size_t indent = item - line;
    const bool names = names_secrets(text, separator);
    const auto masks = [&](size_t pos) {
      const size_t stop = std::min(text.find('\n', pos), last);
      return list_item_value(text, pos, names) &&
             !is_placeholder_value(text.substr(pos + 2, stop - pos - 2));
    };
    bool values = false;
    for (size_t pos = item; pos < last && !values;
         pos = std::min(text.find('\n', pos), last) + 1 + indent)
      values = masks(pos);
    if (!values) return false;
    out.append(g[0].data(), static_cast<size_t>(text.data() + item - g[0].data()));
    for (size_t pos = item; pos < last;) {
      const size_t stop = std::min(text.find('\n', pos), last);
      if (masks(pos)) {
        out += "- ";
        append_marker(out, "secret");
        if (text[stop - 1] == '\r') out += '\r';
      } else {
        out += text.substr(pos, stop - pos);
      }
      if (stop == last) break;
      out += text.substr(stop, 1 + indent);
      pos = stop + 1 + indent;
    }
    end = last;
    return true;
  }

  // Where the body of a quoted value that opens at `open` ends, read as the
  // value's quotes are: a "\\" escapes the character after it ("\\\r" the
  // one after that too) and continues the value on the next line when it
  // ends its line; single quotes may be doubled inside; a quote never closed
  // runs to the line's end (its "\r" kept in), a "\\" that ends the text
  // is left out.
  struct QuotedBody {
    size_t end = 0;  // the closing quote, the line end or the text's end
    bool closed = false;
  };
  static QuotedBody scan_quoted(std::string_view text, size_t open, char q) {
    size_t i = open + 1;
    while (i < text.size()) {
      const char c = text[i];
      if (c == q) {
        if (q == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
          i += 2;
          continue;
        }
        return {i, true};
      }
      if (c == '\n') return {i, false};
      if (c != '\\') {
        ++i;
        continue;
      }
      if (i + 1 == text.size()) return {i, false};
      i += text[i + 1] == '\r' && i + 2 < text.size() ? 3 : 2;
    }
    return {i, false};
  }

  // A quoted value (g[i]), after the prefix letters that stand before its
  // quote.
  bool quoted(std::string_view text, const Piece* g, int i, size_t separator, std::string& out,
              size_t& end) {
    const char q = i == 2 ? '"' : '\'';
    const std::string_view quote(&q, 1);
    const auto from = static_cast<size_t>(g[0].data() - text.data());
    const auto open = static_cast<size_t>(g[i].data() - text.data());
    std::string_view value = text.substr(open + 1, body_.end - open - 1);
    const Piece lead(g[0].data(), open - from);  // the name, its separator and the prefix
    if (const std::string three(3, q); text.substr(open, 3) == three) {
      // Triple quotes not read as a value of several lines: closed on
      // their name's line, a value there; else (a docstring under
      // "class Credential:", a name inside a string) the two first are an
      // empty string, as they always were.
      const size_t nl = std::min(newline_.at_or_after(text, open), text.size());
      const size_t close = text.substr(0, nl).find(three, open + 3);
      if (close == std::string_view::npos || view(g[1]).contains('\n') ||
          closes_string(text, separator, q) ||
          is_placeholder_value(text.substr(open + 3, close - open - 3))) {
        end = open + 2;
        return false;
      }
      out += view(lead);
      out += three;
      append_marker(out, "secret");
      out += three;
      end = close + 3;
      return true;
    }
    // A quote never closed runs to the line's end, which keeps its "\r".
    const bool closed = body_.closed;
    if (is_placeholder_value(value) || is_format_reference(view(lead).substr(g[1].size()), value))
      return false;
    if (closed && q == '\'' && !value.contains('\n')) {
      // The shell's single quotes hold no escapes: its first quote closes
      // them at a "\\'", and the word goes on past it. Read so, the value
      // may reach farther than its escapes let it ('p4ss\'w0rd'x); it is
      // masked to the farther end, as one that never closes is to its
      // line's end.
      if (const size_t shell_end = shell_word_end(text, open); shell_end > end) {
        out += view(lead);
        out += q;
        append_marker(out, "secret");
        end = shell_end;
        return true;
      }
    }
    if (!closed && open > view(g[1]).size() + from && !value.contains('\n')) {
      // Letters before a quote that never closes are a bare value, as
      // before (tokenb=B">name</a>).
      write_masked(out, g[1], "", "secret");
      end = open;
      return true;
    }
    if (value.contains('\n')) {
      continued_string(out, lead, quote, value, closed);
    } else if (closed) {
      write_masked(out, lead, quote, "secret");
    } else {
      if (closes_string(text, separator, q)) {
        end = static_cast<size_t>(g[1].data() - text.data()) + g[1].size();
        return false;
      }
      out += view(lead);
      out += q;
      append_marker(out, "secret");
      if (value.ends_with('\r')) out += '\r';
      return true;
    }
    // Strings chained on the next lines go with the value in code's
    // "name = \\" or "name = \"v1\" \\", not after a shell word's
    // NAME="v" \\, where the next line is the command going on.
    if (closed && (view(g[1]).contains('\n') || is_code_assignment(view(g[1]))))
      chained_strings(text, out, end);
    return true;
  }

  // Where a single-quoted value that opens at `open` ends as the shell
  // reads it, where its first quote follows a "\\": past the rest of its
  // word, up to a blank or ";", "&", "|"; 0 where that quote reads alike
  // either way.
  static size_t shell_word_end(std::string_view text, size_t open) {
    const size_t close = text.find_first_of("'\n", open + 1);
    if (close == std::string_view::npos || text[close] != '\'' || text[close - 1] != '\\') return 0;
    size_t i = close + 1;
    while (i < text.size() && !std::string_view(" \t\r\n;&|").contains(text[i])) ++i;
    return i;
  }

  // Whether only blanks or "export " stand before `at` on its line.
  static bool begins_line(std::string_view text, size_t at) {
    const size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    std::string_view lead = text.substr(nl + 1, at - (nl + 1));
    const size_t first = lead.find_first_not_of(" \t");
    if (first != std::string_view::npos && lead.substr(first).starts_with("export "))
      lead.remove_prefix(first + 7);
    return lead.find_first_not_of(" \t") == std::string_view::npos;
  }

  // A name and "=" with blanks on both sides, as code assigns.
  static bool is_code_assignment(std::string_view head) {
    const size_t eq = head.find_last_of(":=");
    return eq != std::string_view::npos && eq > 0 && head[eq] == '=' &&
           (head[eq - 1] == ' ' || head[eq - 1] == '\t') && eq + 1 < head.size() &&
           (head[eq + 1] == ' ' || head[eq + 1] == '\t');
  }

  // A format string that only reads a name: f"{x}", f'{cfg.key!r}'. What
  // the braces hold is a name, an attribute, a call or an index of them, a
  // conversion and a format: no literal (f"{'hunter2'}" is a value).
  static bool is_format_reference(std::string_view prefix, std::string_view value) {
    if (prefix.find_first_of("fF") == std::string_view::npos || value.size() < 3 ||
        value.front() != '{' || value.back() != '}' || !is_dotted_path(value.substr(1, 1)))
      return false;
    return std::ranges::all_of(value.substr(1, value.size() - 2), [](char c) {
      return is_ascii_letter(c) || is_ascii_digit(c) || std::string_view("_.!:()[] ").contains(c);
    });
  }

  // Strings a "\\" at the line's end chains to a closed value, each at the
  // start of the next line ("\"v1\" \\" then "\"v2\""): each is masked
  // as a part of the value, on its own line. `end` is past the value.
  static void chained_strings(std::string_view text, std::string& out, size_t& end) {
    while (true) {
      size_t i = end;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i == text.size() || text[i] != '\\') return;
      ++i;
      if (i < text.size() && text[i] == '\r') ++i;
      if (i == text.size() || text[i] != '\n') return;
      ++i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      size_t open = i;
      while (open < i + 2 && open < text.size() &&
             std::string_view("bBrRuUfF").contains(text[open]))
        ++open;
      if (open == text.size() || (text[open] != '"' && text[open] != '\'')) return;
      const char q = text[open];
      size_t close = open + 1;
      // As the value's own quotes are read: escapes, and "''" in single quotes.
      while (close < text.size() && text[close] != '\n') {
        const bool pair = close + 1 < text.size() && text[close + 1] != '\n';
        if (text[close] == q && !(q == '\'' && pair && text[close + 1] == '\'')) break;
        close += (text[close] == '\\' || text[close] == q) && pair ? 2 : 1;
      }
      out.append(text, end, open + 1 - end);
      append_marker(out, "secret");
      if (close == text.size() || text[close] != q) {
        // Never closed: to the line's end, which keeps its "\r".
        if (close > open + 1 && text[close - 1] == '\r') out += '\r';
        end = close;
        return;
      }
      out += q;
      end = close + 1;
    }
  }

  // The rest of the line after a secret name's separator reads as a template
  // reference ("${…}", "#{…}", "{{…}}"), blanks inside it allowed.
  bool starts_template(std::string_view text, size_t at) {
    const std::string_view rest = text.substr(at);
    NextFind* close = nullptr;
    if (rest.starts_with("${") || rest.starts_with("#{")) {
      close = &close_;
    } else if (rest.starts_with("{{")) {
      close = &double_close_;
    } else {
      return false;
    }
    const size_t found = close->at_or_after(text, at + 2);
    return found != std::string_view::npos && found < newline_.at_or_after(text, at);
  }

  // A quoted value that a "\\" at its line's end continues on the next
  // line, and so on: each line keeps its line end and shows a marker for
  // its part.
  static void continued_string(std::string& out, const Piece& head, std::string_view q,
                               std::string_view value, bool closed) {
    out += view(head);
    out += q;
    for (size_t nl = value.find('\n'); nl != std::string_view::npos;
         nl = value.find('\n', nl + 1)) {
      append_marker(out, "secret");
      out += nl > 0 && value[nl - 1] == '\r' ? "\\\r\n" : "\\\n";
    }
    append_marker(out, "secret");
    if (closed) {
      out += q;
    } else if (value.ends_with('\r')) {
      out += '\r';
    }
  }

  // A value in escaped quotes, inside a quoted string ("api_key = \\"v\\""):
  // to the next escaped quote of its kind or to the line's end.
  bool escaped_quotes(std::string_view text, const Piece* g, std::string& out, size_t& end,
                      char q) {
    const size_t from = end + 1;
    const size_t nl = newline_.at_or_after(text, from);
    const size_t line_end = nl == std::string_view::npos ? text.size() : nl;
    size_t close = (q == '"' ? escaped_double_ : escaped_single_).at_or_after(text, from);
    const bool closed = close < line_end;
    if (!closed) close = line_end;
    const std::string_view value = text.substr(from, close - from);
    if (is_placeholder_value(value)) return false;
    out += view(g[1]);
    out += '\\';
    out += q;
    append_marker(out, "secret");
    if (closed) {
      out += '\\';
      out += q;
      end = close + 2;
    } else {
      if (value.ends_with('\r')) out += '\r';
      end = close;
    }
    return true;
  }

  // Whether a quote after the separator at `separator` closes the string
  // that the name stands in (the last quote of prompt='Password: '): an odd
  // number of them stand before the separator on its line. The counts go on
  // from the last separator asked about, so a long line full of names is
  // counted once.
  bool closes_string(std::string_view text, size_t separator, char quote) {
    LineQuotes& c = line_quotes_;
    if (c.text != text.data() || c.size != text.size() || separator < c.upto) {
      const size_t nl = separator == 0 ? std::string_view::npos : text.rfind('\n', separator - 1);
      c = {.text = text.data(),
           .size = text.size(),
           .upto = nl == std::string_view::npos ? 0 : nl + 1};
    }
    for (; c.upto < separator; ++c.upto) {
      const char ch = text[c.upto];
      if (ch == '\n') c.doubles = c.singles = 0;
      c.doubles += ch == '"';
      c.singles += ch == '\'';
    }
    return (quote == '\'' ? c.singles : c.doubles) % 2 == 1;
  }

  // A YAML block scalar: the header stays and each of its lines becomes its
  // indent and the marker. The name is a key: its line holds nothing before
  // it but the indent, list marks and a quote (not prose that ends in
  // "token: >"). A block whose lines are all placeholders (masked before,
  // say) stays and is passed over.
  static bool block_scalar(std::string_view text, const Piece* g, std::string& out, size_t& end,
                           size_t separator) {
    if (text[separator] != ':' || view(g[1]).find('\n') != std::string_view::npos) return false;
    const auto start = static_cast<size_t>(g[0].data() - text.data());
    const size_t nl = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
    std::string_view lead = text.substr(0, start).substr(nl == std::string_view::npos ? 0 : nl + 1);
    if (lead.ends_with('"') || lead.ends_with('\'')) lead.remove_suffix(1);
    if (lead.find_first_not_of(" \t-") != std::string_view::npos) return false;
    const size_t last = block_scalar_end(text, separator);
    if (last == std::string_view::npos) return false;
    const auto header_end = static_cast<size_t>(g[0].data() - text.data()) + g[0].size();
    out += view(g[0]);
    bool masked = false;
    for (size_t pos = header_end; pos < last;) {
      out += '\n';
      ++pos;
      const size_t stop = std::min(text.find('\n', pos), last);
      std::string_view line = text.substr(pos, stop - pos);
      const bool cr = line.ends_with('\r');
      if (cr) line.remove_suffix(1);
      if (is_blank_line(line)) {
        out += line;
      } else {
        masked = masked || !is_placeholder_value(line);
        out += line.substr(0, line.find_first_not_of(" \t"));
        append_marker(out, "secret");
      }
      if (cr) out += '\r';
      pos = stop;
    }
    end = last;
    return masked;
  }

  NextFind close_{"}"}, double_close_{"}}"}, newline_{"\n"}, escaped_double_{"\\\""},
      escaped_single_{"\\'"};
  End end_;
  std::optional<LongValues> long_values_;  // of the text of this pass, made on first use
  QuotedBody body_;                        // of the quoted value of the match at hand
  // The quotes from the start of a line up to `upto`, in the text of this pass.
  struct LineQuotes {
    const char* text = nullptr;
    size_t size = 0, upto = 0, doubles = 0, singles = 0;
  } line_quotes_;

  LongValues& long_values(std::string_view text) {
    if (!long_values_) long_values_.emplace(text, end_ == End::Open);
    return *long_values_;
  }
};

// Rule 6 of the high-entropy pass: text that reads as words, such as a path
// of ordinary lower-case names.
bool reads_as_words(std::string_view s) {
  size_t digits = 0;
  size_t non_slash = 0;
  for (char c : s) {
    if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '/')) return false;
    if (c != '/') ++non_slash;
    if (is_ascii_digit(c)) ++digits;
  }
  if (digits * 8 > non_slash) return false;
  size_t words = 0;
  size_t letters = 0;
  for (size_t i = 0; i < s.size();) {
    if (!(s[i] >= 'a' && s[i] <= 'z')) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < s.size() && s[i] >= 'a' && s[i] <= 'z') ++i;
    const std::string_view word = s.substr(start, i - start);
    if (word.size() >= 5 && word.find_first_of("aeiouy") == std::string_view::npos) return false;
    ++words;
    letters += word.size();
  }
  return words > 0 && 2 * letters >= non_slash && letters >= 3 * words;
}

// Whether a run of Base64 characters (after its temporary-folder prefix)
// stays visible.
bool keep_candidate(std::string_view rest, std::string_view after) {
  if (rest.size() < 40) return true;
  std::string_view core = rest;
  while (!core.empty() && core.back() == '=') core.remove_suffix(1);
  const bool hex = std::ranges::all_of(core, is_hex_digit);
  const bool file_path = core.find('/') != std::string_view::npos &&
                         core.find('+') == std::string_view::npos && rest.back() != '=' &&
                         after.size() >= 2 && after[0] == '.' && is_ascii_letter(after[1]);
  if (file_path && !hex) return true;
  if (hex) return rest.size() == 40;
  if (reads_as_words(rest)) return true;
  const bool upper = std::ranges::any_of(core, [](char c) { return c >= 'A' && c <= 'Z'; });
  const bool lower = std::ranges::any_of(core, [](char c) { return c >= 'a' && c <= 'z'; });
  const bool digit = std::ranges::any_of(core, is_ascii_digit);
  return !(upper && lower && digit);
}

// The text being masked, the tally of kinds and replacements, and a spare
// buffer the passes rebuild the text in.
// With a trace, every replacement is also told to it.
class Passes {
 public:
  Passes(Masked& m, Trace* trace) : m_(m), trace_(trace) {}

  template <class Fn>
  void run(std::string_view kind, const Pattern& pattern, Fn&& fn) {
    size_t n = 0;
    if (trace_) {
      edits_.clear();
      kept_.clear();
      size_t grown = 0;  // what the edits so far added to the text, modulo its size type
      n = replace_all(
          m_.text, pattern,
          [&](std::string_view text, const Piece* g, std::string& out, size_t& end) {
            if (!call_replacer(fn, text, g, out, end)) return false;
            const auto from = static_cast<size_t>(g[0].data() - text.data());
            edits_.push_back({.from = from, .to = end, .length = out.size()});
            if (out.contains('\n'))
              Trace::keep_line_ends(text.substr(from, end - from), from, out, from + grown, kept_);
            grown += out.size() - (end - from);
            return true;
          },
          &spare_);
      trace_->fold(edits_, kept_);
    } else {
      n = replace_all(m_.text, pattern, fn, &spare_);
    }
    if (n == 0) return;
    m_.count += n;
    if (std::ranges::find(m_.kinds, kind) == m_.kinds.end()) m_.kinds.emplace_back(kind);
  }

 private:
  Masked& m_;
  Trace* trace_;
  std::vector<Trace::Edit> edits_;
  std::vector<Trace::LineEnd> kept_;
  std::string spare_;
};

void mask_keyword_led(Passes& p, const SecretPatterns& re, End end) {
  p.run("private_key", re.private_key, [](std::string_view, const Piece* g, std::string& out) {
    append_marker_lines(out, view(g[0]), "private_key");
    return true;
  });
  p.run("bearer", re.bearer, [](std::string_view, const Piece* g, std::string& out) {
    return write_masked(out, g[1], "", "bearer");
  });
  p.run("url_password", re.url_password, [](std::string_view, const Piece* g, std::string& out) {
    if (is_placeholder_value(view(g[2]))) return false;
    return write_masked(out, g[1], "", "url_password", view(g[3]));
  });
  p.run("secret", re.xml_element, [](std::string_view, const Piece* g, std::string& out) {
    if (is_placeholder_value(view(g[2]))) return false;
    return write_masked_lines(out, g[1], "", g[2], "secret", view(g[3]));
  });
  p.run("secret", re.add_value, [](std::string_view, const Piece* g, std::string& out) {
    const int i = took_part(g[2]) ? 2 : took_part(g[3]) ? 3 : 0;
    if (i == 0 || is_placeholder_value(view(g[i]))) return false;
    return write_masked_lines(out, g[1], i == 2 ? "\"" : "'", g[i], "secret");
  });
  p.run("secret", re.call_value, [](std::string_view, const Piece* g, std::string& out) {
    const int i = took_part(g[2]) ? 2 : 3;
    if (is_placeholder_value(view(g[i]))) return false;
    return write_masked(out, g[1], i == 2 ? "\"" : "'", "secret", view(g[4]));
  });
  p.run("secret", re.name_value, NameValues(end));
  p.run("secret", re.netrc, [](std::string_view, const Piece* g, std::string& out) {
    if (is_placeholder_value(view(g[2]))) return false;
    return write_masked(out, g[1], "", "secret");
  });
}

}  // namespace

void add_markers_in(std::string_view text, size_t offset, std::vector<Marker>& out) {
  for (size_t at = text.find("[MASKED:"); at != std::string_view::npos;
       at = text.find("[MASKED:", at + 1)) {
    const size_t close = text.find(']', at);
    if (close == std::string_view::npos) break;
    out.push_back({offset + at, offset + close + 1});
    at = close;
  }
}

bool is_placeholder_value(std::string_view value) {
  const std::string_view t = utf8::trim(value);
  if (t.empty() || t == "?") return true;
  if (t.size() == 4 && std::ranges::equal(t, std::string_view("null"), [](char c, char l) {
        return c == l || c == l - 'a' + 'A';
      }))
    return true;
  if (t.size() >= 7 && t.starts_with("[MASKED")) return true;
  if (t.size() >= 3 && (t.starts_with("${") || t.starts_with("#{")) && t.ends_with("}"))
    return true;
  if (t.size() >= 3 && t.starts_with("$(") && t.ends_with(")")) return true;
  if (t.size() >= 4 && t.starts_with("{{") && t.ends_with("}}")) return true;
  if (t.starts_with("%(") && t.ends_with(")s")) return true;
  if (t.size() >= 2 && t[0] == ':' && is_ascii_letter(t[1]))
    return std::ranges::all_of(
        t.substr(2), [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; });
  return false;
}

namespace {

// Every pass over m.text, which is valid UTF-8.
Masked run_passes(Masked m, End end, Trace* trace = nullptr) {
  const SecretPatterns& re = secret_patterns();
  Passes p(m, trace);
  // The first seven passes all need a trigger word; most text has none.
  if (RE2::PartialMatch(m.text, keyword_pattern().re)) mask_keyword_led(p, re, end);
  p.run("secret", re.pgpass, [](std::string_view, const Piece* g, std::string& out) {
    if (is_placeholder_value(view(g[2]))) return false;
    return write_masked(out, g[1], "", "secret", view(g[3]));
  });
  p.run("aws_key", re.access_key_id, [](std::string_view, const Piece*, std::string& out) {
    append_marker(out, "aws_key");
    return true;
  });
  p.run("token", re.vendor_token, [](std::string_view, const Piece*, std::string& out) {
    append_marker(out, "token");
    return true;
  });
  p.run(
      "high_entropy", re.high_entropy,
      [&re](std::string_view text, const Piece* g, std::string& out) {
        const std::string_view candidate = view(g[0]);
        Piece prefix;
        if (!re.temp_folder.re.Match(candidate, 0, candidate.size(), RE2::ANCHOR_START, &prefix, 1))
          prefix = Piece(candidate.data(), 0);
        const size_t end = static_cast<size_t>(candidate.data() - text.data()) + candidate.size();
        if (keep_candidate(candidate.substr(prefix.size()), text.substr(end))) return false;
        out += view(prefix);
        append_marker(out, "high_entropy");
        return true;
      });
  return m;
}

}  // namespace

Masked mask_text(std::string_view input, End end) {
  Masked m;
  // Room for markers longer than what they replace, so that the passes
  // rarely grow the buffer.
  m.text.reserve(input.size() + input.size() / 8 + 64);
  if (utf8::is_valid(input)) {
    m.text = input;
  } else {
    m.text = utf8::make_valid(input);
  }
  return run_passes(std::move(m), end);
}

Masked mask_owned_text(std::string text, End end) {
  Masked m;
  if (utf8::is_valid(text)) {
    m.text = std::move(text);
  } else {
    m.text = utf8::make_valid(text);
  }
  return run_passes(std::move(m), end);
}

Traced mask_traced(std::string_view text, End end) {
  Traced t;
  if (!utf8::is_valid(text)) {
    // Offsets of the input no longer lead into the masked text: one stretch
    // covers it all, so that it is never cut.
    t.masked = mask_text(text, end);
    std::vector<Trace::LineEnd> kept;
    Trace::keep_line_ends(text, 0, t.masked.text, 0, kept);
    t.trace.fold({{.from = 0, .to = text.size(), .length = t.masked.text.size()}}, kept);
    return t;
  }
  t.masked.text.reserve(text.size() + text.size() / 8 + 64);
  t.masked.text = text;
  t.masked = run_passes(std::move(t.masked), end, &t.trace);
  return t;
}

}  // namespace mask
