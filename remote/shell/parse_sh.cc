#include "remote/shell/parse_sh.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/utf8.h"
#include "remote/shell/arithmetic.h"
#include "remote/shell/command_flow.h"
#include "remote/shell/default_split.h"
#include "remote/shell/escapes.h"
#include "remote/shell/positional_words.h"
#include "remote/shell/program_name.h"
#include "remote/shell/reading_budget.h"
#include "remote/shell/statements.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/variables.h"
#include "remote/shell/wrappers.h"
#include "remote/shell/xargs_options.h"

namespace remote::danger {

namespace {

// Stands in a word wherever a command substitution was: "$(…)".
constexpr std::string_view kSubstitution = "$(\xE2\x80\xA6)";

bool is_separator(char32_t c) {
  return c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')';
}

bool is_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool is_line_break(char32_t c) {
  return c == '\n' || c == '\r';
}

// Where the line first writes the variable `name`, as line_writes reads
// it: the byte offset of the word that assigns it (or, not `earliest`,
// of any that does).
std::optional<size_t> first_write(std::string_view line, std::string_view name,
                                  bool earliest = true) {
  std::string bare(line);
  char quote = 0;
  for (size_t i = 0; i < bare.size(); ++i) {
    const char c = bare[i];
    if (quote != '\'' && c == '\\' && i + 1 < bare.size()) {
      bare[i] = bare[i + 1] = ' ';
      ++i;
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
      bare[i] = ' ';
    } else if (quote != 0) {
      bare[i] = ' ';
    }
  }
  std::optional<size_t> first;
  auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = bare.find(name); at != std::string::npos; at = bare.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at > 0 && name_char(bare[at - 1])) || (end < bare.size() && name_char(bare[end])))
      continue;
    if (at > 0 && bare[at - 1] == '$') continue;
    if (at > 1 && bare[at - 1] == '{' && bare[at - 2] == '$' && end < bare.size() &&
        bare[end] == '}')
      continue;
    first = at;
    break;
  }
  for (std::string_view op : {":=", "="}) {
    if (first && !earliest) break;
    const size_t at = line.find("${" + std::string(name) + std::string(op));
    if (at != std::string_view::npos) first = std::min(first.value_or(at), at);
  }
  return first;
}

// The line the reader was first given (a script at depth 1 is filled in
// by its shell).
thread_local std::string_view t_line;
// How many scripts of the line have been checked that way: each check reads
// the whole line, so past a few the rest stay unread.
thread_local int t_checks = 0;
// How many variables' values have been looked up on the line: each look-up
// reads the whole line, so past a few none is known.
thread_local int t_lookups = 0;
// The same for the readings of command words with empty pieces and of the
// code a variable gives eval, kept apart so that they leave the others
// theirs.
thread_local int t_code_lookups = 0;
constexpr int kMostLookups = 8;
// The positional parameters the readings of "$@" have looked over on the
// line (read_with_parameters).
thread_local size_t t_listed_words = 0;
// Beside four times a command's words, how many its readings of command
// words that may be nothing may take.
constexpr size_t kMostOwnWords = 256;
// The script being read below the line (one a shell or eval reads again),
// empty at the top.
thread_local std::string_view t_script;
// What the line assigns and whether it sets IFS, read once for the line
// where a word first needs them.
struct LineAssigned {
  std::shared_ptr<const AssignedValues> values;
  bool ifs = false;
};
thread_local std::optional<LineAssigned>* t_line_assigned = nullptr;
// The bytes of the words that variables used unquoted have split into on
// the line, within a bound that grows with it.
thread_local size_t t_field_bytes = 0;
thread_local bool t_fields_spent = false;
constexpr int kMaxEnvironmentChecks = 8;
constexpr size_t kMaxEnvironmentPieces = 16;

// Each piece filled in is "$NAME" or "${NAME}" of a variable the line never
// writes, on a line that reads no other script (source, ".", eval).
bool filled_from_environment(const std::vector<char32_t>& chars, const std::vector<bool>& filled,
                             std::string_view line) {
  if (++t_checks > kMaxEnvironmentChecks ||
      static_cast<size_t>(std::ranges::count(filled, true)) > kMaxEnvironmentPieces)
    return false;
  const std::string padded = " " + std::string(line) + " ";
  for (std::string_view word : {"eval", "source", "."})
    for (size_t at = padded.find(word); at != std::string::npos; at = padded.find(word, at + 1)) {
      const char before = padded[at - 1];
      const char after = padded[at + word.size()];
      if (std::string_view(" \t\n;&|(){}`\"'").contains(before) &&
          std::string_view(" \t\n;&|()").contains(after))
        return false;
    }
  for (size_t i = 0; i < chars.size(); ++i) {
    if (!filled[i]) continue;
    if (chars[i] != '$' || i + 1 >= chars.size()) return false;
    const bool brace = chars[i + 1] == '{';
    size_t j = i + (brace ? 2 : 1);
    std::string name;
    while (j < chars.size() && chars[j] < 128 &&
           (std::isalnum(static_cast<int>(chars[j])) || chars[j] == '_'))
      name += static_cast<char>(chars[j++]);
    if (name.empty() || is_digit(static_cast<char32_t>(name[0]))) return false;
    if (brace && (j >= chars.size() || chars[j] != '}')) return false;
    if (line_writes(line, name)) return false;
  }
  return true;
}

// What the shell that reads an eval's script holds where the eval runs:
// the next reader made starts with it, and what it empties is lost there.
thread_local HeldWrites* t_same_shell = nullptr;
// The parameters a script is handed after its text, which the outer line
// spells out ("sh -c '…' _ build"), for the reader of that script.
thread_local const std::vector<std::string>* t_script_parameters = nullptr;
// The shell the line names for that script ("bash"), where it has typeset.
thread_local std::string_view t_script_shell;
// Which words of the command the reader finishes next may be cut into
// several by what they expand, as written (cut_at_blanks).
thread_local const std::vector<bool>* t_words_cut = nullptr;

// A reading that puts the positional parameters in place of "$@" (or hands
// them on) looks them over: within twice the line's size in words for all
// of them, and within the verdict's budget; false past either.
bool parameters_within_bound(const std::vector<std::string>& given) {
  t_listed_words += given.size();
  if (t_listed_words > 2 * t_line.size() + 4096) return false;
  size_t bytes = 0;
  for (const std::string& w : given) bytes += w.size() + 1;
  return draw(bytes);
}

// White space that does not end a line.
bool is_blank(char32_t c) {
  return utf8::is_white_space(c) && !is_line_break(c);
}

// A '$' at i begins a parameter expansion that gives digits or option
// letters, or nothing at all: "$!" before any job runs in the background,
// "$-" in a shell started with no option.
bool begins_letters_or_nothing(const std::vector<char32_t>& chars, size_t i) {
  return chars[i] == '$' && i + 1 < chars.size() && (chars[i + 1] == '!' || chars[i + 1] == '-');
}

// A '$' at i begins a parameter expansion whose value may be any text
// ("$X", "${X}", "$1", "$@", "$*") or nothing ("$!", "$-"); "$$", "$?" and
// "$#" always give digits.
bool begins_expansion(const std::vector<char32_t>& chars, size_t i) {
  if (chars[i] != '$' || i + 1 >= chars.size()) return false;
  const char32_t n = chars[i + 1];
  return (n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || is_digit(n) || n == '_' || n == '{' ||
         n == '@' || n == '*' || begins_letters_or_nothing(chars, i);
}

std::string text_of(const std::vector<char32_t>& chars, size_t from, size_t to) {
  std::string out;
  to = std::min(to, chars.size());
  if (from < to) out.reserve(to - from);
  for (size_t i = from; i < to; ++i)
    if (chars[i] < 0x80)
      out.push_back(static_cast<char>(chars[i]));
    else
      utf8::append(out, chars[i]);
  return out;
}

// A word that makes no word at all where each of its pieces is empty:
// one with no quotes outside its expansions ("$X", "${X:+"$Y"}",
// "$(printf '')"), and "\"$@\"", a cut of them ("\"${@:2}\"") or an
// array's elements ("\"${a[@]}\"") where they hold no words; any other
// quoted one ("\"$X\"", "$X''") stays an empty word.
bool is_bare(std::string_view written) {
  if (written == "\"$@\"") return true;
  if (written.size() > 5 && written.starts_with("\"${") && written.ends_with("}\"") &&
      written.find_first_of("\"'", 1) == written.size() - 1) {
    const std::string_view inner = written.substr(3, written.size() - 5);
    if (inner.starts_with('@')) return true;
    const size_t list = inner.find("[@]");
    if (list != std::string_view::npos && list > 0 &&
        std::all_of(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(list), is_name_char))
      return true;
  }
  for (size_t i = 0; i < written.size();) {
    const char c = written[i];
    if (c == '\'' || c == '"') return false;
    const std::optional<size_t> end = c == '$' ? expansion_end(written, i) : std::nullopt;
    if (end)
      i = *end;
    else if (c == '`')
      i = std::min(written.find('`', i + 1), written.size() - 1) + 1;
    else
      i += c == '\\' ? 2 : 1;
  }
  return true;
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

bool is_name_byte(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == '_';
}

// A word as written that the shell may cut into several by what it
// expands: an expansion ("$X", "${…}", "$(…)", "$[…]", a backquote) outside
// quotes, and "$@", an array's elements or "${!prefix@}" inside them. A
// substitution is passed over whole, the quotes inside it its own; where
// its end is not found, the word may be cut.
bool cut_at_blanks(std::string_view written) {
  if (written.find_first_of("$`") == std::string_view::npos) return false;
  bool quoted = false;
  for (size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '\'' && !quoted) {
      i = written.find('\'', i + 1);
      if (i == std::string_view::npos) return true;
    } else if (c == '`') {
      // Inside quotes, one without quotes, escapes or brackets of its own.
      const size_t close = written.find('`', i + 1);
      if (!quoted || close == std::string_view::npos ||
          written.substr(i + 1, close - i - 1).find_first_of("\\'\"`$(){}") !=
              std::string_view::npos)
        return true;
      i = close;
    } else if (c == '$' && i + 1 < written.size()) {
      const char next = written[i + 1];
      if (next == '\'' && !quoted) {
        // $'…': its backslashes escape a quote.
        for (i += 2; i < written.size() && written[i] != '\''; ++i)
          if (written[i] == '\\') ++i;
        if (i >= written.size()) return true;
        continue;
      }
      if (next == '[' && !quoted) return true;
      const std::optional<size_t> end = expansion_end(written, i);
      if (!end) continue;
      if (!quoted || *end > written.size()) return true;
      const std::string_view expansion = written.substr(i, *end - i);
      if (expansion == "$@" || expansion.starts_with("${@") || expansion.starts_with("${!") ||
          (expansion.starts_with("${") && expansion.contains("[@]")))
        return true;
      // Inside quotes, a "$(…)" or "${…}" with no quotes, escapes or
      // brackets of its own inside it is passed over; any other may end
      // elsewhere than its brackets say.
      if (expansion.size() > 2 && (next == '(' || next == '{') &&
          expansion.substr(2, expansion.size() - 3).find_first_of("\\'\"`$(){}") !=
              std::string_view::npos)
        return true;
      i = *end - 1;
    }
  }
  return false;
}

// "NAME=value", or bash's "NAME+=value", which appends.
bool is_assignment(std::string_view w) {
  const size_t eq = w.find('=');
  if (eq == std::string_view::npos || eq == 0 || w.starts_with('-')) return false;
  const size_t name_end = eq > 1 && w[eq - 1] == '+' ? eq - 1 : eq;
  return std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(name_end), is_name_byte);
}

// A word as written that the shell takes as an assignment: a plain name
// before its "=" (a line continuation is gone before the word is read).
bool written_assignment(std::string_view written) {
  return is_assignment(joined_lines(written));
}

// A command word whose name is made at run time: "$SHELL", "${X}", "$0", "$(…)".
bool made_by_variable(std::string_view w) {
  for (size_t k = 0; k + 1 < w.size(); ++k) {
    if (w[k] != '$') continue;
    const char n = w[k + 1];
    if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || (n >= '0' && n <= '9') || n == '_' ||
        n == '{' || n == '(')
      return true;
  }
  return false;
}

// "bash", "zsh" or "ksh" where the shell word names one of them: by its
// bare name or from a folder of the system's programs; one from elsewhere
// ("./bash", "/tmp/bash") is not known by its name.
std::string_view known_shell(std::string_view word) {
  if (word.contains("..")) return {};
  if (word.contains('/') &&
      !std::ranges::any_of(
          std::initializer_list<std::string_view>{"/bin/", "/usr/bin/", "/usr/local/bin/"},
          [&](std::string_view d) {
            return word.starts_with(d) && !word.substr(d.size()).contains('/');
          }))
    return {};
  const std::string name = program_name(word);
  for (const std::string_view known : {"bash", "zsh", "ksh"})
    if (name == known) return known;
  return {};
}

struct HereDoc {
  std::string delimiter;
  bool strip_tabs = false;  // "<<-": leading tabs of the closing line are ignored
  bool quoted = false;      // a quote or backslash in the delimiter: the body is not expanded
  // The script of the model a shell runs from the body, when one does.
  std::optional<size_t> script;
};

// The end of the "${…}" whose '$' is at chars[i], after its '}' (the end
// when none closes it): a quoted or escaped character in it is text, and
// only a "${" in it opens another.
size_t braces_end(const std::vector<char32_t>& chars, size_t i) {
  size_t level = 0;
  char32_t quote = 0;
  for (; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (quote != 0) {
      if (c == '\\' && quote == '"')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '\\') {
      ++i;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '$' && i + 1 < chars.size() && chars[i + 1] == '{') {
      ++level;
      ++i;
    } else if (c == '}' && --level == 0) {
      return i + 1;
    }
  }
  return chars.size();
}

// A "${" at chars[i] ('$') followed by a blank, a line break or '|' runs
// the commands up to its closing brace in the shell itself, as a
// substitution does ("${ pwd; }").
bool opens_command_group(const std::vector<char32_t>& chars, size_t i) {
  return i + 2 < chars.size() && chars[i] == '$' && chars[i + 1] == '{' &&
         (chars[i + 2] == ' ' || chars[i + 2] == '\t' || chars[i + 2] == '\n' ||
          chars[i + 2] == '|');
}

// The '}' that closes such a group whose commands start at `start`: the
// first that stands where a command may begin, not in quotes or in a
// group or "${…}" opened inside; the text up to it, and the position
// after it (the end when none closes it).
ClosingParen find_closing_group(const std::vector<char32_t>& chars, size_t start) {
  const size_t n = chars.size();
  size_t groups = 0, expansions = 0;
  char32_t quote = 0;
  bool command_start = true;
  for (size_t i = start; i < n; ++i) {
    const char32_t c = chars[i];
    const char32_t next = i + 1 < n ? chars[i + 1] : 0;
    if (quote != 0) {
      if (c == '\\' && quote == '"')
        ++i;
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '}' && expansions > 0) {
      --expansions;
    } else if (c == '}' && command_start) {
      if (groups == 0) return {text_of(chars, start, i), i + 1};
      --groups;
    } else if (c == '{' && command_start && (next == ' ' || next == '\t' || next == '\n')) {
      ++groups;
      continue;
    } else if (c == '$' && next == '{') {
      ++expansions;
      ++i;
    } else if (c == '\\') {
      ++i;
    } else if (c == '\'' || c == '"') {
      quote = c;
    }
    if (c == ';' || c == '&' || c == '\n' || c == '|' || c == '(')
      command_start = true;
    else if (c != ' ' && c != '\t')
      command_start = false;
  }
  return {text_of(chars, start, n), n};
}

