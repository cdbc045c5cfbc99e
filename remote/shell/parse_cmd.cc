/*
 * Turns cmd.exe text into simple commands appended to a ParsedCommand. A reader walks the
 * characters once, gathering words until a line break, '&', '|' or the end of the text closes the
 * command. The finished words then lose their leading `if`, `for … do`, `call`, `else` and
 * `start`, and what remains is either recorded or handed to the PowerShell side to be unwrapped. A
 * parenthesized block is read by a nested reader one level deeper that shares the same model, so
 * its commands are added before the command around it is finished.
 */
#include "remote/shell/parse_cmd.h"

#include <algorithm>

#include "base/utf8.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/program_name.h"
#include "remote/shell/reader_state.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/unwrap.h"

namespace remote {

bool contains_double_equals(std::string_view text) {
  return text.find("==") != std::string_view::npos;
}

}  // namespace remote

namespace remote::cmdexe {

namespace {

// Line breaks are left out because they end a command, while other white space ends only a word.
bool is_ws(char32_t c) {
  return c != '\n' && c != '\r' && utf8::is_white_space(c);
}
bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

std::string lower_word(const CmdWord& w) {
  return utf8::ascii_lower(w.text);
}

std::string_view without_at(std::string_view text) {
  while (text.starts_with('@')) text.remove_prefix(1);
  return text;
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

// The prefix words that hand the rest of the command on: `for … do`,
// `if [/i] [not] condition`, `else` and `call`.
enum class Cut { NotPrefix, Incomplete, Rest };
struct PrefixCut {
  Cut kind = Cut::NotPrefix;
  size_t rest = 0;  // where the command proper starts (may be words.size())
};

// `from` must index an existing word. Rest always lies beyond `from`, so callers can loop over
// stacked prefixes and are sure to finish.
PrefixCut cut_prefix(const std::vector<CmdWord>& words, size_t from) {
  const size_t n = words.size();
  const std::string first = utf8::ascii_lower(without_at(words[from].text));
  if (first == "for") {
    for (size_t k = from + 1; k < n; ++k)
      if (lower_word(words[k]) == "do") return {Cut::Rest, k + 1};
    return {Cut::Incomplete};
  }
  if (first == "else" || first == "call") return {Cut::Rest, from + 1};
  if (first != "if") return {};
  size_t k = from + 1;
  while (k < n && is_one_of(lower_word(words[k]), {"/i", "not"})) ++k;
  if (k >= n) return {Cut::Incomplete};
  // `k` stands on the condition. "if exist a del b" skips two words, "if a==b del c" one, and "if
  // a == b del c" three, each landing on `del`.
  if (is_one_of(lower_word(words[k]), {"exist", "defined", "errorlevel", "cmdextversion"}))
    k += 2;
  else if (contains_double_equals(words[k].text))
    k += 1;
  else
    k += 3;
  // Stopping exactly at the end is still a complete condition; opens_block relies on that for the
  // '(' in "if exist x (".
  if (k > n) return {Cut::Incomplete};
  return {Cut::Rest, k};
}

// A '(' at the start of the command proper opens a block: with no word yet,
// after `do`, and after a complete `if` condition, `else` or `call`.
bool opens_block(const std::vector<CmdWord>& words) {
  // The list in "for %i in (a b) do" is no block: with `do` not yet read, the prefix is incomplete
  // and its '(' stays text.
  if (words.empty() || lower_word(words.back()) == "do") return true;
  size_t from = 0;
  while (from < words.size()) {
    const PrefixCut cut = cut_prefix(words, from);
    if (cut.kind != Cut::Rest) return false;
    from = cut.rest;
  }
  return true;
}

void parse_chars(const std::vector<char32_t>& chars, int depth, ParsedCommand& model);

class CmdReader {
 public:
  CmdReader(const std::vector<char32_t>& chars, int depth, ParsedCommand& model)
      : c_(chars), n_(chars.size()), depth_(depth), model_(model) {}

  void run() {
    size_t i = 0;
    while (i < n_) {
      const char32_t c = c_[i];
      const char32_t next = i + 1 < n_ ? c_[i + 1] : 0;
      if (c == '\n' || c == '\r' || c == '&') {
        end_command(false);
        i += next == '&' ? 2 : 1;
      } else if (c == '|') {
        // A single '|' feeds the next command; "||" only separates.
        end_command(next != '|');
        i += next == '|' ? 2 : 1;
      } else if (c == '"') {
        // Set even for "", so that an empty quoted word counts as a word, as the title in `start
        // "" app` must. An unclosed quote runs to the end of the text.
        cmd_.word.present = cmd_.word.quoted = true;
        for (++i; i < n_ && c_[i] != '"'; ++i) utf8::append(cmd_.word.text, c_[i]);
        i = std::min(i + 1, n_);
      } else if (c == '^') {
        i = caret(i);
      } else if (c == '(' && !cmd_.word.present && opens_block(cmd_.words)) {
        const size_t close = find_closing_paren(c_, i + 1);
        const std::vector<char32_t> block(c_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                          c_.begin() + static_cast<std::ptrdiff_t>(close));
        // The words before the block stay pending. In "if exist x (del y) else del z" the block
        // records `del y`, then the outer words read "if exist x else del z", whose prefixes are
        // cut down to `del z`.
        parse_chars(block, depth_ + 1, model_);
        i = std::min(close + 1, n_);
      } else if (c == '<' || c == '>') {
        i = redirection(i);
      } else if (c == ',' || c == ';' || (c == '=' && cmd_.words.empty()) || is_ws(c)) {
        // '=' separates only before the first word is complete; later it stays in the word, which
        // keeps the "==" of an `if` condition.
        emit();
        ++i;
      } else {
        append(c);
        ++i;
      }
    }
    end_command(false);
  }

 private:
  void append(char32_t c) { cmd_.append(c); }
  void emit() { cmd_.emit(model_); }

  // The last word must be emitted before the words are handed on, and after_pipe read before
  // command_ended is told how this command ended.
  void end_command(bool pipe) {
    emit();
    const Finished done = finish_command(std::move(cmd_.words), pipes_.after_pipe, depth_, model_);
    cmd_.words.clear();
    pipes_.command_ended(model_, done.recorded, done.index, pipe);
  }

  // "^": escapes the next character; before a line break it continues the line.
  size_t caret(size_t i) {
    if (i + 1 >= n_) return n_;
    if (c_[i + 1] == '\n') return i + 2;
    if (c_[i + 1] == '\r' && i + 2 < n_ && c_[i + 2] == '\n') return i + 3;
    append(c_[i + 1]);
    return i + 2;
  }

  size_t redirection(size_t i) {
    // Digits touching the operator are a handle number, as in "2>x", and are dropped. In "echo 2
    // >x" the blank has already ended the word, so the 2 remains an argument.
    if (cmd_.word.present && !cmd_.word.quoted && !cmd_.word.text.empty() &&
        std::all_of(cmd_.word.text.begin(), cmd_.word.text.end(),
                    [](char ch) { return ch >= '0' && ch <= '9'; }))
      cmd_.word = CmdWord{};
    else
      emit();
    const char32_t op = c_[i++];
    if (i < n_ && c_[i] == '>') ++i;
    // The '&' of "2>&1" is consumed here; left to run(), it would end the command.
    if (i < n_ && c_[i] == '&') {
      for (++i; i < n_ && is_ascii_digit(c_[i]);) ++i;
      return i;
    }
    if (op == '>') {
      // The target is left to run(), so quotes and carets in it are read as in other words.
      cmd_.redirect_pending = true;
      return i;
    }
    cmd_.redirect_pending = false;
    while (i < n_ && is_ws(c_[i])) ++i;
    // The input file is not recorded. It ends at a line break or another
    // operator too, and a quoted name is passed over whole, so the commands
    // after it stay visible.
    while (i < n_) {
      const char32_t c = c_[i];
      if (is_ws(c) || c == '\n' || c == '\r' || c == '&' || c == '|' || c == '<' || c == '>') break;
      if (c == '"') {
        for (++i; i < n_ && c_[i] != '"';) ++i;
      }
      i = std::min(i + 1, n_);
    }
    return i;
  }

  const std::vector<char32_t>& c_;
  size_t n_;
  int depth_;
  ParsedCommand& model_;
  CommandWords<CmdWord> cmd_;
  PipeTracker pipes_;
};

void parse_chars(const std::vector<char32_t>& chars, int depth, ParsedCommand& model) {
  // Each nested block recurses, so depth is bounded. Text at the limit is not read; the model is
  // marked dynamic instead.
  if (depth >= kMaxParseDepth) {
    model.dynamic = true;
    return;
  }
  CmdReader(chars, depth, model).run();
}

}  // namespace

void parse(std::string_view text, int depth, ParsedCommand& model) {
  parse_chars(collect_chars(text), depth, model);
}

ParsedCommand parse_new(std::string_view text) {
  ParsedCommand model;
  parse(text, 0, model);
  return model;
}

Finished finish_command(std::vector<CmdWord> words, bool after_pipe, int depth,
                        ParsedCommand& model) {
  const size_t n = words.size();
  size_t from = 0;
  while (from < n) {
    const std::string_view command_word = without_at(words[from].text);
    // A variable in the command word leaves the program unknown, so nothing is recorded under that
    // name.
    if (command_word.find_first_of("%!") != std::string_view::npos) {
      model.dynamic = true;
      ps::unwrap_variable_shell(command_word, collect_arguments(words, from + 1), depth, model);
      return {};
    }
    const std::string lowered = utf8::ascii_lower(command_word);
    if (lowered.starts_with(':') || lowered == "rem") return {};
    if (lowered == "start") {
      size_t k = from + 1;
      // A quoted first word after `start` is the window title, not the program.
      if (k < n && words[k].quoted) ++k;
      // /d takes the next word as its folder. That may carry `k` past the end, which both loops
      // tolerate; the empty-text test protects text[0].
      while (k < n && !words[k].text.empty()) {
        if (lower_word(words[k]) == "/d")
          k += 2;
        else if (words[k].text[0] == '/')
          ++k;
        else
          break;
      }
      from = k;
      continue;
    }
    const PrefixCut cut = cut_prefix(words, from);
    if (cut.kind == Cut::Incomplete) return {};
    if (cut.kind == Cut::Rest) {
      from = cut.rest;
      continue;
    }
    SimpleCommand command;
    std::string_view name = command_word;
    std::vector<std::string> glued;
    // cmd.exe ends a bare command name at '/': "rd/s/q C:\" is rd with /s /q.
    const size_t slash = name.find('/');
    // A ':' or '\' before the slash marks a path, so "C:/x" keeps its whole name, as does a quoted
    // word.
    if (!words[from].quoted && slash != std::string_view::npos && slash > 0 &&
        name.substr(0, slash).find_first_of(":\\") == std::string_view::npos) {
      glued = expand_switches(name.substr(slash));
      name = name.substr(0, slash);
    }
    command.program = danger::program_name(name);
    command.args = collect_arguments(words, from + 1);
    command.args.insert(command.args.begin(), glued.begin(), glued.end());
    command.written = std::string(name);
    command.via_xargs = after_pipe;
    // This must come before the move below, since it reads the program and arguments.
    if (ps::unwrap_shell_call(command.program, command.args, depth, model)) return {};
    model.commands.push_back(std::move(command));
    return {true, model.commands.size() - 1};
  }
  return {};
}

size_t find_closing_paren(const std::vector<char32_t>& chars, size_t from) {
  // The same walk as PowerShell's: quotes of both kinds and backticks hide
  // brackets.
  return ps::find_closing(chars, from, '(', ')');
}

// "/S/Q" becomes /s and /q because each piece is one or two letters or digits. "/usr/bin" has
// longer pieces and exceeds four characters, so it is returned unchanged, case included.
std::vector<std::string> expand_switches(std::string_view word) {
  if (!word.starts_with('/')) return {std::string(word)};
  const std::vector<std::string_view> pieces = collect_split(word.substr(1), '/');
  const bool joined_switches =
      pieces.size() >= 2 && std::all_of(pieces.begin(), pieces.end(), [](std::string_view p) {
        return (p.size() == 1 || p.size() == 2) && std::all_of(p.begin(), p.end(), is_ascii_alnum);
      });
  if (joined_switches) {
    std::vector<std::string> out;
    for (std::string_view p : pieces) out.push_back("/" + utf8::ascii_lower(p));
    return out;
  }
  if (word.find_first_of(".\\") == std::string_view::npos && word.size() <= 4)
    return {utf8::ascii_lower(word)};
  return {std::string(word)};
}

std::vector<std::string> collect_arguments(const std::vector<CmdWord>& words, size_t from) {
  std::vector<std::string> out;
  for (size_t k = from; k < words.size(); ++k) {
    // Quoted words skip the switch splitting and keep their case.
    if (words[k].quoted) {
      out.push_back(words[k].text);
    } else {
      for (std::string& piece : expand_switches(words[k].text)) out.push_back(std::move(piece));
    }
  }
  return out;
}

}  // namespace remote::cmdexe