// The end of the word after a redirection operator (an input file, a
// here-document delimiter): quoted parts are passed over whole, so a quoted
// name cannot carry the rest of the line away; it stops at white space and at
// the shell's operator characters, but not inside a "${…}".
// `substitution(at, kind)` is called at each "$(" (kind '('), "${ " ('{')
// and backquote ('`'), `at` after its opening, outside single quotes, and
// answers where to go on.
template <class Substitution>
size_t redirect_word_end(const std::vector<char32_t>& chars, size_t i,
                         Substitution&& substitution) {
  const size_t n = chars.size();
  auto substitution_at = [&](size_t k) -> std::optional<size_t> {
    if (chars[k] == '`') return substitution(k + 1, '`');
    if (chars[k] == '$' && k + 1 < n && chars[k + 1] == '(') return substitution(k + 2, '(');
    if (opens_command_group(chars, k)) return substitution(k + 2, '{');
    return std::nullopt;
  };
  while (i < n) {
    const char32_t c = chars[i];
    if (utf8::is_white_space(c) || c == '&' || c == ';' || c == '|' || c == '<' || c == '>' ||
        c == '(' || c == ')')
      break;
    if (c == '\\') {
      i += 2;
    } else if (c == '\'') {
      for (++i; i < n && chars[i] != '\'';) ++i;
      ++i;
    } else if (c == '"') {
      for (++i; i < n && chars[i] != '"';) {
        if (chars[i] == '\\')
          i += 2;
        else if (auto next = substitution_at(i))
          i = *next;
        else
          ++i;
      }
      ++i;
    } else if (auto next = substitution_at(i)) {
      i = *next;
    } else if (c == '$' && i + 1 < n && (chars[i + 1] == '$' || chars[i + 1] == '{')) {
      // "$$" begins nothing.
      i = chars[i + 1] == '$' ? i + 2 : braces_end(chars, i);
    } else {
      ++i;
    }
  }
  return std::min(i, n);
}

// The end of a here-document's delimiter word, as the shell reads the word:
// only a space, a tab, a line break or an operator character ends it (a
// carriage return or another white space is part of it), and a quoted part
// or a "$(…)", "${…}" or backquoted one is passed over whole, blanks and
// all, up to the end of its line.
size_t heredoc_word_end(const std::vector<char32_t>& chars, size_t i) {
  const size_t n = chars.size();
  size_t depth = 0;  // "$(", "${" and "(" in them, not yet closed
  char32_t quote = 0;
  for (; i < n && chars[i] != '\n'; ++i) {
    const char32_t c = chars[i];
    if (c == '\\' && quote != '\'') {
      if (i + 1 < n && chars[i + 1] != '\n') ++i;
    } else if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"' || c == '`') {
      quote = c;
    } else if (c == '$' && i + 1 < n && (chars[i + 1] == '(' || chars[i + 1] == '{')) {
      ++depth;
      ++i;
    } else if (depth > 0) {
      if (c == '(') ++depth;
      if (c == ')' || c == '}') --depth;
    } else if (c == ' ' || c == '\t' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' ||
               c == '(' || c == ')') {
      break;
    }
  }
  return i;
}

// After "<<" (not "<<<"): an optional '-' and the delimiter word, quotes and
// backslashes removed. A delimiter is added to `docs` when it is not empty.
// Returns the position after the word.
size_t read_heredoc_opener(const std::vector<char32_t>& chars, size_t i,
                           std::vector<HereDoc>& docs) {
  const size_t n = chars.size();
  HereDoc doc;
  if (i < n && chars[i] == '-') {
    doc.strip_tabs = true;
    ++i;
  }
  while (i < n && (chars[i] == ' ' || chars[i] == '\t')) ++i;
  const size_t end = heredoc_word_end(chars, i);
  for (size_t k = i; k < end; ++k) {
    const char32_t c = chars[k];
    doc.quoted = doc.quoted || c == '\'' || c == '"' || c == '\\';
    if (c == '\'' || c == '"') continue;
    if (c == '\\' && k + 1 < end) ++k;
    utf8::append(doc.delimiter, chars[k]);
  }
  if (!doc.delimiter.empty()) docs.push_back(std::move(doc));
  return end;
}

// From the start of the line after the one that opened them: passes over the
// body and the closing line of each document in turn, handing every body
// line to `body` with the position it begins at, its document and whether
// it closes it. Only a line that is the delimiter, after leading tabs under
// "<<-", closes a document: blanks or a carriage return around it do not.
// Returns the position after the last closing line.
template <class Body>
size_t pass_heredoc_bodies(const std::vector<char32_t>& chars, size_t i,
                           const std::vector<HereDoc>& docs, Body&& body) {
  const size_t n = chars.size();
  for (const HereDoc& doc : docs) {
    while (i < n) {
      size_t eol = i;
      while (eol < n && chars[eol] != '\n') ++eol;
      size_t from = i;
      if (doc.strip_tabs)
        while (from < eol && chars[from] == '\t') ++from;
      const bool closing = text_of(chars, from, eol) == doc.delimiter;
      const size_t to = eol > from && chars[eol - 1] == '\r' ? eol - 1 : eol;
      i = std::min(eol + 1, n);
      // The closing line too: a line the checks pass over unread could run
      // where the document is not closed as this reader thinks.
      body(text_of(chars, from, to), from, doc, closing);
      if (closing) break;
    }
  }
  return i;
}

// The word with each piece a shell filled in (at the offsets `filled`
// names: "$X", "${…}", "$(…)", "$1", a backquoted command) left empty,
// as it is when the variable is unset. The home folder filled in, and an
// expansion that is never empty, stay as parameters the reading after
// expands (out of single quotes).
std::string without_filled(const std::string& word, const FilledAt& filled) {
  std::string out;
  char quote = 0;
  size_t from = 0;
  auto copy = [&](size_t to) {
    for (size_t k = from; k < to; ++k) {
      const char c = word[k];
      out += c;
      if (quote != '\'' && c == '\\' && k + 1 < to)
        out += word[++k];
      else if (quote == 0 && (c == '\'' || c == '"'))
        quote = c;
      else if (quote == c)
        quote = 0;
    }
  };
  for (uint32_t at : filled) {
    if (at < from || at >= word.size()) continue;
    copy(at);
    size_t end = at;  // not the start of a piece this reading measures
    if (word[at] == '`')
      end = std::min(word.find('`', at + 1), word.size() - 1) + 1;
    else if (word[at] == '$')
      end = expansion_end(word, at).value_or(at + 1);  // a lone '$' is cut alone
    const std::string kept =
        word[at] == '$' ? emptied_text(std::string_view(word).substr(at, end - at)) : "";
    if (!kept.empty()) out += quote == '\'' ? "'" + kept + "'" : kept;
    from = end;
  }
  copy(word.size());
  return out;
}

class ShReader {
 public:
  // `data`: the text is data that the checks read as commands only to be
  // safe (a here-document body, an arithmetic expression); its own command
  // words do not run, so they mark nothing hidden, while the substitutions in
  // it run as everywhere.
  // `filled`: what an outer shell filled in of the text (FilledAt).
  ShReader(std::string_view text, int depth, ParsedCommand& model, bool data = false,
           const FilledAt& filled = {})
      : chars_(collect_chars(text)), n_(chars_.size()), depth_(depth), model_(model), data_(data) {
    placed_ = model_.commands.size();
    if (depth_ > 0 || data_) flow_.script(t_same_shell && !data_);
    if (t_same_shell && !data_) {
      held_ = t_same_shell->same_shell();
      same_shell_ = std::exchange(t_same_shell, nullptr);
    }
    if (const auto* given = std::exchange(t_script_parameters, nullptr); given && !data_)
      held_.parameters(*given);
    if (const std::string_view shell = std::exchange(t_script_shell, {}); !shell.empty() && !data_)
      held_.declarations_known(shell);
    if (may_redefine_tests(text)) held_.tests_redefined();
    if (filled.empty()) return;
    // A cut of what an outer shell filled in is of its value, not of one
    // this text spells out.
    held_.filled_in();
    filled_.assign(n_, false);
    size_t next = 0;
    for (size_t byte = 0, k = 0; byte < text.size() && k < n_; ++k) {
      while (next < filled.size() && filled[next] < byte) ++next;
      if (next < filled.size() && filled[next] == byte) filled_[k] = true;
      utf8::next(text, byte);
    }
    // What runs depends on text no check has seen, unless each piece is a
    // variable of the runner's environment, which the agent does not write,
    // or gives no more than letters, which make no other command.
    std::vector<bool> hiding = filled_;
    for (size_t k = 0; k < n_; ++k)
      if (hiding[k] && begins_letters_or_nothing(chars_, k)) hiding[k] = false;
    if (!data_ && std::ranges::find(hiding, true) != hiding.end() &&
        !(depth_ == 1 && filled_from_environment(chars_, hiding, t_line)))
      model_.hidden = model_.dynamic = true;
  }

  void run() {
    size_t i = 0;
    while (i < n_) {
      const char32_t c = chars_[i];
      pos_ = i;
      if (!in_word_) word_start_ = i;
      if (in_array_ && (c == ')' || utf8::is_white_space(c) || is_line_break(c))) {
        // The elements of "NAME=(a b)" stay in the one word.
        in_array_ = c != ')';
        append(in_array_ ? U' ' : c);
        ++i;
      } else if (c == '(' && !in_array_ && opens_array()) {
        in_array_ = true;
        append(c);
        ++i;
      } else if (braces_open_ > 0 && (c == '<' || c == '>') && i + 1 < n_ && chars_[i + 1] == '(') {
        // A process substitution inside "${…}" runs as anywhere.
        i = process_substitution(i + 2);
        append_placeholder();
      } else if (braces_open_ > 0 &&
                 (is_separator(c) || utf8::is_white_space(c) || c == '<' || c == '>')) {
        // Inside "${…}" a parenthesis, bar, semicolon, blank, line break or
        // angle bracket is the pattern's or the word's ("${X%@(a|b)}",
        // "${X:-a #}"): the shell reads on to the closing brace. A blank in
        // a default is where the word may split.
        if (c == ' ' || c == '\t' || c == '\n') blank_in_braces(i);
        append(c);
        ++i;
      } else if (const auto in = c == '\n' ? loop_goes_on_at(i + 1) : std::nullopt) {
        // Read on from the "in", past what lies between at once.
        finish_word();
        i = *in;
      } else if (is_separator(c)) {
        finish_simple(operator_at(i));
        // An arithmetic command ("(( x = 5 ))", "for ((…))") may give any
        // name in it a number: its text is read once, to the parenthesis
        // that closes it, and taken where it closes (read as commands, it
        // is a subshell's), or past that.
        if (!arithmetic_.empty() && i > arithmetic_end_)
          held_.arithmetic(std::exchange(arithmetic_, {}));
        if (c == '(' && i + 1 < n_ && chars_[i + 1] == '(' && i >= arithmetic_end_) {
          size_t depth = 0;
          for (arithmetic_end_ = i; arithmetic_end_ < n_; ++arithmetic_end_)
            if (chars_[arithmetic_end_] == '(')
              ++depth;
            else if (chars_[arithmetic_end_] == ')' && --depth == 0)
              break;
          arithmetic_ = text_of(chars_, i + 2, arithmetic_end_);
        }
        if (c == '(') held_.parenthesis(true, closes_at_once(i + 1));
        if (c == ')') held_.parenthesis(false, false);
        if (!arithmetic_.empty() && i == arithmetic_end_)
          held_.arithmetic(std::exchange(arithmetic_, {}));
        if (c == '(' || c == ')') flow_.parenthesis(c == '(', c == '(' && closes_at_once(i + 1));
        ++i;
        if (c == '\n' && !heredocs_.empty()) i = read_heredoc_bodies(i);
      } else if (utf8::is_white_space(c)) {
        // The shell ends a word at a space or a tab alone: a Unicode blank,
        // a vertical tab, a form feed or a carriage return is in it. The
        // value of a word written as an assignment goes on past it, as the
        // shell reads it ("d=x<U+00A0>echo rm -rf ~" runs rm, "env d=x…"
        // too); elsewhere the words read here may not be the shell's.
        if (c != ' ' && c != '\t') {
          if (in_word_ && word_assigns()) {
            append(c);
            ++i;
            continue;
          }
          words_unsure_ = true;
        }
        finish_word();
        ++i;
      } else if (c == '#' && !in_word_) {
        // A comment, to the end of the line.
        while (i < n_ && !is_line_break(chars_[i])) ++i;
      } else if (c == '$' && i + 1 < n_ && chars_[i + 1] == '\'') {
        if (is_filled(i)) mark_filled();
        i = read_ansi_c(i + 2);
      } else if (c == '$' && i + 1 < n_ && chars_[i + 1] == '"') {
        if (is_filled(i)) mark_filled();
        i = read_double(i + 2);
      } else if (c == '\'') {
        i = read_single(i);
      } else if (c == '"') {
        i = read_double(i + 1);
      } else if (c == '\\') {
        if (i + 1 >= n_) {
          ++i;
        } else if (chars_[i + 1] == '\n') {
          // "$\<line break>{" still opens an expansion.
          if (dollar_at_ == i - 1) dollar_at_ = i + 1;
          i += 2;
        } else {
          append(chars_[i + 1], is_filled(i + 1));
          i += 2;
        }
      } else if (c == '`') {
        i = backquote_substitution(i + 1);
        append_substitution(false);
      } else if (c == '$' && i + 1 < n_ &&
                 (chars_[i + 1] == '(' ||
                  (opens_command_group(chars_, i) && !(i > 0 && dollar_at_ == i - 1)))) {
        i = command_substitution(i + 2, chars_[i + 1] == '{');
        append_substitution(false);
      } else if (const std::optional<size_t> end = bracket_arithmetic(i, false)) {
        i = *end;
        append_substitution(false);
      } else if (c == '<' || c == '>') {
        i = redirection(i);
      } else {
        // Only a "${" opens: a bare '{' inside one is text, and the first
        // '}' after it closes ("${X:-{}; cmd" runs cmd).
        if (c == '{' && i > 0 && dollar_at_ == i - 1)
          open_brace(i - 1);
        else if (c == '}' && braces_open_ > 0)
          close_brace(i);
        // A '$' that ends "$$" begins nothing.
        if (c == '$') dollar_at_ = i > 0 && dollar_at_ == i - 1 ? std::string::npos : i;
        append(c, begins_expansion(chars_, i) || is_filled(i));
        ++i;
      }
    }
    pos_ = n_;
    finish_simple();
    if (same_shell_) same_shell_->keep_losses(held_);
  }

  // An unquoted here-document's body line as the shell hands it on: its
  // substitutions run (quotes mean nothing there) and what it fills in is
  // marked; a backslash before '$', '`' or itself is taken away, so that
  // "\\$X" is the "$X" the shell reading the body expands.
  std::string expand_body(FilledAt& filled) {
    word_.clear();
    word_filled_.clear();
    for (size_t i = 0; i < n_;) {
      const char32_t c = chars_[i];
      if (c == '\\' && i + 1 < n_ &&
          (chars_[i + 1] == '$' || chars_[i + 1] == '`' || chars_[i + 1] == '\\')) {
        append(chars_[i + 1], is_filled(i + 1));
        i += 2;
      } else {
        i = take_expanding(i);
      }
    }
    filled = std::move(word_filled_);
    word_filled_.clear();
    return std::move(word_);
  }

 private:
  bool is_filled(size_t i) const { return i < filled_.size() && filled_[i]; }

  // The operator that ends a command at separator i: "&&", "||", "|",
  // "&", ";", a line break or a parenthesis.
  std::string operator_at(size_t i) const {
    const char32_t c = chars_[i];
    const char32_t next = i + 1 < n_ ? chars_[i + 1] : 0;
    if ((c == '&' || c == '|') && next == c) return c == '&' ? "&&" : "||";
    std::string out;
    utf8::append(out, c);
    return out;
  }

  // Only blanks stand between i and a ')': "()" after a function's name.
  bool closes_at_once(size_t i) const {
    while (i < n_ && is_blank(chars_[i])) ++i;
    return i < n_ && chars_[i] == ')';
  }

  // At a line break after "for NAME" or "select NAME": the shell reads on
  // over line breaks and comments to an "in" that goes on with the loop;
  // where it begins.
  std::optional<size_t> loop_goes_on_at(size_t i) const {
    const size_t words = words_.size() + (in_word_ ? 1 : 0);
    if (words != 2 || !heredocs_.empty() || !words_pieces_[0].empty() ||
        !is_one_of(words_[0], {"for", "select"}))
      return std::nullopt;
    return in_follows(chars_, i);
  }

  // What follows in the word was filled in by a shell: any text.
  void mark_filled() {
    word_filled_.push_back(static_cast<uint32_t>(word_.size()));
    in_word_ = true;
  }

  void append(char32_t c, bool filled = false) {
    if (filled) mark_filled();
    utf8::append(word_, c);
    in_word_ = true;
  }

  void append_placeholder() {
    mark_filled();
    word_ += kSubstitution;
  }

  // What the substitution just read stands for: the number an arithmetic
  // expansion of numbers alone gives ("$((0-1))" is "-1"), the folder it
  // prints where its text tells, or the placeholder. Unquoted, a folder
  // with a blank splits into words there ("$(dirname \"$HOME x/y\")" is
  // "~" and "x"), where the substitution begins the word.
  void append_substitution(bool quoted = true) {
    if (settled_path_ && settled_path_->find_first_of(" \t") != std::string::npos) {
      if (!quoted && word_.empty()) return append_split(*std::exchange(settled_path_, {}));
      // Whole, the home followed by a blank ("~ x") is no home.
      if (!quoted || (settled_path_->starts_with('~') &&
                      settled_path_->find_first_of(" \t") < settled_path_->find('/')))
        settled_path_.reset();
    }
    if (settled_path_) {
      word_ += *settled_path_;
      in_word_ = true;
      settled_path_.reset();
      return;
    }
    if (!settled_) return append_placeholder();
    word_ += std::to_string(*settled_);
    in_word_ = true;
    settled_.reset();
  }

  // The words a substitution that begins a word prints unquoted: each but
  // the last a word of its own, the last going on with what follows, read
  // as written from the substitution on.
  void append_split(const std::string& printed) {
    for (size_t from = printed.find_first_not_of(" \t"); from != std::string::npos;) {
      const size_t blank = printed.find_first_of(" \t", from);
      word_ += printed.substr(from, blank - from);
      in_word_ = true;
      if (blank == std::string::npos) break;
      finish_word();
      from = printed.find_first_not_of(" \t", blank);
    }
    word_start_ = pos_;
  }

  // The marks of FilledAt for the text of chars [from, to).
  FilledAt filled_in(size_t from, size_t to) const {
    FilledAt out;
    if (filled_.empty()) return out;
    std::string text;
    for (size_t k = from; k < to && k < n_; ++k) {
      if (filled_[k]) out.push_back(static_cast<uint32_t>(text.size()));
      utf8::append(text, chars_[k]);
    }
    return out;
  }

  // An assignment as the shell reads it: bash's "NAME+=value" only in the
  // reading at best (HeldWrites::appends).
  static bool assigns(std::string_view w) {
    if (!is_assignment(w)) return false;
    const size_t eq = w.find('=');
    return HeldWrites::appends() || w[eq - 1] != '+';
  }

  // The word being read as written, made once for the readings that ask.
  const std::string& written_word() const {
    if (written_from_ != word_start_ || written_to_ != pos_) {
      written_ = text_of(chars_, word_start_, pos_);
      written_from_ = word_start_;
      written_to_ = pos_;
    }
    return written_;
  }
  mutable std::string written_;
  mutable size_t written_from_ = 0, written_to_ = 0;

  void finish_word() {
    if (!in_word_) return;
    if (redirect_pending_) {
      model_.redirect_targets.push_back(std::move(word_));
    } else if (here_string_pending_) {
      here_string_ = InputText{std::move(word_), std::move(word_filled_)};
    } else if (push_value_words()) {
    } else if (!splits_at_blanks()) {
      push_written(std::move(word_), written_pieces(), std::move(word_filled_), written_word());
    } else {
      push_split_words();
    }
    word_printing_ = true;
    word_assigns_.reset();
    word_filled_.clear();
    redirect_pending_ = false;
    here_string_pending_ = false;
    word_.clear();
    in_word_ = false;
    braces_open_ = 0;
    braces_.clear();
    open_braces_.clear();
    open_not_splitting_ = 0;
    blanks_.clear();
  }

  // What the line assigns, read where a word first needs it.
  static const LineAssigned* line_assigned() {
    if (!t_line_assigned) return nullptr;
    if (!*t_line_assigned)
      *t_line_assigned = LineAssigned{kept_line_assignments(t_line, true), sets_ifs(t_line)};
    return &**t_line_assigned;
  }

  // The values the line, and the script read here, give the variable:
  // all of them, however long.
  std::vector<std::string> values_of(const std::string& name) {
    std::vector<std::string> out;
    if (const LineAssigned* line = line_assigned())
      if (const auto found = line->values->find(name); found != line->values->end())
        out = found->second;
    // A script's own, read once for its reader (not again for each body
    // of data read inside it).
    if (depth_ > 0 && !data_ && !t_script.empty() && t_script != t_line) {
      if (!own_assigned_) own_assigned_ = kept_line_assignments(t_script, true);
      if (const auto found = own_assigned_->find(name); found != own_assigned_->end())
        out.insert(out.end(), found->second.begin(), found->second.end());
    }
    return out;
  }

  // A word that is a variable the line gives values, used unquoted where
  // a value splits ("v='-rf /'; rm $v"), or an array's elements ("a=(-rf
  // /); rm \"${a[@]}\"", "${a[1]}" any of them): each word they may give
  // stands in its place, an element that is another variable ("a=($v)")
  // giving that one's too. False where the word is none of those, or past
  // the bytes read.
  bool push_value_words() {
    if (!filled_in(word_start_, pos_).empty() || assigns(word_) ||
        (!words_.empty() && is_one_of(words_[0], {"case", "[["})))
      return false;
    const std::optional<NamedWord> named = named_word(written_word());
    if (!named) return false;
    // A command word of one variable is spelled from its values where the
    // command is finished (command_word_spellings); an array's elements
    // are read here, the first of them the command.
    const bool command_word = std::ranges::all_of(words_, [&](const std::string& w) {
      return assigns(w) || is_one_of(w, {"{", "}", "do", "fi", "then", "else", "done", "if", "elif",
                                         "while", "until", "!", "time"});
    });
    if (command_word && !named->element) return false;
    if (t_fields_spent) {
      model_.hidden = model_.dynamic = true;
      return false;
    }
    // Past the bound on what is read and made the words are not read: the
    // command cannot be read before it runs.
    const size_t bound = 8 * t_line.size() + 64 * 1024;
    const auto spend = [&](size_t bytes) {
      t_field_bytes += bytes;
      if (t_field_bytes > bound) t_fields_spent = true;
      return !t_fields_spent;
    };
    const bool ifs = line_assigned() && line_assigned()->ifs;
    const auto key = std::make_tuple(named->name, named->quoted, named->element);
    auto known = value_words_.find(key);
    if (known == value_words_.end()) {
      std::vector<std::string> words;
      bool splits = false;
      // A word that is another variable the line gives values ("w=\"$v /\"")
      // stands for those, a few levels deep, each name once; an element
      // written so may have split where the array was made ("a=($v)") or
      // not ("a=(\"$v\")"): both.
      std::set<std::string> seen{named->name};
      std::set<std::string> made;
      std::function<void(const std::string&, bool, int)> add = [&](const std::string& value,
                                                                   bool whole, int level) {
        if (!spend(value.size() + 1)) return;
        std::vector<std::string> fields =
            whole ? std::vector<std::string>{value} : value_fields(value, ifs);
        splits = splits || fields.size() > 1 || (fields.size() == 1 && fields[0] != value);
        for (std::string& field : fields) {
          if (const std::optional<std::string> inner = whole_variable(field);
              inner && level < 4 && (!whole || named->element) && seen.insert(*inner).second)
            for (const std::string& held : values_of(*inner)) {
              if (whole) add(held, true, level + 1);
              add(held, false, level + 1);
            }
          if (made.insert(field).second) words.push_back(std::move(field));
        }
      };
      for (const std::string& value : values_of(named->name)) add(value, named->quoted, 0);
      if (!splits && !(named->element && words.size() > 1)) words.clear();
      known = value_words_.emplace(key, std::move(words)).first;
    }
    size_t bytes = 0;
    for (const std::string& w : known->second) bytes += w.size() + 1;
    if (t_fields_spent || !spend(bytes)) {
      model_.hidden = model_.dynamic = true;
      return false;
    }
    if (known->second.empty()) return false;
    std::vector<std::string> words = known->second;
    if (command_word) model_.dynamic = true;
    for (std::string& w : words) {
      WordForms forms;
      if (w.find_first_of("$`*?[{~\\") != std::string::npos) forms.push_back(read_word_pieces(w));
      const bool cut = w.find_first_of("$`") != std::string::npos;
      push_word(std::move(w), std::move(forms), {}, false, false, cut);
    }
    return true;
  }

  // A word as written: bare (is_bare), or quoted so that it stays a word
  // where what it expands is empty, as each parameter "\"$@\"" gives does.
  void push_written(std::string word, WordForms pieces, FilledAt filled, std::string_view written) {
    // An assignment is a name written plain before its "=": a quoted or
    // escaped one ("\\X=1", "\"X\"=1") makes a command word instead.
    const bool written_as_command =
        is_assignment(word) && !written_assignment(written) && filled_in(word_start_, pos_).empty();
    words_unsure_ = words_unsure_ || (prefix_ && written_as_command && assigns(word));
    if (written_as_command && written_command_ == SIZE_MAX) written_command_ = words_.size();
    bool bare = is_bare(written);
    // bash reads "time" as its keyword only where it begins a pipeline as
    // written (no quote or escape), with no redirection before it; anywhere
    // else it runs the program, as dash does everywhere. zsh's and ksh's
    // rules the reader does not follow: there it stays bare.
    if (bare && word == "time" && is_one_of(held_.known_shell(), {"", "bash"}) &&
        (joined_lines(written) != "time" || redirected_ || (after_pipe_ && words_.empty())))
      bare = false;
    push_word(std::move(word), std::move(pieces), std::move(filled), bare,
              !bare || written.starts_with('"'), cut_at_blanks(written));
  }

  void push_word(std::string word, WordForms pieces, FilledAt filled, bool bare, bool quoted,
                 bool cut) {
    // "NAME+=value" appends in bash, zsh and ksh; dash runs it as a
    // command: read as the command, the line is one that cannot be read
    // whole.
    if (prefix_ && is_assignment(word) && !assigns(word)) leave_unread();
    prefix_ = prefix_ && (assigns(word) || is_one_of(word, {"{", "!", "if", "then", "else", "elif",
                                                            "do", "while", "until"}));
    words_.push_back(std::move(word));
    words_pieces_.push_back(std::move(pieces));
    words_filled_.push_back(std::move(filled));
    words_bare_.push_back(bare);
    words_cut_.push_back(cut);
    words_quoted_.push_back(quoted);
    words_printing_.push_back(word_printing_);
    const size_t loops = held_.loops();
    held_.word(words_.back(), words_pieces_.back());
    const WordForms& forms = words_pieces_.back();
    flow_.word(words_.back(), forms.empty() || (forms.size() == 1 && forms[0].size() == 1 &&
                                                forms[0][0].kind == PieceKind::kLiteral &&
                                                forms[0][0].text == words_.back()));
    if (held_.loops() > loops) loop_starts_.push_back(model_.commands.size());
    if (held_.loops() < loops && !loop_starts_.empty()) {
      rerun_loop_body(loop_starts_.back());
      loop_starts_.pop_back();
    }
  }

  // A "${" at chars_[dollar] opens, its '$' the last of the word.
  void open_brace(size_t dollar) {
    ++braces_open_;
    open_braces_.push_back(braces_.size());
    const bool splits = is_splitting_default(std::u32string_view(chars_.data(), n_), dollar);
    if (!splits) ++open_not_splitting_;
    braces_.push_back({{word_.size() - 1, std::string::npos}, {dollar, n_}, splits});
  }

  void close_brace(size_t i) {
    --braces_open_;
    if (open_braces_.empty()) return;
    Brace& b = braces_[open_braces_.back()];
    b.in_word.close = word_.size();
    b.written.close = i;
    if (!b.splits) --open_not_splitting_;
    open_braces_.pop_back();
  }

  // A blank at i inside "${…}": the word splits there when each "${" open
  // around it takes a default.
  void blank_in_braces(size_t i) {
    if (open_not_splitting_ == 0) blanks_.push_back({word_.size(), i});
  }

  // The word splits at a blank of an unquoted default, unless it assigns
  // a variable or stands where the shell splits nothing ("X=${Y:-a b} cmd",
  // "export X=${Y:-a b}", "case ${X:-a b} in", "[[ ${X:-a b} ]]").
  bool splits_at_blanks() const {
    if (blanks_.empty()) return false;
    if (!words_.empty() && is_one_of(words_[0], {"case", "[["})) return false;
    if (!assigns(word_)) return true;
    return !std::ranges::all_of(words_, [&](const std::string& w) { return assigns(w); }) &&
           !is_one_of(words_[0], {"export", "local", "declare", "typeset", "readonly"});
  }

  // The words an unquoted default splits the word into, each with what
  // its written text may become (remote/shell/default_split.h).
  void push_split_words() {
    std::vector<size_t> byte_of;  // beside chars_ from word_start_: the byte in `written`
    std::string written;
    for (size_t k = word_start_; k < pos_ && k < n_; ++k) {
      byte_of.push_back(written.size());
      utf8::append(written, chars_[k]);
    }
    byte_of.push_back(written.size());
    const auto at = [&](size_t k) { return byte_of[std::min(k, pos_) - word_start_]; };
    std::vector<BraceSpan> in_word, in_written;
    for (const Brace& b : braces_) {
      // Only those a blank stands in (blanks_ is in the order of the text).
      const auto blank =
          std::ranges::lower_bound(blanks_, b.written.open, {}, &std::pair<size_t, size_t>::second);
      if (blank == blanks_.end() || blank->second > b.written.close) continue;
      in_word.push_back(b.in_word);
      in_written.push_back({at(b.written.open), at(b.written.close)});
    }
    std::vector<size_t> word_blanks, written_blanks;
    for (const auto& [word_at, char_at] : blanks_) {
      word_blanks.push_back(word_at);
      written_blanks.push_back(at(char_at));
    }
    std::vector<CutWord> words = cut_at_blanks(word_, word_filled_, in_word, word_blanks);
    const std::vector<CutWord> writings =
        cut_at_blanks(written, filled_in(word_start_, pos_), in_written, written_blanks);
    for (size_t k = 0; k < words.size() && k < writings.size(); ++k)
      if (!writings[k].text.empty())
        push_written(std::move(words[k].text), pieces_of(writings[k].text, writings[k].filled),
                     std::move(words[k].filled), writings[k].text);
  }

  // The pieces of the word that ends here, read from its text as written
  // with what an outer shell filled in of it; one unknown piece when its
  // braces make too many words. What was filled in may be empty: the words
  // the text makes without it are among those it may become; and in a
  // script read again, so may each parameter of its own.
  WordForms written_pieces() const {
    // Most words are plain text: their text tells all (SimpleCommand::pieces).
    constexpr std::u32string_view kRead = U"\\'\"$`*?[{~";
    if (std::none_of(chars_.begin() + static_cast<std::ptrdiff_t>(word_start_),
                     chars_.begin() + static_cast<std::ptrdiff_t>(std::min(pos_, n_)),
                     [&](char32_t c) { return kRead.contains(c) || c < 0x07; }) &&
        std::none_of(
            filled_.begin() + static_cast<std::ptrdiff_t>(std::min(word_start_, filled_.size())),
            filled_.begin() + static_cast<std::ptrdiff_t>(std::min(pos_, filled_.size())),
            [](bool f) { return f; }))
      return {};
    return pieces_of(written_word(), filled_in(word_start_, pos_));
  }

  // What a word written as `written` may become, with what an outer shell
  // filled in of it (written_pieces).
  WordForms pieces_of(const std::string& written, const FilledAt& filled) const {
    std::optional<WordForms> forms = written_word_pieces(written, filled);
    if (!forms) return {{{PieceKind::kUnknown, written}}};
    // A script read again: a here-document's body, or one nested deeper.
    const bool read_again = depth_ > 0 || data_;
    // A variable of the script may still be empty where the word is used,
    // unless a write before holds there ("X=1 true", "(X=1)" and "unset X"
    // leave it as it was).
    const auto holds = [this](std::string_view piece) { return held_.holds_piece(piece); };
    if (filled.empty())
      return read_again ? with_emptied(std::move(*forms), holds) : std::move(*forms);
    // A piece filled in runs to the word's end: emptied, it is cut from
    // the text as written.
    const std::optional<WordForms> emptied = written_word_pieces(without_filled(written, filled));
    if (!emptied) return {{{PieceKind::kUnknown, written}}};
    for (WordPieces& form : with_emptied(*emptied, holds))
      if (std::ranges::find(*forms, form) == forms->end()) forms->push_back(std::move(form));
    return std::move(*forms);
  }

  void finish_simple(std::string_view end = {}) {
    finish_word();
    const bool hidden = model_.hidden;
    // A here-document the command opened, when no here-string comes after it.
    const bool document = !here_string_ && heredocs_.size() > command_docs_;
    if (document) here_string_ = InputText{{}, {}, true};
    const size_t scripts = model_.scripts.size();
    held_.runs(words_, words_pieces_);
    const CommandPlace place = flow_.place();
    t_words_cut = &words_cut_;
    finish_command(words_, depth_, model_, words_pieces_, std::move(words_filled_),
                   std::move(here_string_), &held_, std::move(words_bare_), written_command_);
    t_words_cut = nullptr;
    // The command stands where it was read; those read inside it (its
    // substitutions, a script it hands on) inside that too.
    for (; placed_ < model_.commands.size(); ++placed_) {
      CommandPlace& at = model_.commands[placed_].place;
      if (!at.placed) {
        at = place;
        model_.commands[placed_].redirected = redirected_;
        continue;
      }
      at.scopes.insert(at.scopes.begin(), place.scopes.begin(), place.scopes.end());
    }
    flow_.command(end, !words_.empty());
    // What the command writes holds for those after it.
    // Where the shell's words are not the reader's, the command it runs is
    // not the one read: what it writes may not be made, as where a
    // redirection fails.
    held_.command(words_, words_pieces_, end, words_printing_, words_quoted_,
                  redirected_ || words_unsure_);
    if (document && model_.scripts.size() > scripts) heredocs_.back().script = scripts;
    command_docs_ = heredocs_.size();
    if (data_) model_.hidden = hidden;
    here_string_.reset();
    // A pipeline goes on past a line break or a "&" ("|&") with no command.
    if (end == "|")
      after_pipe_ = true;
    else if (!words_.empty() || end == "(")
      after_pipe_ = false;
    redirected_ = false;
    words_unsure_ = false;
    written_command_ = SIZE_MAX;
    prefix_ = true;
    here_string_pending_ = false;
    words_.clear();
    words_pieces_.clear();
    words_filled_.clear();
    words_bare_.clear();
    words_cut_.clear();
    words_quoted_.clear();
    words_printing_.clear();
  }

  size_t read_single(size_t i) {
    if (i + 1 >= n_ || chars_[i + 1] == '\'') {
      in_word_ = true;
      return std::min(i + 2, n_);
    }
    size_t j = i + 1;
    for (; j < n_ && chars_[j] != '\''; ++j) append(chars_[j], is_filled(j));
    in_word_ = true;
    return std::min(j + 1, n_);
  }

  // $'…' from the position after its opening quote: the backslash escapes
  // of C (\n, \t, \xHH, \NNN, \uHHHH, \cX, ...) are applied, as the shell does.
  size_t read_ansi_c(size_t i) {
    in_word_ = true;
    std::u32string decoded;
    bool ended = false;  // past a NUL an escape made, nothing is kept
    while (i < n_ && chars_[i] != '\'') {
      if (chars_[i] != '\\') {
        if (!ended) append(chars_[i], is_filled(i));
        ++i;
        continue;
      }
      decoded.clear();
      i = decode_ansi_c_escape(chars_, i, decoded);
      for (char32_t d : decoded) {
        ended = ended || d == 0;
        if (!ended) append(d);
      }
    }
    return std::min(i + 1, n_);
  }

  // Double-quoted text from the position after the opening quote.
  size_t read_double(size_t i) {
    while (i < n_) {
      const char32_t c = chars_[i];
      if (c == '"') {
        in_word_ = true;
        return i + 1;
      }
      if (c == '\\') {
        if (i + 1 < n_) {
          append(chars_[i + 1], is_filled(i + 1));
          i += 2;
        } else {
          append('\\');
          ++i;
        }
      } else {
        i = take_expanding(i, true);
      }
    }
    in_word_ = true;
    return n_;
  }

  // Where the shell expands (in double quotes, in an unquoted
  // here-document): a substitution at i runs and stands as one filled
  // piece; any other character is taken as it is. Returns the position
  // after it. `in_double`: in double quotes.
  size_t take_expanding(size_t i, bool in_double = false) {
    const char32_t c = chars_[i];
    if (c == '$' && i + 1 < n_ && (chars_[i + 1] == '(' || opens_command_group(chars_, i))) {
      i = command_substitution(i + 2, chars_[i + 1] == '{');
      append_substitution();
      return i;
    }
    if (const std::optional<size_t> end = bracket_arithmetic(i, true)) {
      append_substitution();
      return *end;
    }
    if (c == '`') {
      i = backquote_substitution(i + 1, in_double);
      append_substitution();
      return i;
    }
    append(c, begins_expansion(chars_, i) || is_filled(i));
    return i + 1;
  }

  // "$(" … ")" from the position after "$(": the inner text is read as
  // commands, except plain arithmetic "$((…))". Returns the position after ")".
  // `group`: from after the "${" of "${ …; }", whose commands run in the
  // shell itself, up to its closing '}'.
  size_t command_substitution(size_t i, bool group = false) {
    ClosingParen closing = group ? find_closing_group(chars_, i) : find_closing_paren(chars_, i);
    const std::string& inner = closing.inner;
    const bool arithmetic = !group && inner.starts_with('(');
    settled_.reset();
    settled_path_.reset();
    if (arithmetic && inner.ends_with(')'))
      settled_ = arithmetic_value(std::string_view(inner).substr(1, inner.size() - 2));
    if (!arithmetic) {
      const size_t before = model_.commands.size();
      parse_inner(inner, filled_in(i, closing.end));
      word_printing_ = word_printing_ && always_prints(inner);
      settled_path_ = folder_printed(inner, before);
    } else if (inner.find("$(") != std::string::npos || inner.find('`') != std::string::npos)
      read_data(inner, depth_ + 1);
    model_.dynamic = true;
    return closing.end;
  }

  // "$[" … "]" at i, the older spelling of "$((…))" some shells read and
  // others take as text: read as arithmetic only where the text between
  // holds nothing that another shell would cut or expand (no blank, quote,
  // operator or expansion; in quotes, no quote or expansion), so that both
  // readings are the one word. Returns the position after "]", or nothing
  // where it is read as text.
  std::optional<size_t> bracket_arithmetic(size_t i, bool quoted) {
    if (chars_[i] != '$' || i + 1 >= n_ || chars_[i + 1] != '[') return std::nullopt;
    const std::u32string_view plain = U"_@#+-*/%~!^=,?:.";
    size_t j = i + 2;
    for (; j < n_ && chars_[j] != ']'; ++j) {
      const char32_t c = chars_[j];
      const bool kept = quoted ? !std::u32string_view(U"\"$`\\[").contains(c)
                               : is_digit(c) || (c < 128 && std::isalpha(static_cast<int>(c))) ||
                                     plain.contains(c);
      if (!kept) return std::nullopt;
    }
    if (j >= n_) return std::nullopt;
    settled_ = arithmetic_value(text_of(chars_, i + 2, j));
    model_.dynamic = true;
    return j + 1;
  }

  // "`" … "`" from the position after the opening backquote.
  // A backquoted substitution from the position after its '`': its text
  // runs to the next '`' that no backslash escapes, and within it a
  // backslash before '$', '`' or another backslash is taken away ("`dirname
  // \`dirname x\``" runs "dirname `dirname x`"), and in double quotes
  // (`in_double`) one before '"' too. Returns the position after the
  // closing '`'.
  size_t backquote_substitution(size_t i, bool in_double = false) {
    std::string inner;
    FilledAt inner_filled;
    size_t j = i;
    for (; j < n_ && chars_[j] != '`'; ++j) {
      if (chars_[j] == '\\' && j + 1 < n_ &&
          (chars_[j + 1] == '$' || chars_[j + 1] == '`' || chars_[j + 1] == '\\' ||
           (in_double && chars_[j + 1] == '"')))
        ++j;
      if (is_filled(j)) inner_filled.push_back(static_cast<uint32_t>(inner.size()));
      utf8::append(inner, chars_[j]);
    }
    settled_.reset();
    settled_path_.reset();
    const size_t before = model_.commands.size();
    parse_inner(inner, inner_filled);
    word_printing_ = word_printing_ && always_prints(inner);
    settled_path_ = folder_printed(inner, before);
    model_.dynamic = true;
    return std::min(j + 1, n_);
  }

  size_t redirection(size_t i) {
    redirected_ = true;
    const bool handle_number = in_word_ && std::all_of(word_.begin(), word_.end(), [](char ch) {
                                 return (ch >= '0' && ch <= '9') || ch == '&';
                               });
    if (handle_number) {
      word_.clear();
      in_word_ = false;
    } else {
      finish_word();
    }
    const char32_t op = chars_[i++];
    if (i < n_ && chars_[i] == '(') return process_substitution(i + 1);
    if (op == '<' && i < n_ && chars_[i] == '<') return here_redirection(i + 1);
    while (i < n_ && (chars_[i] == '>' || chars_[i] == '|')) ++i;
    if (i < n_ && chars_[i] == '&') {
      ++i;
      while (i < n_ && (is_digit(chars_[i]) || chars_[i] == '-')) ++i;
      return i;
    }
    if (op == '>') {
      redirect_pending_ = true;
      return i;
    }
    redirect_pending_ = false;
    return skip_input_word(skip_blanks(i));
  }

  // A process substitution in either direction, from the position after
  // its '(': the inner text runs. Returns the position after its ')'.
  size_t process_substitution(size_t i) {
    ClosingParen closing = find_closing_paren(chars_, i);
    parse_inner(closing.inner, filled_in(i, closing.end));
    return closing.end;
  }

  // A substitution's text, run by a subshell of this one: of the same
  // shell, where the script's is known, with the same parameters.
  void parse_inner(std::string_view text, const FilledAt& filled) {
    const std::vector<std::string>* given = held_.positional();
    if (given && !parameters_within_bound(*given)) {
      leave_unread();
      given = nullptr;
    }
    t_script_shell = held_.known_shell();
    t_script_parameters = given;
    parse_sh(text, depth_ + 1, model_, filled);
    t_script_shell = {};
    t_script_parameters = nullptr;
  }

  // After "<<": a here-string "<<<word", or a here-document "<<DELIM" or
  // "<<-DELIM" whose body follows the end of the line.
  size_t here_redirection(size_t i) {
    redirect_pending_ = false;
    if (i < n_ && chars_[i] == '<') {
      // The word is read as any word is, and kept for the command.
      here_string_pending_ = true;
      return skip_blanks(i + 1);
    }
    return read_heredoc_opener(chars_, i, heredocs_);
  }

  size_t skip_blanks(size_t i) const {
    while (i < n_ && is_blank(chars_[i])) ++i;
    return i;
  }

  // Passes over the file word of an input redirection; a substitution in it
  // still runs.
  size_t skip_input_word(size_t i) {
    return redirect_word_end(chars_, i, [&](size_t at, char kind) {
      return kind == '`' ? backquote_substitution(at) : command_substitution(at, kind == '{');
    });
  }

  // Here-document bodies, from the start of the line after the one that
  // opened them. Each body line is read as commands of its own (an unquoted
  // body expands substitutions, and a body fed to a shell runs), so a quote
  // left open in a body line cannot hide the lines after the body.
  size_t read_heredoc_bodies(size_t i) {
    i = pass_heredoc_bodies(
        chars_, i, heredocs_,
        [&](const std::string& line, size_t from, const HereDoc& doc, bool closing) {
          const FilledAt filled = filled_in(from, from + collect_chars(line).size());
          // The closing line is no part of the body the shell reads.
          auto add_to_script = [&](const std::string& text) {
            if (doc.script && !closing) model_.scripts[*doc.script].text += text + "\n";
          };
          // The shell the body is fed to, where it is bash, zsh or ksh.
          const std::string_view shell =
              doc.script ? known_shell(model_.scripts[*doc.script].shell) : std::string_view();
          if (doc.quoted || depth_ >= kMaxParseDepth) add_to_script(line);
          if (doc.quoted) return read_data(line, depth_, filled, shell);
          if (depth_ >= kMaxParseDepth) return read_data(line, depth_);
          FilledAt expanded_filled;
          const std::string expanded =
              ShReader(line, depth_, model_, true, filled).expand_body(expanded_filled);
          add_to_script(expanded);
          read_data(expanded, depth_, expanded_filled, shell);
        });
    heredocs_.clear();
    command_docs_ = 0;
    return i;
  }

  // The word read so far is "NAME=" or "NAME+=", which a "(" makes an
  // array.
  bool opens_array() const {
    if (!in_word_ || !word_.ends_with('=')) return false;
    std::string_view name(word_.data(), word_.size() - 1);
    if (name.ends_with('+')) name.remove_suffix(1);
    return !name.empty() && !is_digit(static_cast<unsigned char>(name[0])) &&
           std::ranges::all_of(name, is_name_byte);
  }

  std::vector<char32_t> chars_;
  size_t n_;
  int depth_;
  ParsedCommand& model_;
  std::string word_;
  bool in_word_ = false;
  // How many "${" of the word being read are open, with braces in them.
  size_t braces_open_ = 0;
  // Each "${" of the word being read, in the word and as written (chars_),
  // and whether it takes a default the shell splits; those still open, and
  // how many of them take none; the blanks at which the word splits
  // (offset in the word, position in chars_).
  struct Brace {
    BraceSpan in_word;
    BraceSpan written;
    bool splits = false;
  };
  std::vector<Brace> braces_;
  std::vector<size_t> open_braces_;
  size_t open_not_splitting_ = 0;
  std::vector<std::pair<size_t, size_t>> blanks_;
  size_t dollar_at_ = std::string::npos;  // the last '$' read unquoted
  // Inside the parentheses of an array "NAME=(a b)".
  bool in_array_ = false;
  std::vector<std::string> words_;
  // Beside words_: what each word may become (SimpleCommand::pieces).
  std::vector<WordForms> words_pieces_;
  // Where the word being read began, and where the reading stands.
  size_t word_start_ = 0;
  size_t pos_ = 0;
  // Beside words_: what the shell fills in of each word; and of the word
  // being read.
  std::vector<FilledAt> words_filled_;
  FilledAt word_filled_;
  // Beside words_: written with no quotes (is_bare).
  std::vector<bool> words_bare_;
  // Each word may be cut into several by what it expands (cut_at_blanks).
  std::vector<bool> words_cut_;
  // Beside words_: stays a word where what it expands is empty (push_written).
  std::vector<bool> words_quoted_;
  // Beside chars_: filled in by an outer shell (empty when nothing was).
  std::vector<bool> filled_;
  bool redirect_pending_ = false;
  // The command being read has a redirection.
  bool redirected_ = false;
  // The command read last ended in a "|": the next begins no pipeline.
  bool after_pipe_ = false;
  // A word of the command the shell ends elsewhere, or an assignment it
  // does not take as one.
  bool words_unsure_ = false;
  // The first word written as an assignment the shell does not take as one
  // (a quoted or escaped name): the command word.
  size_t written_command_ = SIZE_MAX;
  // Every word of the command so far is an assignment (or a reserved word
  // before it).
  bool prefix_ = true;
  // The word being read is an assignment as written, once asked.
  std::optional<bool> word_assigns_;
  bool word_assigns() {
    if (!word_assigns_) word_assigns_ = assigns(word_) && written_assignment(written_word());
    return *word_assigns_;
  }
  // The word being read is a here-string's; the last one of the command.
  bool here_string_pending_ = false;
  std::optional<InputText> here_string_;
  std::vector<HereDoc> heredocs_;
  // How many of heredocs_ were opened before the command being read.
  size_t command_docs_ = 0;
  bool data_ = false;
  // The value of the arithmetic expansion command_substitution read last,
  // where numbers alone make it.
  std::optional<long long> settled_;
  // What the command or backquoted substitution read last prints, where
  // its text tells (folder_printed).
  std::optional<std::string> settled_path_;
  // The folder a substitution whose text is one dirname of a plain path
  // prints ("$(dirname ~/x/y)" is "~/x"), as the commands its reading
  // recorded from `before` on tell: a dirname of one nested tells too.
  // A realpath, or a readlink that makes a path whole (-f, -e, -m), of a
  // path from the root or a home prints it, as read here (its links are
  // not known). A path may begin with "$HOME" (then a slash or a blank).
  // Options that change no more
  // than how the line ends come before it.
  std::optional<std::string> folder_printed(std::string_view inner, size_t before) const {
    if (inner.find_first_of(";&|\n<>") != std::string_view::npos ||
        model_.commands.size() <= before)
      return std::nullopt;
    const SimpleCommand& c = model_.commands.back();
    if (!is_one_of(c.program, {"dirname", "realpath", "readlink"}) || c.args.empty())
      return std::nullopt;
    bool whole = c.program != "readlink";
    for (size_t k = 0; k + 1 < c.args.size(); ++k) {
      const std::string& a = c.args[k];
      if (a == "--" && k + 2 == c.args.size()) break;
      if (a.starts_with("--")) {
        if (a != "--zero" && c.program == "dirname") return std::nullopt;
        if (a.starts_with("--canonicalize"))
          whole = true;
        else if (!is_one_of(a, {"--zero", "--quiet", "--no-newline", "--silent", "--no-symlinks",
                                "--strip"}))
          return std::nullopt;
        continue;
      }
      if (a.size() < 2 || a[0] != '-' || a.find_first_not_of("zqnsefm", 1) != std::string::npos)
        return std::nullopt;
      // realpath's -e and -m tell only what must exist, -s reads no links.
      if (c.program == "dirname" && a != "-z") return std::nullopt;
      if (c.program == "readlink" && a.find_first_of("fem") != std::string::npos) whole = true;
    }
    std::string path = c.args.back();
    for (std::string_view home : {"$HOME", "${HOME}"})
      if (path.starts_with(home) && (path.size() == home.size() || path[home.size()] == '/' ||
                                     path[home.size()] == ' ' || path[home.size()] == '\t'))
        path.replace(0, home.size(), "~");
    if (!whole || path.empty() || path.starts_with('-') ||
        path.find_first_of("\n*?[{$\\'\"`") != std::string::npos)
      return std::nullopt;
    if (c.program == "dirname") return folder_above(path);
    if (path.starts_with('/') || path.starts_with('~')) return path;
    return std::nullopt;
  }
  // Which variables hold a value where the command being read runs; the
  // shell's that an eval's script ran in, when this is one.
  HeldWrites held_;
  // What the script read here assigns, read where a word first needs it.
  std::shared_ptr<const AssignedValues> own_assigned_;
  // The words each variable used whole gives (push_value_words), by its
  // name and whether it is quoted or an array's element: none where it
  // stays one word.
  std::map<std::tuple<std::string, bool, bool>, std::vector<std::string>> value_words_;
  CommandFlow flow_;
  // The model's commands before this have their place.
  size_t placed_ = 0;
  // Where the body of each loop open begins among the model's commands.
  std::vector<size_t> loop_starts_;

  // The loop whose body begins at the model's command `first` has just
  // ended: a write in it that may leave a name empty reaches the commands
  // before it on the next round, where the name holds no longer.
  void rerun_loop_body(size_t first) {
    const std::set<std::string>& lost = held_.loop_losses();
    // A value the body gives a name is not the one a write before the loop
    // spelled out, from the second round on.
    const std::set<std::string>& rewritten = held_.loop_rewrites();
    if (!rewritten.empty() || !lost.empty())
      for (size_t k = first; k < model_.commands.size(); ++k)
        std::erase_if(model_.commands[k].spelled, [&](const std::string& name) {
          return rewritten.contains(name) || lost.contains(name);
        });
    if (lost.empty()) return;
    auto lost_piece = [&](std::string_view piece) {
      return lost.contains(std::string(expanded_name(piece)));
    };
    for (size_t k = first; k < model_.commands.size(); ++k) {
      SimpleCommand& c = model_.commands[k];
      if (std::erase_if(c.held, [&](const std::string& name) { return lost.contains(name); }) == 0)
        continue;
      // A script read again spells out what an empty name leaves.
      if (depth_ > 0 || data_)
        for (WordForms& forms : c.pieces)
          if (!forms.empty())
            forms =
                with_emptied(std::move(forms), [&](std::string_view p) { return !lost_piece(p); });
    }
  }
  HeldWrites* same_shell_ = nullptr;
  // Where the arithmetic command read last ends, and its text.
  size_t arithmetic_end_ = 0;
  std::string arithmetic_;
  // Beside words_: each command substitution in the word prints something
  // (always_prints); and of the word being read.
  std::vector<bool> words_printing_;
  bool word_printing_ = true;
  void read_data(std::string_view text, int depth, const FilledAt& filled = {},
                 std::string_view shell = {}) {
    if (depth >= kMaxParseDepth || !draw(text.size())) {
      model_.hidden = model_.dynamic = true;
      return;
    }
    ShReader reader(text, depth, model_, true, filled);
    if (!shell.empty()) reader.held_.declarations_known(shell);
    reader.run();
  }
};

}  // namespace

bool line_writes(std::string_view line, std::string_view name) {
  return first_write(line, name, false).has_value();
}

void parse_sh(std::string_view text, int depth, ParsedCommand& model, const FilledAt& filled) {
  // Past the levels read, or past the verdict's budget of work, what runs
  // is not known to any check.
  if (depth >= kMaxParseDepth || !draw(text.size())) {
    model.hidden = model.dynamic = true;
    return;
  }
  if (depth > 0) {
    const std::string_view outer = t_script;
    t_script = text;
    ShReader(text, depth, model, false, filled).run();
    t_script = outer;
    return;
  }
  const std::string_view outer = t_line;
  std::optional<LineAssigned> assigned;
  std::optional<LineAssigned>* const outer_assigned = std::exchange(t_line_assigned, &assigned);
  const size_t outer_field_bytes = std::exchange(t_field_bytes, 0);
  const bool outer_fields_spent = std::exchange(t_fields_spent, false);
  const int outer_checks = t_checks;
  const int outer_lookups = t_lookups;
  const int outer_code_lookups = t_code_lookups;
  const size_t outer_listed_words = std::exchange(t_listed_words, 0);
  t_line = text;
  t_checks = t_lookups = t_code_lookups = 0;
  ShReader(text, depth, model, false, filled).run();
  // A positional parameter held where it was read holds only where nothing
  // on the line may move it and every "set --" gives it a word.
  const size_t never_empty = never_empty_parameters(model);
  for (SimpleCommand& c : model.commands)
    std::erase_if(c.held, [&](const std::string& name) {
      return !name.empty() && name[0] >= '0' && name[0] <= '9' &&
             (name.size() > 1 || static_cast<size_t>(name[0] - '0') > never_empty);
    });
  t_line = outer;
  t_line_assigned = outer_assigned;
  t_field_bytes = outer_field_bytes;
  t_fields_spent = outer_fields_spent;
  t_checks = outer_checks;
  t_lookups = outer_lookups;
  t_code_lookups = outer_code_lookups;
  t_listed_words = outer_listed_words;
}

namespace {

ParsedCommand fresh_model(std::string_view text) {
  ParsedCommand model;
  parse_sh(text, 0, model);
  return model;
}

}  // namespace

ParsedCommand parse_sh_new(std::string_view text) {
  // The checks of a line read the same long texts again (the line, what it
  // spells out): they are kept for the verdict with its statements.
  return text.size() >= kLongText ? *parse_sh_kept(text) : fresh_model(text);
}

std::shared_ptr<const ParsedCommand> parse_sh_kept(std::string_view text) {
  // The models a verdict's readings made of its statements and stages,
  // which the line spelled out and the readings read again and again; a
  // model made while the reading is at its best is not the same.
  auto& kept = KeptByText<ParsedCommand>::here();
  const bool keeps = !read_at_best();
  if (keeps)
    if (std::shared_ptr<const ParsedCommand> found = kept.find(text)) {
      draw(text.size());
      return found;
    }
  auto model = std::make_shared<const ParsedCommand>(fresh_model(text));
  if (keeps) kept.keep(text, model);
  return model;
}

namespace {

// Scans from `start` for the ')' that closes a level opened before it
// (with `stop`; else to the end), past quotes, "${…}" and comments. At the
// line break after here-document openers, `bodies(from, docs)` passes over
// their bodies and returns where the text goes on.
template <class Bodies>
ClosingParen scan_to_paren(const std::vector<char32_t>& chars, size_t start, bool stop,
                           Bodies&& bodies) {
  int level = 1;
  char32_t quote = 0;
  std::vector<HereDoc> heredocs;
  for (size_t i = start; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '$' && i + 1 < chars.size() && chars[i + 1] == '$') {
      ++i;  // "$$" begins nothing
    } else if (c == '$' && i + 1 < chars.size() && chars[i + 1] == '{') {
      // Its blanks, comment marks and parentheses are the word's.
      i = braces_end(chars, i) - 1;
    } else if (c == '#' &&
               (i == start || utf8::is_white_space(chars[i - 1]) || is_separator(chars[i - 1]))) {
      // A comment: its quotes and brackets mean nothing.
      while (i + 1 < chars.size() && !is_line_break(chars[i + 1])) ++i;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '<' && i + 1 < chars.size() && chars[i + 1] == '<') {
      // A here-document body may hold quotes and brackets of its own.
      if (i + 2 < chars.size() && chars[i + 2] == '<')
        i += 2;
      else
        i = read_heredoc_opener(chars, i + 2, heredocs) - 1;
    } else if (c == '\n' && !heredocs.empty()) {
      i = bodies(i + 1, heredocs) - 1;
      heredocs.clear();
    } else if (c == '(') {
      ++level;
    } else if (c == ')') {
      if (level == 1 && stop) return {text_of(chars, start, i), i + 1};
      level = std::max(1, level - 1);
    }
  }
  return {text_of(chars, start, chars.size()), chars.size()};
}

}  // namespace

ClosingParen find_closing_paren(const std::vector<char32_t>& chars, size_t start) {
  return scan_to_paren(chars, start, true, [&](size_t from, const std::vector<HereDoc>& docs) {
    return pass_heredoc_bodies(chars, from, docs,
                               [](const std::string&, size_t, const HereDoc&, bool) {});
  });
}

std::string without_heredoc_bodies(std::string_view text) {
  const std::vector<char32_t> chars = utf8::decode_all(text);
  std::string out;
  size_t copied = 0;  // chars before it are in `out`
  scan_to_paren(chars, 0, false, [&](size_t from, const std::vector<HereDoc>& docs) {
    // Only substitutions of an unquoted body run; a document no line
    // closes runs to the end of the text.
    out += text_of(chars, copied, from);
    copied = pass_heredoc_bodies(
        chars, from, docs, [&](const std::string&, size_t line, const HereDoc& doc, bool closing) {
          if (doc.quoted || closing) return;
          for (size_t k = line; k < chars.size() && chars[k] != '\n'; ++k) {
            if (chars[k] == '\\') {
              ++k;
            } else if (chars[k] == '$' && k + 1 < chars.size() && chars[k + 1] == '(') {
              const ClosingParen sub = find_closing_paren(chars, k + 2);
              out += sub.inner + "\n";
              k = sub.end - 1;
            } else if (chars[k] == '`') {
              size_t to = k + 1;
              while (to < chars.size() && chars[to] != '`') ++to;
              out += text_of(chars, k + 1, to) + "\n";
              k = to;
            }
          }
        });
    return copied;
  });
  return out + text_of(chars, copied, chars.size());
}

namespace {

// How a POSIX shell's arguments read: whether a cluster held "c" (the
// script is an operand) or "s" (the script is its input), and where the
// operands begin. "-o NAME", "+O NAME", "--rcfile FILE" take the next word;
// "--" and "-" end the options.
struct ShellOptions {
  bool command = false;
  bool from_input = false;
  size_t operands = 0;
};

ShellOptions shell_options(const std::vector<std::string>& args) {
  ShellOptions out;
  size_t k = 0;
  for (; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "-" || a == "--") {
      out.from_input = out.from_input || a == "-";
      ++k;
      break;
    }
    // A lone "+" is an option word that sets nothing.
    if (a.empty() || (a[0] != '-' && a[0] != '+') || a == "-") break;
    if (a.starts_with("--")) {
      if (a == "--rcfile" || a == "--init-file") ++k;
      continue;
    }
    for (size_t j = 1; j < a.size(); ++j) {
      if (a[j] == 'c') out.command = true;
      if (a[j] == 's') out.from_input = true;
      if (a[j] == 'o' || a[j] == 'O') ++k;
    }
  }
  out.operands = std::min(k, args.size());
  return out;
}

// Where the script stands among a shell's arguments: its first operand
// once a cluster held "c" ("-c", "-lc", "-c -e", "-ec -o errexit").
std::optional<size_t> script_at(const std::vector<std::string>& args) {
  const ShellOptions options = shell_options(args);
  if (!options.command || options.operands >= args.size()) return std::nullopt;
  return options.operands;
}

// The words joined by blanks, with what the shell filled in of each.
std::string join_words(const std::vector<std::string>& words, const std::vector<FilledAt>& filled,
                       FilledAt& joined_filled) {
  std::string out;
  for (size_t k = 0; k < words.size(); ++k) {
    if (k > 0) out += ' ';
    if (k < filled.size())
      for (uint32_t at : filled[k]) joined_filled.push_back(static_cast<uint32_t>(out.size()) + at);
    out += words[k];
  }
  return out;
}

// What the shell filled in of `code`, a script taken from one of the
// words: the whole word, or its end ("--command=…", "-cSCRIPT").
FilledAt filled_of(const std::string& code, const std::vector<std::string>& words,
                   const std::vector<FilledAt>& filled) {
  for (size_t k = 0; k < words.size() && k < filled.size(); ++k) {
    if (!words[k].ends_with(code)) continue;
    const size_t shift = words[k].size() - code.size();
    FilledAt out;
    for (uint32_t at : filled[k])
      if (at >= shift) out.push_back(static_cast<uint32_t>(at - shift));
    return out;
  }
  return {};
}

// A command word whose text is only known when it runs: a substitution, a
// variable, or a pattern or brace list the shell expands ("/bin/r?",
// "{rm,-rf,x}").
bool made_at_run_time(std::string_view w) {
  if (w.find(kSubstitution) != std::string_view::npos || made_by_variable(w)) return true;
  if (w == "[" || w == "[[") return false;
  if (w.find_first_of("*?[") != std::string_view::npos) return true;
  const size_t open = w.find('{');
  return open != std::string_view::npos && w.find(',', open) != std::string_view::npos;
}

// What the line assigns, and the script being read below it: in a script
// a shell reads again, its own values and those an eval's shell has.
std::shared_ptr<const AssignedValues> known_assignments() {
  std::shared_ptr<const AssignedValues> line = kept_line_assignments(t_line);
  if (t_script.empty() || t_script == t_line) return line;
  // A script read below the line asks for them again at each word: what
  // the two give together is kept for the verdict while they stay.
  struct Joined {
    std::string line, script;
    size_t epoch = 0;
    bool at_best = false;
    std::shared_ptr<const AssignedValues> values;
  };
  static thread_local Joined t_joined;
  std::shared_ptr<const AssignedValues> script = kept_line_assignments(t_script);
  const size_t epoch = budget_epoch();
  if (epoch != 0 && t_joined.epoch == epoch && t_joined.at_best == read_at_best() &&
      t_joined.line == t_line && t_joined.script == t_script)
    return t_joined.values;
  auto assigned = std::make_shared<AssignedValues>(*line);
  for (const auto& [name, values] : *script) {
    std::vector<std::string>& to = (*assigned)[name];
    to.insert(to.end(), values.begin(), values.end());
  }
  if (epoch != 0 && !budget_spent()) {
    t_joined = Joined{std::string(t_line), std::string(t_script), epoch, read_at_best(), assigned};
    at_verdict_end([] { t_joined = Joined{}; });
  }
  return assigned;
}

// The values the line gives the variable one piece "$NAME" or "${NAME}"
// names, each plain text; nothing when it gives none, or one that is not
// plain, or past the look-ups read.
std::optional<std::vector<std::string>> line_values(std::string_view piece) {
  const std::string_view name = expanded_name(piece);
  if (name.empty() || expansion_end(piece, 0) != std::optional<size_t>(piece.size()) ||
      piece.size() != name.size() + (piece.starts_with("${") ? 3 : 1))
    return std::nullopt;
  if (++t_lookups > kMostLookups) return std::nullopt;
  const std::shared_ptr<const AssignedValues> known = known_assignments();
  const AssignedValues& assigned = *known;
  const auto values = assigned.find(std::string(name));
  if (values == assigned.end() || std::ranges::any_of(values->second, [](const std::string& v) {
        return v.empty() || !std::ranges::all_of(v, [](char c) {
                 return is_name_char(c) || c == '/' || c == '.' || c == '~' || c == '-';
               });
      }))
    return std::nullopt;
  return values->second;
}

// What a word made of variables `assigned` gives values may spell ("e=ev;
// ${e}al", "e=eval; f=$e; $f", "e=evalx; ${e%x}"): each variable in it
// replaced by a value or what an operator may leave of one,
// a few levels deep, a few spellings at most; only those with no '$' or
// backquote left.
std::vector<std::string> spellings_from(const AssignedValues& assigned, std::string_view word) {
  constexpr size_t kMostSpellings = 4;
  constexpr int kLevels = 4;
  std::vector<std::string> out;
  std::vector<std::string> pending{std::string(word)};
  for (int level = 0; level < kLevels && !pending.empty(); ++level) {
    std::vector<std::string> next;
    for (const std::string& w : pending)
      for (std::string& spelled : assigned_values(assigned, w, CutPlaces::kAnywhere)) {
        std::vector<std::string>& to =
            spelled.find_first_of("$`") == std::string::npos ? out : next;
        if (to.size() < kMostSpellings && std::ranges::find(to, spelled) == to.end())
          to.push_back(std::move(spelled));
      }
    pending = std::move(next);
  }
  return out;
}

// The same with the values the line gives, or nothing past the look-ups
// read.
std::vector<std::string> line_spellings(std::string_view word) {
  // Only a word whose first '$' begins a variable's name is looked up.
  std::string_view named = word.substr(std::min(word.find('$'), word.size()));
  if (named.starts_with("${")) named.remove_prefix(1);
  if (named.size() < 2 || !is_name_char(named[1]) || ++t_lookups > kMostLookups) return {};
  return spellings_from(*known_assignments(), word);
}

// The name of the variable the text is, whole ("$X", "${X}"), or nothing.
std::string_view whole_variable(std::string_view text) {
  const std::string_view name = expanded_name(text);
  const bool braced = text.starts_with("${");
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) ||
      text.size() != name.size() + (braced ? 3 : 1) || (braced && !text.ends_with('}')))
    return {};
  return name;
}

// What a command word may spell where each expansion in it but the
// variables the line gives values (or an operator on one, "${e%x}") is
// empty, as a substitution that prints nothing, an unset variable or no
// positional parameters leave it ("$(true)$e", "${x:-}$e", "$@$e"), and where its quotes cut a
// variable's name short ("$e\"al\"" and "\"$e\"al" are "eval" for e=ev): each form's spelling, with
// the values in place; none for a form with a pattern.
std::vector<std::string> emptied_spellings(const WordForms& forms) {
  // A word that is one variable was looked up by its text.
  const auto one_variable = [](const WordPieces& form) {
    return form.size() == 1 && form[0].kind == PieceKind::kUnknown &&
           !whole_variable(form[0].text).empty();
  };
  if (std::ranges::all_of(forms, one_variable) || ++t_code_lookups > kMostLookups) return {};
  const std::shared_ptr<const AssignedValues> known = known_assignments();
  const AssignedValues& assigned = *known;
  std::vector<std::string> out;
  for (const WordPieces& form : forms) {
    std::string word;
    bool read = true;
    for (const WordPiece& p : form) {
      const std::string_view text = p.text;
      if (p.kind == PieceKind::kPattern ||
          (p.kind == PieceKind::kLiteral && text.find_first_of("$`") != std::string_view::npos)) {
        read = false;
        break;
      }
      if (p.kind == PieceKind::kLiteral) {
        word += text;
        continue;
      }
      for (size_t i = 0; i < text.size();) {
        if (text[i] == '`') {
          i = std::min(text.find('`', i + 1), text.size() - 1) + 1;
          continue;
        }
        const std::optional<size_t> end = text[i] == '$' ? expansion_end(text, i) : std::nullopt;
        if (!end) {
          word += text[i++];
          continue;
        }
        const std::string_view piece = text.substr(i, *end - i);
        const std::string_view name = whole_variable(piece);
        if (!name.empty() && assigned.contains(std::string(name)))
          word.append("${").append(name).append("}");
        // A removal, replacement or substring of one ("${e%x}") is read
        // with what it may leave.
        const std::string_view cut = expanded_name(piece);
        if (name.empty() && !cut.empty() && assigned.contains(std::string(cut)) &&
            cut_of(piece, cut))
          word += piece;
        i = *end;
      }
    }
    if (!read || word.find('$') == std::string::npos) continue;
    for (std::string& spelled : spellings_from(assigned, word))
      if (std::ranges::find(out, spelled) == out.end()) out.push_back(std::move(spelled));
  }
  return out;
}

// A command word that may leave no word at all: written bare (is_bare),
// with a form each of whose pieces may be empty where it runs (a variable
// no write before holds, a substitution, "${X:-}").
bool may_be_nothing(const WordForms& forms, bool bare, const HeldWrites* held) {
  if (!bare || forms.empty()) return false;
  const auto holds = [held](std::string_view piece) { return held && held->holds_piece(piece); };
  return std::ranges::any_of(with_emptied(forms, holds),
                             [](const WordPieces& form) { return form.empty(); });
}

// A command read in place of another that xargs runs is given what xargs
// adds ("xargs $e -rf"): the last of those recorded from `before` on.
void mark_handed_on(ParsedCommand& model, size_t before, bool via_xargs) {
  for (size_t k = model.commands.size(); via_xargs && k > before; --k)
    if (model.commands[k - 1].program != "popd") {
      model.commands[k - 1].via_xargs = true;
      break;
    }
}

// What the command word words[i] may spell: by its text, else by its
// pieces with the expansions around its variables left empty.
std::vector<std::string> command_word_spellings(const std::vector<std::string>& words,
                                                const std::vector<WordForms>& pieces, size_t i) {
  std::vector<std::string> out = line_spellings(words[i]);
  if (out.empty() && i < pieces.size()) out = emptied_spellings(pieces[i]);
  return out;
}

// A POSIX shell started without a script: it reads the commands from its
// input ("… | sh", "bash -s", "bash <<< …").
// A path to the process's own input ("/dev/stdin"): a script read from it
// is what the input holds.
bool is_input_path(std::string_view path) {
  // As the system reads it: a run of slashes is one, and a "." step none.
  std::string plain;
  for (size_t at = 0; at < path.size();) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string_view step = path.substr(at, end - at);
    if (!step.empty() && step != ".") plain.append("/").append(step);
    at = end + 1;
  }
  return path.starts_with('/') && !path.ends_with('/') &&
         is_one_of(plain, {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0", "/proc/thread-self/fd/0"});
}

bool reads_script_from_input(const std::vector<std::string>& args) {
  const ShellOptions options = shell_options(args);
  return options.from_input || options.operands >= args.size() ||
         is_input_path(args[options.operands]);
}

// One more level of a reading a command nests in itself ("find -exec find
// -exec …", "for a do for b do …"), counted in `depth` while it lasts:
// past the levels read, read() is false.
class NestedLevel {
 public:
  explicit NestedLevel(int& depth) : depth_(depth), read_(depth < kMaxParseDepth) { ++depth_; }
  ~NestedLevel() { --depth_; }
  NestedLevel(const NestedLevel&) = delete;
  NestedLevel& operator=(const NestedLevel&) = delete;
  bool read() const { return read_; }

 private:
  int& depth_;
  bool read_;
};

// The commands that find runs for each file ("-exec rm {} ;"), each up to
// its ";" or "+"; `bare` beside the words as finish_command takes it.
void find_actions(const std::vector<std::string>& args, const std::vector<FilledAt>& filled,
                  const std::vector<WordForms>& pieces, const std::vector<bool>& bare,
                  const std::vector<bool>& cut, int depth, ParsedCommand& model) {
  for (size_t k = 0; k < args.size(); ++k) {
    if (!is_one_of(args[k], {"-exec", "-execdir", "-ok", "-okdir"})) continue;
    // Its arguments arrive at run time, as after xargs.
    std::vector<std::string> inner{"xargs"};
    std::vector<FilledAt> inner_filled(1);
    std::vector<WordForms> inner_pieces(1);
    std::vector<bool> inner_bare(1);
    // find runs them with no shell: a word is cut where the line's shell cut it.
    std::vector<bool> inner_cut(1);
    size_t bytes = 0;
    for (++k; k < args.size() && args[k] != ";" && args[k] != "+"; ++k) {
      inner.push_back(args[k]);
      inner_filled.push_back(k < filled.size() ? filled[k] : FilledAt{});
      inner_pieces.push_back(k < pieces.size() ? pieces[k] : WordForms{});
      inner_bare.push_back(k < bare.size() && bare[k]);
      inner_cut.push_back(k < cut.size() && cut[k]);
      bytes += args[k].size() + 1;
    }
    // Each action is read again as a command of its own, one inside
    // another ("find -exec find -exec …"): each draws on the verdict's
    // budget for the words it copies, and past the levels read what runs
    // is not read.
    static thread_local int t_actions_depth = 0;
    const NestedLevel level(t_actions_depth);
    if (!level.read() || !draw(bytes)) {
      model.hidden = model.dynamic = true;
      return;
    }
    if (inner.size() > 1) {
      t_words_cut = cut.size() == args.size() ? &inner_cut : nullptr;
      finish_command(std::move(inner), depth, model, std::move(inner_pieces),
                     std::move(inner_filled), std::nullopt, nullptr, std::move(inner_bare));
    }
  }
}

// The texts xargs, parallel or find put the paths they hand on in place of,
// in the words after `words[0..end)`: "{}" always (find's -exec, parallel),
// and what the last of xargs's -I, -i or --replace names, its options read
// with their one table (remote/shell/xargs_options.h), or parallel's -I or
// --replace.
std::vector<std::string> replaced_texts(const std::vector<std::string>& words, size_t end) {
  std::string named;
  const std::vector<std::string> before(words.begin(),
                                        words.begin() + static_cast<std::ptrdiff_t>(end));
  for (size_t k = 0; k < end; ++k) {
    if (program_name(words[k]) == "parallel") {
      for (size_t o = k + 1; o < end; ++o) {
        const std::string& w = words[o];
        if (w == "-I" && o + 1 < end) named = words[o + 1];
        if (w.starts_with("-I") && w.size() > 2) named = w.substr(2);
        if (w.starts_with("--replace=")) named = w.substr(10);
      }
      continue;
    }
    if (program_name(words[k]) != "xargs") continue;
    // Its options up to the command it runs, which may be another xargs.
    size_t o = k + 1;
    while (o < end && words[o] != "--") {
      const std::optional<size_t> taken = xargs_option_words(before, o);
      if (!taken) break;
      if (std::optional<std::string> text = xargs_replace_text(before, o)) named = std::move(*text);
      o += *taken;
    }
    k = o - 1;
  }
  std::vector<std::string> out{"{}"};
  if (!named.empty() && named != "{}") out.push_back(named);
  return out;
}

// Each `text` in the word stands for what is filled in there: written as a
// substitution, marked in `filled`.
void mark_replaced(std::string& word, FilledAt& filled, std::string_view text) {
  if (word.find(text) == std::string::npos) return;
  std::string out;
  FilledAt marks;
  size_t next = 0;
  for (size_t i = 0; i < word.size();) {
    while (next < filled.size() && filled[next] < i) ++next;
    if (word.compare(i, text.size(), text) == 0) {
      marks.push_back(static_cast<uint32_t>(out.size()));
      out += kSubstitution;
      i += text.size();
      continue;
    }
    if (next < filled.size() && filled[next] == i)
      marks.push_back(static_cast<uint32_t>(out.size()));
    out += word[i++];
  }
  word = std::move(out);
  filled = std::move(marks);
}

// Reads a script handed to a shell into the model and keeps it there;
// `same_shell` when the shell reading the line runs it (eval).
void read_script(const std::string& text, const FilledAt& filled,
                 std::vector<std::string> parameters, bool handed, int depth, ParsedCommand& model,
                 bool same_shell = false) {
  const size_t before = model.commands.size();
  parse_sh(text, depth + 1, model, filled);
  model.scripts.push_back({text, std::move(parameters), handed, depth + 1, before, same_shell});
}

// The parameter expansion that gives what a replacement string of parallel
// at word[i] stands for, and the string's width: "{}" is "$1", "{//}" its
// folder, "{/}" its last name, "{.}" it without its extension; "{2}",
// "{2//}" and the like the same of the second input source or column; the
// job numbers "{#}" and "{%}" are digits. `custom` is the text -I names,
// standing for "$1".
std::optional<std::pair<std::string, size_t>> replacement_at(const std::string& word, size_t i,
                                                             const std::string& custom) {
  if (!custom.empty() && word.compare(i, custom.size(), custom) == 0)
    return std::pair{std::string("$1"), custom.size()};
  if (word[i] != '{') return std::nullopt;
  if (word.compare(i, 3, "{#}") == 0 || word.compare(i, 3, "{%}") == 0)
    return std::pair{std::string("1"), size_t{3}};
  size_t j = i + 1;
  while (j < word.size() && j - i < 4 && std::isdigit(static_cast<unsigned char>(word[j]))) ++j;
  const std::string number = j > i + 1 ? word.substr(i + 1, j - i - 1) : "1";
  static constexpr std::pair<std::string_view, std::string_view> kCuts[] = {
      {"}", ""}, {".}", "%.*"}, {"/}", "##*/"}, {"//}", "%/*"}, {"/.}", "##*/"},
  };
  for (const auto& [tail, cut] : kCuts) {
    if (word.compare(j, tail.size(), tail) != 0) continue;
    const std::string parameter =
        cut.empty() && number.size() == 1 ? "$" + number : "${" + number + std::string(cut) + "}";
    return std::pair{parameter, j - i + tail.size()};
  }
  return std::nullopt;
}

// A word with each replacement string of parallel in it written as the
// parameter expansion that gives the same text, with what the shell filled
// in of it kept in place. `quote`: the word's other text in single quotes,
// so that its blanks stay inside it.
std::string with_parameters(const std::string& word, const FilledAt& filled,
                            const std::string& custom, FilledAt& out_filled, bool& replaced,
                            bool quote) {
  std::string out = quote ? "'" : "";
  size_t next = 0;
  for (size_t i = 0; i < word.size();) {
    while (next < filled.size() && filled[next] < i) ++next;
    if (next < filled.size() && filled[next] == i)
      out_filled.push_back(static_cast<uint32_t>(out.size()));
    if (const auto hit = replacement_at(word, i, custom)) {
      const bool digits = hit->first == "1";
      out += quote ? "'" : "";
      out += digits ? hit->first : "\"" + hit->first + "\"";
      out += quote ? "'" : "";
      i += hit->second;
      replaced = true;
      continue;
    }
    if (quote && word[i] == '\'') {
      out += "'\\''";
      ++i;
      continue;
    }
    out += word[i++];
  }
  return quote ? out + "'" : out;
}

// The separator parallel's --colsep (or -C) names among its options.
std::optional<std::string> column_separator(const std::vector<std::string>& words, size_t from,
                                            size_t end) {
  std::optional<std::string> out;
  for (size_t k = from; k < end; ++k) {
    if ((words[k] == "--colsep" || words[k] == "-C") && k + 1 < end) out = words[k + 1];
    if (words[k].starts_with("--colsep=")) out = words[k].substr(9);
  }
  return out;
}

// The columns of an argument cut at any character of the separator, which
// is a pattern: an escape or a bracket in it may also stand for white space.
std::vector<std::string> columns(const std::string& argument, std::string separator) {
  if (separator.find_first_of("\\[") != std::string::npos) separator += " \t\n\r\f\v";
  std::erase(separator, '\\');
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at = argument.find_first_of(separator); at != std::string::npos;
       at = argument.find_first_of(separator, start)) {
    out.push_back(argument.substr(start, at - start));
    start = at + 1;
  }
  if (start > 0) out.push_back(argument.substr(start));
  return out;
}

// The script a wrapper hands a shell as the words from `from` on joined
// with blanks (watch, "sudo -s"), read as the script of "sh -c" is; after
// xargs, it holds the paths handed on where "{}" stood. parallel runs its
// command part (up to ":::") for each argument after ":::", put where a
// replacement string stands or after the command: the script holds "$1"
// there and those arguments are its parameters; when the arguments come
// from its input or from files ("::::"), it is handed them as xargs hands
// paths on. Its words are read both joined as they are and each kept whole
// (as quoted). With no command part, each argument is a script; so it may
// be when the command part is a shell's or eval's.
void read_joined_script(std::vector<std::string> words, std::vector<FilledAt> filled,
                        size_t wrapper, size_t from, bool via_xargs, int depth,
                        ParsedCommand& model) {
  const auto at = [](auto& list, size_t k) {
    return list.begin() + static_cast<std::ptrdiff_t>(k);
  };
  const bool parallel = program_name(words[wrapper]) == "parallel";
  size_t end = words.size();
  if (parallel)
    end = static_cast<size_t>(std::find_if(at(words, from), words.end(),
                                           [](const std::string& w) {
                                             return is_one_of(w, {":::", ":::+", "::::", "::::+"});
                                           }) -
                              words.begin());
  if (!parallel) {
    if (via_xargs)
      for (const std::string& text : replaced_texts(words, from))
        for (size_t k = from; k < words.size(); ++k) mark_replaced(words[k], filled[k], text);
    FilledAt joined_filled;
    const std::string joined =
        join_words({at(words, from), words.end()}, {at(filled, from), filled.end()}, joined_filled);
    read_script(joined, joined_filled, {}, via_xargs, depth, model);
    return;
  }
  const bool runs_code = std::any_of(at(words, from), at(words, end), [](const std::string& w) {
    return is_one_of(program_name(w), {"sh", "bash", "dash", "zsh", "ksh", "eval"});
  });
  const std::optional<std::string> separator = column_separator(words, wrapper + 1, from);
  std::vector<std::string> arguments{"parallel"};
  bool from_input = end == words.size();
  for (size_t k = end; k < words.size(); ++k) {
    if (is_one_of(words[k], {":::", ":::+"})) continue;
    if (is_one_of(words[k], {"::::", "::::+"})) {
      from_input = true;
      ++k;  // the file
      continue;
    }
    if (end == from || runs_code) read_script(words[k], filled[k], {}, false, depth, model);
    arguments.push_back(words[k]);
    if (separator && !separator->empty())
      for (std::string& column : columns(words[k], *separator))
        arguments.push_back(std::move(column));
  }
  if (end == from) return;
  const std::vector<std::string> custom = replaced_texts(words, from);
  const bool blanks = std::any_of(at(words, from), at(words, end), [](const std::string& w) {
    return w.find_first_of(" \t\n'\"") != std::string::npos;
  });
  for (const bool quote : {false, true}) {
    if (quote && !(blanks && runs_code)) break;
    std::string script;
    FilledAt script_filled;
    bool replaced = false;
    for (size_t k = from; k < end; ++k) {
      if (k > from) script += ' ';
      FilledAt word_filled;
      const std::string word =
          with_parameters(words[k], filled[k], custom.size() > 1 ? custom[1] : std::string(),
                          word_filled, replaced, quote && k > from);
      for (uint32_t offset : word_filled)
        script_filled.push_back(static_cast<uint32_t>(script.size()) + offset);
      script += word;
    }
    if (!replaced) script += " \"$1\"";
    read_script(script, script_filled, arguments, from_input, depth, model);
    model.scripts.back().each = true;
  }
}

// A shell that reads its script from its input: a here-string is its
// script, with these parameters ($0 the shell), which its reading holds
// where the line spells them out (`spelled`); one the shell filled in
// stays unread. A here-document's body is read line by line as it comes;
// the script kept for it gets its text then.
void read_input_script(const std::optional<InputText>& input, std::vector<std::string> parameters,
                       int depth, ParsedCommand& model, std::string_view shell = {},
                       bool spelled = false) {
  const bool read = input && depth + 1 < kMaxParseDepth;
  if (read) {
    if (input->document) {
      model.scripts.push_back({{}, std::move(parameters), false, depth + 1, model.commands.size()});
      model.scripts.back().shell = shell;
    } else {
      t_script_shell = known_shell(shell);
      const std::vector<std::string> given(parameters.begin() + (parameters.empty() ? 0 : 1),
                                           parameters.end());
      t_script_parameters = spelled ? &given : nullptr;
      read_script(input->text, input->filled, std::move(parameters), false, depth, model);
      t_script_parameters = nullptr;
      t_script_shell = {};
    }
  }
  if (!read || input->document || !input->filled.empty()) model.hidden = model.dynamic = true;
}

// Pieces of a code given values: where each begins and ends, and the
// values that may stand there.
using KnownPieces = std::vector<std::tuple<size_t, size_t, std::vector<std::string>>>;

// The code with each known piece in place given a value: one code for each
// value (up to a few), nothing where no piece is known.
std::vector<std::string> codes_with(const std::string& code, const KnownPieces& known) {
  constexpr size_t kMostCodes = 4;
  std::vector<std::string> out;
  size_t most = 0;
  for (const auto& [at, end, values] : known) most = std::max(most, values.size());
  for (size_t v = 0; v < std::min(most, kMostCodes); ++v) {
    std::string text;
    size_t from = 0;
    for (const auto& [at, end, values] : known) {
      text += code.substr(from, at - from) + values[std::min(v, values.size() - 1)];
      from = end;
    }
    out.push_back(text + code.substr(from));
  }
  return out;
}

// The code with each piece the shell filled in that follows a '$' in place
// given the values the line gives its variable: one code for each value
// (up to a few), nothing where no such piece is known.
std::vector<std::string> with_line_values(const std::string& code, const FilledAt& filled) {
  KnownPieces known;
  for (uint32_t at : filled) {
    // "$$b", or "${$b}" and "${$b:-x}" whose name it makes.
    const bool named = at > 0 && at < code.size() &&
                       (code[at - 1] == '$' || (at > 1 && code.substr(at - 2, 2) == "${"));
    if (!named) continue;
    const std::optional<size_t> end = expansion_end(code, at);
    if (!end) continue;
    std::optional<std::vector<std::string>> values =
        line_values(std::string_view(code).substr(at, *end - at));
    if (!values || values->empty()) continue;
    known.emplace_back(at, *end, std::move(*values));
  }
  return codes_with(code, known);
}

// The code with each piece the shell filled in that is one variable the
// line gives values ("$X", "${X}") in place given each value whole, as the
// eval runs it ("X='f() { …; }'; eval \"$X\""); a value that is itself one
// such variable is followed a few levels ("Y=$X"). One code for each value
// (up to a few); nothing where no such piece is known or past the
// look-ups read.
std::vector<std::string> with_whole_values(const std::string& code, const FilledAt& filled) {
  constexpr int kLevels = 4;
  std::vector<std::tuple<size_t, size_t, std::string_view>> named;
  for (uint32_t at : filled) {
    const std::optional<size_t> end = expansion_end(code, at);
    const std::string_view name =
        end ? whole_variable(std::string_view(code).substr(at, *end - at)) : std::string_view();
    if (!name.empty()) named.emplace_back(at, *end, name);
  }
  if (named.empty() || ++t_code_lookups > kMostLookups) return {};
  const std::shared_ptr<const AssignedValues> line_known = known_assignments();
  const AssignedValues& assigned = *line_known;
  KnownPieces known;
  for (const auto& [at, end, name] : named) {
    std::vector<std::string> values;
    std::vector<std::string> names{std::string(name)};
    for (int level = 0; level < kLevels && !names.empty(); ++level) {
      std::vector<std::string> next;
      for (const std::string& n : names)
        if (const auto found = assigned.find(n); found != assigned.end())
          for (const std::string& value : found->second) {
            const std::string_view inner = whole_variable(value);
            if (inner.empty())
              values.push_back(value);
            else
              next.emplace_back(inner);
          }
      names = std::move(next);
    }
    if (!values.empty()) known.emplace_back(at, end, std::move(values));
  }
  return codes_with(code, known);
}

// Code that a builtin or another program hands to a shell as text: it is
// read here like the script of "sh -c". True when the command was such a
// hand-over and nothing is left to record for it.
bool hands_over_code(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<FilledAt>& filled, const std::optional<InputText>& input,
                     int depth, ParsedCommand& model, HeldWrites* held) {
  if (program == "eval") {
    FilledAt joined_filled;
    const std::string joined = join_words(args, filled, joined_filled);
    t_same_shell = held;
    read_script(joined, joined_filled, {}, false, depth, model, true);
    t_same_shell = nullptr;
    // Code made as the line runs may unset any variable.
    if (held && !joined_filled.empty()) held->forget();
    // A '$' or "${" before a variable the line gives plain names ("b=HOME;
    // eval rm -rf \$$b", "eval rm -rf \${$b}") makes a parameter of each:
    // read with the name in its place, the code expands that variable.
    for (const std::string& code : with_line_values(joined, joined_filled))
      read_script(code, {}, {}, false, depth, model, true);
    // A variable the line gives code is read with that code in its place.
    for (const std::string& code : with_whole_values(joined, joined_filled))
      read_script(code, {}, {}, false, depth, model, true);
    return false;
  }
  if (program == "trap") {
    // Its code is a script the shell runs later, with the line's functions.
    size_t k = !args.empty() && args[0] == "--" ? 1 : 0;
    if (args.size() >= k + 2 && !args[k].empty() && args[k] != "-" && !args[k].starts_with('-'))
      read_script(args[k], k < filled.size() ? filled[k] : FilledAt{}, {}, false, depth, model);
    return false;
  }
  if (is_one_of(program, {"su", "runuser", "script", "flock"})) {
    if (auto code = script_option(args, {"-c", "--command"})) {
      parse_sh(*code, depth + 1, model, filled_of(*code, args, filled));
      return true;
    }
    // su without a script starts a shell that reads its input.
    if (is_one_of(program, {"su", "runuser"})) read_input_script(input, {"sh"}, depth, model);
    return false;
  }
  if (program == "sg") {
    auto code = script_option(args, {"-c"});
    if (!code && args.size() >= 2 && !args[0].starts_with('-')) code = args[1];
    if (code) parse_sh(*code, depth + 1, model, filled_of(*code, args, filled));
    return code.has_value();
  }
  return false;
}

// The text may name IFS, its quotes and backslashes aside: it holds "IF"
// or "FS".
bool may_name_ifs(std::string_view text) {
  std::string letters;
  for (const char c : text)
    if (!std::string_view("\"'\\").contains(c)) letters += c;
  return letters.contains("IF") || letters.contains("FS");
}

// The word is all the positional parameters, each a word: "$@" (or "${@}"),
// and unquoted $@ or $*.
// (A script read again may also have it empty.)
bool all_parameters_word(const WordForms& forms, bool bare) {
  bool listed = false;
  for (const WordPieces& form : forms) {
    if (form.empty()) continue;
    if (form.size() != 1 || form[0].kind != PieceKind::kUnknown) return false;
    const std::string_view text = form[0].text;
    listed = is_one_of(text, {"$@", "${@}"}) || (bare && is_one_of(text, {"$*", "${*}"}));
    if (!listed) return false;
  }
  return listed;
}

// Where a word is all the positional parameters and they are words the
// script spells out, the shell puts those words in its place; where one of
// them (or of the words) is sudo or env, what it takes for its settings
// and its command rests on them ("set -- a= /bin/rm; sudo \"$@\" -rf ~",
// "set -- sudo; \"$@\" a=$X -rf ~"): the command is read so as well.
void read_with_parameters(const std::vector<std::string>& words,
                          const std::vector<WordForms>& pieces, const std::vector<FilledAt>& filled,
                          const std::vector<bool>& bare, const std::vector<bool>& cut,
                          size_t written_command, int depth, ParsedCommand& model,
                          const std::optional<InputText>& input, const HeldWrites& held) {
  bool listed = false;
  for (size_t k = 0; k < words.size() && !listed; ++k)
    listed = all_parameters_word(pieces[k], bare[k]);
  if (!listed) return;
  const std::vector<std::string>* given = held.positional();
  if (!given) return;
  if (!parameters_within_bound(*given)) {
    model.hidden = model.dynamic = true;
    return;
  }
  const auto wrapper = [](const std::string& w) {
    return is_one_of(program_name(w), {"sudo", "env"});
  };
  if (!std::ranges::any_of(words, wrapper) && !std::ranges::any_of(*given, wrapper)) return;
  // The first such word is read in place: what sudo or env takes for its
  // settings and its command lies there.
  std::vector<std::string> made;
  std::vector<WordForms> made_pieces;
  std::vector<FilledAt> made_filled;
  std::vector<bool> made_bare, made_cut;
  size_t made_command = SIZE_MAX;
  bool first = true;
  for (size_t k = 0; k < words.size(); ++k) {
    const bool list = first && all_parameters_word(pieces[k], bare[k]);
    first = first && !list;
    // A word an expansion gives is never an assignment.
    if (made_command == SIZE_MAX && (k == written_command || list)) made_command = made.size();
    if (!list) {
      made.push_back(words[k]);
      made_pieces.push_back(pieces[k]);
      made_filled.push_back(filled[k]);
      made_bare.push_back(bare[k]);
      made_cut.push_back(!cut.empty() && cut[k]);
      continue;
    }
    for (const std::string& w : *given) {
      made.push_back(w);
      made_pieces.emplace_back();
      made_filled.emplace_back();
      made_bare.push_back(false);
      made_cut.push_back(false);
    }
  }
  t_words_cut = cut.empty() ? nullptr : &made_cut;
  finish_command(std::move(made), depth, model, std::move(made_pieces), std::move(made_filled),
                 input, nullptr, std::move(made_bare), made_command);
}

}  // namespace

void finish_command(std::vector<std::string> words, int depth, ParsedCommand& model,
                    std::vector<WordForms> pieces, std::vector<FilledAt> filled,
                    std::optional<InputText> input, HeldWrites* held, std::vector<bool> bare,
                    size_t written_command) {
  if (pieces.size() != words.size()) pieces.assign(words.size(), {});
  if (filled.size() != words.size()) filled.assign(words.size(), {});
  if (bare.size() != words.size()) bare.assign(words.size(), false);
  // Which words may be cut at blanks, where the reader knows them as
  // written (the command it finishes, not a part of one).
  std::vector<bool> cut;
  if (const std::vector<bool>* given = std::exchange(t_words_cut, nullptr);
      given && given->size() == words.size())
    cut = *given;
  const auto at = [](auto& list, size_t k) {
    return list.begin() + static_cast<std::ptrdiff_t>(k);
  };
  // "for NAME do BODY": the loop over the parameters, then its body's
  // first command.
  // One inside another ("for a do for b do …"), past the levels read what
  // runs is not read.
  if (words.size() > 3 && is_one_of(words[0], {"for", "select"}) && words[2] == "do") {
    static thread_local int t_loops_depth = 0;
    const NestedLevel level(t_loops_depth);
    if (!level.read()) {
      model.hidden = model.dynamic = true;
      return;
    }
    finish_command({words[0], words[1]}, depth, model, {pieces[0], pieces[1]},
                   {filled[0], filled[1]}, std::nullopt, held);
    const std::vector<bool> body_cut =
        cut.empty() ? std::vector<bool>{} : std::vector<bool>(at(cut, 3), cut.end());
    t_words_cut = body_cut.empty() ? nullptr : &body_cut;
    finish_command(
        {at(words, 3), words.end()}, depth, model, {at(pieces, 3), pieces.end()},
        {at(filled, 3), filled.end()}, std::nullopt, held, {at(bare, 3), bare.end()},
        written_command != SIZE_MAX && written_command >= 3 ? written_command - 3 : SIZE_MAX);
    return;
  }
  // "coproc NAME { … }" (or a loop, a branch): the name is the
  // coprocess's, its command follows.
  if (words.size() > 2 && words[0] == "coproc" &&
      is_one_of(words[2], {"{", "while", "until", "if", "for", "select", "case"})) {
    words.erase(words.begin() + 1);
    pieces.erase(pieces.begin() + 1);
    filled.erase(filled.begin() + 1);
    bare.erase(bare.begin() + 1);
    if (written_command != SIZE_MAX && written_command > 1) --written_command;
  }
  // The reserved words go; the command word written as an assignment stays
  // where the words after them put it.
  size_t kept = 0;
  size_t written_at = SIZE_MAX;
  for (size_t k = 0; k < words.size(); ++k) {
    if (is_one_of(words[k], {"{", "}", "do", "fi", "then", "else", "done"})) continue;
    if (k == written_command) written_at = kept;
    if (kept != k) {
      words[kept] = std::move(words[k]);
      filled[kept] = std::move(filled[k]);
      pieces[kept] = std::move(pieces[k]);
      bare[kept] = bare[k];
      if (!cut.empty()) cut[kept] = cut[k];
    }
    ++kept;
  }
  if (!cut.empty()) cut.resize(kept);
  words.resize(kept);
  pieces.resize(kept);
  filled.resize(kept);
  bare.resize(kept);
  written_command = written_at;
  if (held)
    read_with_parameters(words, pieces, filled, bare, cut, written_command, depth, model, input,
                         *held);
  const size_t n = words.size();
  size_t i = 0;
  bool via_xargs = false;
  bool own_process = false;
  bool wrapped = false;
  // The words the readings of command words that may be nothing took.
  size_t own_words = 0;
  // A wrapper that has its command run in another folder (env -C DIR) reads
  // as a pushd to it before the command and a popd after.
  struct Return {
    ParsedCommand& model;
    size_t pushed = 0;
    ~Return() {
      for (; pushed > 0; --pushed) {
        SimpleCommand popd;
        popd.program = "popd";
        model.commands.push_back(std::move(popd));
      }
    }
  } back{model};
  // Past a wrapper (nohup, exec, xargs, find's -exec …) a word is its
  // program or an argument, never an assignment; sudo and env take them for
  // the command's environment (WrapperStep::takes_assignments), and bash's
  // time and coproc keywords run a command that may begin with them where
  // they stand first, bare (elsewhere time is /usr/bin/time).
  bool past_wrapper = false;
  bool first = true;
  // The wrapper whose settings may still stand before its command.
  std::string settings;
  // Words the shell may cut at blanks that an expansion gives, as written
  // (cut_at_blanks); a word the reader has not as written (one of a
  // command another reading makes) may be cut where it expands anything.
  std::vector<bool> splits(n, false);
  const bool has_settings = std::ranges::any_of(words, [](const std::string& w) {
    // ("sudo", "env", "SUDO.EXE": a word that ends otherwise is neither.)
    return w.size() >= 3 && std::string_view("oOvVeE").contains(w.back()) &&
           is_one_of(program_name(w), {"sudo", "env"});
  });
  for (size_t k = 0; k < n && has_settings; ++k)
    splits[k] = words[k].contains('=') &&
                (cut.empty() ? words[k].find_first_of("$` \t\n") != std::string::npos : cut[k]);
  // The words from i read as a command of their own, the first the command
  // word (`command_first`: not an assignment either), before the reading
  // goes on. Each such reading takes the words after it, so past a few
  // times the line's words only the reading on is left.
  const auto read_own = [&](bool command_first) {
    if (own_words + (n - i) > 4 * n + kMostOwnWords) {
      model.hidden = model.dynamic = true;
      return;
    }
    own_words += n - i;
    std::vector<bool> own_bare(at(bare, i), bare.end());
    own_bare[0] = false;
    const size_t own_before = model.commands.size();
    const std::vector<bool> own_cut =
        cut.empty() ? std::vector<bool>{} : std::vector<bool>(at(cut, i), cut.end());
    t_words_cut = own_cut.empty() ? nullptr : &own_cut;
    finish_command({at(words, i), words.end()}, depth, model, {at(pieces, i), pieces.end()},
                   {at(filled, i), filled.end()}, input, held, std::move(own_bare),
                   command_first ? 0 : SIZE_MAX);
    mark_handed_on(model, own_before, via_xargs);
  };
  while (i < n) {
    const std::string& w = words[i];
    // "!" before the command negates its status; after it, it is an
    // argument (find's and test's negation).
    // A setting of sudo or env that the shell may split is read both ways
    // below.
    const bool assigns =
        !past_wrapper && i < written_command && is_assignment(w) &&
        (w[w.find('=') - 1] != '+' || HeldWrites::appends()) &&
        (settings.empty() || wrapper_setting(settings, w, splits[i]) != Setting::kMaybe);
    if (assigns || is_one_of(w, {"if", "elif", "while", "until", "!"})) {
      first = first && !assigns;
      ++i;
      continue;
    }
    const auto step = pass_wrapper(words, i, splits);
    if (!step) {
      // Among sudo's or env's settings a word the shell may make into others
      // ("~/x=1", "$d=1", "r{m,=}") may be a setting or the command: read as
      // both; the words after it that are surely settings stay settings.
      const Setting setting =
          settings.empty() ? Setting::kNo : wrapper_setting(settings, w, splits[i]);
      if (setting == Setting::kSure) {
        ++i;
        continue;
      }
      const bool maybe_setting = setting == Setting::kMaybe;
      if (!maybe_setting) settings.clear();
      // Where the line may give IFS a value ("IFS=1", "for IFS in 1", "read
      // I''F\\S", "x=IF; export ${x}S=1"), the shell may cut the word at any
      // character an expansion gives ("IFS=1; sudo a=$[1]''rm"): which word
      // is the command, the reader does not tell.
      if (maybe_setting && splits[i] && may_name_ifs(t_line)) model.hidden = model.dynamic = true;
      // A word after it that begins with '-' names no program.
      if (!maybe_setting && (i + 1 >= n || words[i + 1].starts_with('-') ||
                             !may_be_nothing(pieces[i], bare[i], held)))
        break;
      // Where the word is nothing the word after it is the command: the
      // word is read as the command it may be (a setting, not as an
      // assignment), and the reading goes on from the next.
      read_own(maybe_setting);
      ++i;
      continue;
    }
    via_xargs = via_xargs || step->via_xargs;
    const std::string wrapper = program_name(w);
    // bash's keywords, first and bare. dash has no time keyword: it runs
    // /usr/bin/time, which runs its words. Which one /bin/sh is, the line
    // does not tell: at worst the program, at best the keyword. A script
    // handed to bash, zsh or ksh by name has the keyword where the word is
    // bare (push_written); in zsh and ksh a place the reader does not tell
    // may make it the program: there it is read as both at worst.
    const bool known = held && held->keywords_known();
    const bool timed = w == "time" && (HeldWrites::appends() || known);
    const bool keyword = first && bare[i] && (w == "coproc" || timed);
    // In its POSIX mode, which the line or its environment may turn on,
    // bash takes "time" before a word that begins with '-' for the program.
    if (keyword && w == "time" && !HeldWrites::appends() &&
        (held->known_shell() != "bash" || (i + 1 < n && words[i + 1].starts_with('-'))))
      read_own(false);
    past_wrapper = !step->takes_assignments && !keyword;
    first = keyword;
    settings = step->takes_assignments ? wrapper : std::string();
    wrapped = wrapped || !is_one_of(wrapper, {"command", "builtin"});
    // What bash's time keyword times runs in the shell.
    own_process =
        own_process || !(is_one_of(wrapper, {"command", "builtin"}) || (keyword && timed));
    for (const std::string& folder : step->folders) {
      SimpleCommand pushd;
      pushd.program = "pushd";
      pushd.args = {folder};
      model.commands.push_back(std::move(pushd));
      ++back.pushed;
    }
    if (step->split_string) {
      // env -S: its string is cut into words and run with the words after it.
      // env fills in "${NAME}" in its string itself.
      std::string script = *step->split_string;
      FilledAt script_filled;
      for (size_t at = script.find("${"); at != std::string::npos; at = script.find("${", at + 1))
        script_filled.push_back(static_cast<uint32_t>(at));
      // What the shell before it filled in of the string ("-S STRING" or
      // "-SSTRING", "--split-string=STRING").
      const size_t word = step->next - 1;
      if (word < n && words[word].ends_with(script)) {
        const size_t shift = words[word].size() - script.size();
        for (uint32_t at : filled[word])
          if (at >= shift) script_filled.push_back(static_cast<uint32_t>(at - shift));
        std::ranges::sort(script_filled);
        const auto [first, last] = std::ranges::unique(script_filled);
        script_filled.erase(first, last);
      }
      for (size_t k = step->next; k < n; ++k) script += ' ' + single_quoted(words[k]);
      // The split words are env's own, its options first ("-S '-C DIR cmd'").
      constexpr std::string_view kEnv = "env ";
      for (uint32_t& at : script_filled) at += static_cast<uint32_t>(kEnv.size());
      const size_t before = model.commands.size();
      parse_sh(std::string(kEnv) + script, depth + 1, model, script_filled);
      // A shell the string starts without a script reads env's input.
      for (size_t k = before; input && k < model.commands.size(); ++k)
        if (const std::string program = model.commands[k].program;
            is_one_of(program, {"sh", "bash", "dash", "zsh", "ksh"}) &&
            reads_script_from_input(model.commands[k].args)) {
          read_input_script(input, {program}, depth + 1, model, program);
          break;
        }
      return;
    }
    if (step->joins_words && step->next < n)
      read_joined_script(words, filled, i, step->next, via_xargs, depth, model);
    // A shell started with no command ("sudo -s", "doas -s") reads its input.
    if (step->joins_words && step->next >= n && is_one_of(program_name(w), {"sudo", "doas"}))
      read_input_script(input, {"sh"}, depth, model);
    i = step->next;
  }
  if (i >= n) return;
  SimpleCommand command;
  command.program = program_name(words[i]);
  command.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  command.via_xargs = via_xargs;
  command.own_process = own_process;
  command.wrapped = wrapped;
  command.pieces.assign(
      std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1),
      std::make_move_iterator(pieces.end()));
  const std::vector<FilledAt> args_filled(filled.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                          filled.end());
  const bool shell = is_one_of(command.program, {"sh", "bash", "dash", "zsh", "ksh", "fish"});
  // A program named at run time ("$(echo rm)", "$SHELL", "${X:-rm}") is
  // not what any check reads; a shell among them still runs its script.
  const bool run_time = made_at_run_time(words[i]);
  if (run_time) model.hidden = model.dynamic = true;
  const bool variable_shell = !shell && run_time;
  // A script xargs or find hands on holds the paths in place of "{}".
  std::vector<std::string> script_args = command.args;
  std::vector<FilledAt> script_filled = args_filled;
  if (via_xargs)
    for (const std::string& text : replaced_texts(words, i))
      for (size_t k = 0; k < script_args.size(); ++k)
        mark_replaced(script_args[k], script_filled[k], text);
  // "$@" among a script's parameters hands it the words it holds here.
  if ((shell || variable_shell) && held)
    if (const std::vector<std::string>* given = held->positional())
      if (const std::optional<size_t> script = script_at(script_args))
        for (size_t k = script_args.size(); k-- > *script + 1;) {
          if (k >= command.pieces.size() ||
              !all_parameters_word(command.pieces[k], bare[i + 1 + k]))
            continue;
          if (!parameters_within_bound(*given)) {
            model.hidden = model.dynamic = true;
            break;
          }
          script_args.erase(at(script_args, k));
          script_filled.erase(at(script_filled, k));
          script_args.insert(at(script_args, k), given->begin(), given->end());
          script_filled.insert(at(script_filled, k), given->size(), FilledAt{});
        }
  const size_t before = model.commands.size();
  if ((shell || variable_shell) &&
      parse_shell_script(script_args, depth, model, script_filled, known_shell(words[i]))) {
    const size_t at = *script_at(script_args);
    model.scripts.push_back(
        {script_args[at],
         {script_args.begin() + static_cast<std::ptrdiff_t>(at) + 1, script_args.end()},
         via_xargs,
         depth + 1,
         before});
    return;
  }
  // "." or source of the input runs what it holds in this shell.
  // The words after the path are its parameters.
  // Parameters from the k-th argument on, none of them made as the line runs.
  const auto spelled_from = [&](size_t k) {
    for (; k < command.args.size(); ++k)
      if ((k < args_filled.size() && !args_filled[k].empty()) ||
          command.args[k].find_first_of("$`") != std::string::npos)
        return false;
    return true;
  };
  if (is_one_of(command.program, {".", "source"}) && !command.args.empty() &&
      is_input_path(command.args[0])) {
    std::vector<std::string> parameters{words[i]};
    parameters.insert(parameters.end(), command.args.begin() + 1, command.args.end());
    // dash's "." gives the script no parameters of its own, bash's does.
    read_input_script(input, std::move(parameters), depth, model);
  }
  if (shell && reads_script_from_input(command.args)) {
    std::vector<std::string> parameters{words[i]};
    size_t operands = shell_options(command.args).operands;
    // A script read from the path of the input has the path as "$0".
    if (operands < command.args.size() && is_input_path(command.args[operands]))
      parameters = {command.args[operands++]};
    parameters.insert(parameters.end(),
                      command.args.begin() + static_cast<std::ptrdiff_t>(operands),
                      command.args.end());
    read_input_script(input, std::move(parameters), depth, model, words[i], spelled_from(operands));
  }
  // A command word made of variables the line gives values runs what each
  // spells, split at blanks ("e=rm; $e -rf x", "e='eval rm'; $e -rf x").
  if (run_time)
    for (const std::string& spelled : command_word_spellings(words, pieces, i)) {
      std::vector<std::string> made;
      for (std::string_view rest = spelled; !rest.empty();) {
        const size_t from = std::min(rest.find_first_not_of(" \t\n"), rest.size());
        const size_t to = std::min(rest.find_first_of(" \t\n", from), rest.size());
        if (to > from) made.emplace_back(rest.substr(from, to - from));
        rest.remove_prefix(to);
      }
      if (made.empty()) continue;
      std::vector<WordForms> made_pieces(made.size());
      std::vector<FilledAt> made_filled(made.size());
      made.insert(made.end(), command.args.begin(), command.args.end());
      made_pieces.insert(made_pieces.end(), command.pieces.begin(), command.pieces.end());
      made_filled.insert(made_filled.end(), args_filled.begin(), args_filled.end());
      const size_t made_before = model.commands.size();
      finish_command(std::move(made), depth, model, std::move(made_pieces), std::move(made_filled),
                     input, held);
      mark_handed_on(model, made_before, via_xargs);
    }
  command.read_in_place =
      command.program == "eval" && !via_xargs && !own_process && depth + 1 < kMaxParseDepth;
  for (size_t k = 0; k < command.args.size() && command.read_in_place; ++k)
    command.read_in_place = arg_is_literal(command, k);
  if (hands_over_code(command.program, script_args, script_filled, input, depth, model, held))
    return;
  if (command.program == "find")
    find_actions(command.args, args_filled, command.pieces, {at(bare, i + 1), bare.end()},
                 cut.empty() ? std::vector<bool>{} : std::vector<bool>(at(cut, i + 1), cut.end()),
                 depth, model);
  // A deletion's target with a piece a shell fills in reaches each word it
  // may become: in a script read again, one with that piece empty ("~/'$X'*"
  // is "~/*").
  if (is_one_of(command.program, {"rm", "rmdir", "unlink", "shred"}))
    for (size_t k = 0, given = command.args.size(); k < given && k < command.pieces.size(); ++k)
      if (!args_filled[k].empty())
        for (std::string& settled : settled_spellings(command.pieces[k])) {
          // An empty target names nothing.
          if (settled.empty() || settled == command.args[k]) continue;
          command.args.push_back(std::move(settled));
          command.pieces.emplace_back();
        }
  if (held) {
    // A variable holds in the command where every piece of it does: a cut
    // that may empty it ("t=x; rm -rf \"$t\" \"${t%x}\"/*") is no less
    // empty for a whole use beside it.
    std::set<std::string, std::less<>> not_held;
    for (const WordForms& forms : command.pieces)
      for (const WordPieces& form : forms)
        for (const WordPiece& p : form) {
          if (p.kind != PieceKind::kUnknown) continue;
          const std::string_view name = expanded_name(p.text);
          if (held->holds_piece(p.text))
            command.held.emplace_back(name);
          else if (!name.empty())
            not_held.emplace(name);
          // A replacement or substring of a value a write spelled out.
          if (p.text.size() > name.size() + 2 && p.text.starts_with("${") &&
              std::string_view("/:").contains(p.text[2 + name.size()]) && held->spelled(name) &&
              std::ranges::find(command.spelled, name) == command.spelled.end())
            command.spelled.emplace_back(name);
        }
    std::erase_if(command.held, [&](const std::string& name) { return not_held.contains(name); });
  }
  model.commands.push_back(std::move(command));
}

bool parse_shell_script(const std::vector<std::string>& args, int depth, ParsedCommand& model,
                        const std::vector<FilledAt>& filled, std::string_view shell) {
  const std::optional<size_t> k = script_at(args);
  if (!k) return false;
  std::vector<std::string> given;
  bool spelled = true;
  for (size_t p = *k + 2; p < args.size(); ++p) {
    spelled = spelled && (p >= filled.size() || filled[p].empty()) &&
              args[p].find_first_of("$`") == std::string::npos;
    given.push_back(args[p]);
  }
  t_script_parameters = spelled ? &given : nullptr;
  for (const std::string_view known : {"bash", "zsh", "ksh"})
    if (shell == known) t_script_shell = known;
  parse_sh(args[*k], depth + 1, model, *k < filled.size() ? filled[*k] : FilledAt{});
  t_script_parameters = nullptr;
  t_script_shell = {};
  return true;
}

bool is_agent_instruction_file(std::string_view word) {
  while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
  const std::string name = program_name(word);
  return name == "agents.md" || name == "claude.md";
}

}  // namespace remote::danger
