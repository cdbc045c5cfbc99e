#include "remote/shell/parse_ps.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/utf8.h"
#include "remote/shell/program_name.h"
#include "remote/shell/reader_state.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/unicode_text.h"
#include "remote/shell/unwrap.h"

namespace remote::ps {

namespace {

constexpr std::string_view kSubPlaceholder = "$(\xE2\x80\xA6)";   // $(…)
constexpr std::string_view kParenPlaceholder = "(\xE2\x80\xA6)";  // (…)
constexpr std::string_view kBlockPlaceholder = "{\xE2\x80\xA6}";  // {…}
constexpr std::string_view kTypePlaceholder = "[\xE2\x80\xA6]";   // […]

constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"rm", "remove-item"},
    {"ri", "remove-item"},
    {"del", "remove-item"},
    {"erase", "remove-item"},
    {"rd", "remove-item"},
    {"rmdir", "remove-item"},
    {"kill", "stop-process"},
    {"spps", "stop-process"},
    {"gps", "get-process"},
    {"ps", "get-process"},
    {"iex", "invoke-expression"},
    {"icm", "invoke-command"},
    {"saps", "start-process"},
    {"start", "start-process"},
    {"sajb", "start-job"},
    {"sc", "set-content"},
    {"ac", "add-content"},
    {"clc", "clear-content"},
    {"cli", "clear-item"},
    {"copy", "copy-item"},
    {"cp", "copy-item"},
    {"cpi", "copy-item"},
    {"move", "move-item"},
    {"mv", "move-item"},
    {"mi", "move-item"},
    {"ren", "rename-item"},
    {"rni", "rename-item"},
    {"ni", "new-item"},
    {"si", "set-item"},
    {"sp", "set-itemproperty"},
    {"rp", "remove-itemproperty"},
    {"ii", "invoke-item"},
    {"curl", "invoke-webrequest"},
    {"wget", "invoke-webrequest"},
    {"iwr", "invoke-webrequest"},
    {"irm", "invoke-restmethod"},
    {"%", "foreach-object"},
    {"foreach", "foreach-object"},
    {"?", "where-object"},
    {"where", "where-object"},
    {"cat", "get-content"},
    {"gc", "get-content"},
    {"type", "get-content"},
    {"dir", "get-childitem"},
    {"gci", "get-childitem"},
    {"ls", "get-childitem"},
    {"sls", "select-string"},
    {"cd", "set-location"},
    {"chdir", "set-location"},
    {"sl", "set-location"},
    {"echo", "write-output"},
    {"write", "write-output"},
    {"sort", "sort-object"},
    {"ipmo", "import-module"},
    {"gl", "get-location"},
    {"pwd", "get-location"},
    {"set", "set-variable"},
    {"sv", "set-variable"},
    {"rv", "remove-variable"},
};

constexpr std::string_view kKeywords[] = {
    "if",      "elseif",   "else",   "foreach", "for",          "while", "do",      "until",
    "switch",  "function", "filter", "param",   "return",       "throw", "try",     "catch",
    "finally", "trap",     "exit",   "break",   "continue",     "begin", "process", "end",
    "class",   "enum",     "using",  "data",    "dynamicparam",
};

constexpr std::string_view kCommonParameters[] = {
    "whatif",      "confirm",       "verbose",           "debug",
    "erroraction", "warningaction", "informationaction", "errorvariable",
    "outvariable", "outbuffer",     "pipelinevariable",
};

struct CmdletParameters {
  std::initializer_list<std::string_view> cmdlets;
  std::initializer_list<std::string_view> own;
};

const CmdletParameters kParameters[] = {
    {{"out-file", "new-item", "copy-item", "move-item", "set-content", "add-content"},
     {"path", "literalpath", "value", "filepath", "destination", "force", "itemtype"}},
    {{"remove-item"},
     {"path", "literalpath", "filter", "include", "exclude", "recurse", "force", "credential",
      "stream"}},
    {{"start-job", "invoke-command"}, {"scriptblock", "filepath", "argumentlist", "computername"}},
    {{"get-process"}, {"name", "id", "inputobject", "includeusername"}},
    {{"stop-process"}, {"id", "name", "inputobject", "force", "passthru"}},
    {{"start-process"},
     {"filepath", "argumentlist", "verb", "workingdirectory", "wait", "passthru", "nonewwindow",
      "windowstyle", "redirectstandardinput", "redirectstandardoutput", "redirectstandarderror",
      "credential", "loaduserprofile", "usenewenvironment"}},
    {{"invoke-webrequest", "invoke-restmethod"},
     {"uri", "outfile", "method", "body", "infile", "headers", "usebasicparsing", "passthru"}},
};

constexpr std::string_view kRecordedCalls[] = {
    "[io.file]::delete",
    "[io.directory]::delete",
    "[io.file]::writealltext",
    "[io.file]::writealllines",
    "[io.file]::writeallbytes",
    "[io.file]::appendalltext",
    "[environment]::setenvironmentvariable",
};

template <class Range>
bool contains(const Range& range, std::string_view word) {
  return std::find(std::begin(range), std::end(range), word) != std::end(range);
}

// Line breaks separate commands; they are not white space here.
bool is_ws(char32_t c) {
  if (c == '\n' || c == '\r') return false;
  return c == 0xFEFF || utf8::is_white_space(c);
}

bool is_dq(char32_t c) {
  return c == '"' || c == 0x201C || c == 0x201D || c == 0x201E;
}
bool is_sq(char32_t c) {
  return c == '\'' || (c >= 0x2018 && c <= 0x201B);
}
bool is_quote(char32_t c) {
  return is_dq(c) || is_sq(c);
}
bool is_dash(char32_t c) {
  return c == '-' || c == 0x2013 || c == 0x2014 || c == 0x2015;
}
bool is_ascii_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool starts_parameter(char32_t c) {
  return is_ascii_letter(c) || c == '_' || (c > 0xA9 && is_alphabetic(c));
}

bool member_char(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || (c >= 0xAA && is_alphabetic(c)) ||
         (c >= 0xB2 && is_numeric(c));
}

char32_t escape(char32_t c) {
  switch (c) {
    case '0':
      return 0;
    case 'a':
      return 0x07;
    case 'b':
      return 0x08;
    case 'e':
      return 0x1B;
    case 'f':
      return 0x0C;
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return 0x0B;
    default:
      return c;
  }
}

std::string text_of(std::span<const char32_t> chars) {
  std::string out;
  for (char32_t c : chars) utf8::append(out, c);
  return out;
}

std::span<const char32_t> between(std::span<const char32_t> chars, size_t from, size_t to) {
  from = std::min(from, chars.size());
  to = std::min(std::max(to, from), chars.size());
  return chars.subspan(from, to - from);
}

bool all_ascii_digits(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

class PsReader {
 public:
  PsReader(std::span<const char32_t> chars, int depth, bool deep, ParsedCommand& model)
      : c_(chars), n_(chars.size()), depth_(depth), deep_(deep), model_(model) {}

  void run() {
    size_t i = 0;
    while (i < n_) i = step(i);
    end_command(false);
  }

 private:
  size_t step(size_t i) {
    const char32_t c = c_[i];
    const char32_t next = i + 1 < n_ ? c_[i + 1] : 0;
    const bool has_next = i + 1 < n_;
    if (c == '\n' || c == '\r' || c == ';') {
      end_command(false);
      return i + 1;
    }
    if (is_ws(c)) {
      emit();
      return i + 1;
    }
    if (!cmd_.word.present) {
      if (c == '#') {
        while (i < n_ && c_[i] != '\n') ++i;
        return i;
      }
      if (c == '<' && next == '#') return block_comment_end(i + 2);
      if (c == '&') {
        if (next == '&') {
          end_command(false);
          return i + 2;
        }
        if (cmd_.words.empty() && !cmd_.redirect_pending) {
          call_operator_ = true;
          return i + 1;
        }
        if (next == '>') {
          append('&');
          return i + 1;
        }
        end_command(false);
        return i + 1;
      }
      if (c == '.' && cmd_.words.empty() && !cmd_.redirect_pending && !call_operator_ && has_next &&
          is_ws(next)) {
        call_operator_ = true;
        return i + 1;
      }
      if (c == '@' && has_next && is_quote(next)) return here_string(i, is_dq(next));
      if (c == '[') return type_expression(i);
      if (is_dash(c) && has_next && starts_parameter(next)) return parameter(i);
      if (c == '-' && i + 2 < n_ && c_[i + 1] == '-' && c_[i + 2] == '%') return stop_parsing(i);
    } else if (c == '&') {
      end_command(false);
      return next == '&' ? i + 2 : i + 1;
    }
    if (c == '$') return variable(i);
    if (is_dq(c)) return double_quoted(i + 1);
    if (is_sq(c)) return single_quoted(i + 1);
    if (c == '`') return backtick(i);
    if (c == '(') return subexpression(i);
    if (c == '{') return braces(i);
    if (c == '>') return redirection(i);
    if (c == '|') {
      if (next == '|') {
        end_command(false);
        return i + 2;
      }
      end_command(true);
      return i + 1;
    }
    append(c);
    return i + 1;
  }

  void append(char32_t c) { cmd_.append(c); }
  void emit() { cmd_.emit(model_); }

  void end_command(bool pipe) {
    emit();
    const Finished done = finish_command(std::move(cmd_.words), call_operator_, pipes_.after_pipe,
                                         depth_, deep_, model_);
    cmd_.words.clear();
    call_operator_ = false;
    pipes_.command_ended(model_, done.recorded, done.index, pipe);
  }

  size_t block_comment_end(size_t i) const {
    for (; i + 1 < n_; ++i)
      if (c_[i] == '#' && c_[i + 1] == '>') return i + 2;
    return n_;
  }

  size_t backtick(size_t i) {
    if (i + 1 >= n_) return n_;
    if (c_[i + 1] == '\n') return i + 2;
    if (c_[i + 1] == '\r' && i + 2 < n_ && c_[i + 2] == '\n') return i + 3;
    append(escape(c_[i + 1]));
    return i + 2;
  }

  // A "$(" inside quoted text, from the position after it: parsed as
  // commands; the placeholder goes into the word.
  size_t quoted_subexpression(std::span<const char32_t> chars, size_t i) {
    const size_t close = find_closing(chars, i, '(', ')');
    parse_chars(between(chars, i, close), depth_ + 1, deep_, model_);
    cmd_.word.text += kSubPlaceholder;
    cmd_.word.plain = false;
    return std::min(close + 1, chars.size());
  }

  size_t double_quoted(size_t i) {
    cmd_.word.quoted = cmd_.word.present = true;
    while (i < n_) {
      const char32_t c = c_[i];
      if (is_dq(c)) {
        if (i + 1 < n_ && is_dq(c_[i + 1])) {
          cmd_.word.text += '"';
          i += 2;
          continue;
        }
        return i + 1;
      }
      if (c == '$' && i + 1 < n_ && c_[i + 1] == '(') {
        i = quoted_subexpression(c_, i + 2);
      } else if (c == '$') {
        cmd_.word.plain = false;
        cmd_.word.text += '$';
        ++i;
      } else if (c == '`') {
        if (i + 1 < n_) utf8::append(cmd_.word.text, escape(c_[i + 1]));
        i += 2;
      } else {
        utf8::append(cmd_.word.text, c);
        ++i;
      }
    }
    return n_;
  }

  size_t single_quoted(size_t i) {
    cmd_.word.quoted = cmd_.word.present = true;
    while (i < n_) {
      if (is_sq(c_[i])) {
        if (i + 1 < n_ && is_sq(c_[i + 1])) {
          cmd_.word.text += '\'';
          i += 2;
          continue;
        }
        return i + 1;
      }
      utf8::append(cmd_.word.text, c_[i++]);
    }
    return n_;
  }

  // "@'" or "@\"" at i. The content is the lines after the opening line up to
  // a line that starts with a quote and '@'. A closing line right after the
  // opening line closes an empty here-string; a here-string still open at the
  // end of the text hides what follows, so the line counts as dynamic.
  size_t here_string(size_t i, bool expandable) {
    cmd_.word.quoted = cmd_.word.present = true;
    size_t j = i + 2;
    while (j < n_ && c_[j] != '\n') ++j;
    const size_t start = std::min(j + 1, n_);
    size_t end = n_;
    size_t after = n_;
    auto closes_at = [&](size_t at) {
      return at + 1 < n_ && is_quote(c_[at]) && c_[at + 1] == '@';
    };
    if (j < n_ && closes_at(start)) {
      end = start;
      after = start + 2;
    } else {
      for (size_t q = start; q < n_; ++q) {
        if (c_[q] == '\n' && closes_at(q + 1)) {
          end = q;
          after = q + 3;
          break;
        }
      }
    }
    if (end == n_) model_.dynamic = true;
    const std::span<const char32_t> content = between(c_, start, end);
    if (!expandable) {
      cmd_.word.text += text_of(content);
      return after;
    }
    for (size_t k = 0; k < content.size();) {
      if (content[k] == '$' && k + 1 < content.size() && content[k + 1] == '(') {
        k = quoted_subexpression(content, k + 2);
        continue;
      }
      if (content[k] == '$') cmd_.word.plain = false;
      utf8::append(cmd_.word.text, content[k++]);
    }
    return after;
  }

  size_t type_expression(size_t i) {
    const size_t close = find_closing(c_, i + 1, '[', ']');
    std::string type = utf8::ascii_lower(utf8::trim(text_of(between(c_, i + 1, close))));
    if (type.starts_with("system.")) type.erase(0, 7);
    size_t j = std::min(close + 1, n_);
    std::string member;
    if (j + 1 < n_ && c_[j] == ':' && c_[j + 1] == ':') {
      j += 2;
      while (j < n_ && member_char(c_[j])) utf8::append(member, c_[j++]);
      member = utf8::ascii_lower(member);
    }
    const std::string expr = "[" + type + "]::" + member;
    if (type == "scriptblock" && member == "create") model_.dynamic = true;
    if (j < n_ && c_[j] == '(') {
      const size_t close_args = find_closing(c_, j + 1, '(', ')');
      const std::span<const char32_t> args = between(c_, j + 1, close_args);
      parse_expression_pieces(args, depth_ + 1, deep_, model_);
      if (deep_ && contains(kRecordedCalls, expr))
        model_.commands.push_back(
            SimpleCommand{expr, split_call_arguments(args), "", {}, false, {}});
      j = std::min(close_args + 1, n_);
    }
    cmd_.word.text += kTypePlaceholder;
    cmd_.word.present = cmd_.word.nested = true;
    cmd_.word.plain = false;
    return j;
  }

  size_t parameter(size_t i) {
    std::string text = "-";
    size_t j = i + 1;
    while (j < n_) {
      const char32_t c = c_[j];
      if (c == '`') {
        ++j;
        continue;
      }
      if (is_ws(c) || c == '\n' || c == '\r' || c == '&' || c == '(' || c == ')' || c == ',' ||
          c == ':' || c == ';' || c == '>' || c == '{' || c == '|' || c == '}')
        break;
      utf8::append(text, c);
      ++j;
    }
    cmd_.word.text = full_lower(text);
    cmd_.word.parameter = cmd_.word.present = true;
    if (j < n_ && c_[j] == ':') {
      emit();
      return j + 1;
    }
    return j;
  }

  size_t stop_parsing(size_t i) {
    emit();
    cmd_.word.text = "--%";
    cmd_.word.present = true;
    emit();
    size_t end = i + 3;
    while (end < n_ && c_[end] != '\n') ++end;
    cmd_.word.text = std::string(utf8::trim(text_of(between(c_, i + 3, end))));
    cmd_.word.present = true;
    cmd_.word.plain = false;
    emit();
    model_.dynamic = true;
    return end;
  }

  size_t variable(size_t i) {
    cmd_.word.plain = false;
    static constexpr std::u32string_view kExecutionContext = U"$executioncontext";
    if (n_ - i >= kExecutionContext.size()) {
      bool same = true;
      for (size_t k = 0; k < kExecutionContext.size() && same; ++k) {
        char32_t c = c_[i + k];
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        same = c == kExecutionContext[k];
      }
      if (same) model_.dynamic = true;
    }
    append('$');
    return i + 1;
  }

  size_t subexpression(size_t i) {
    const size_t close = find_closing(c_, i + 1, '(', ')');
    std::string_view placeholder = kParenPlaceholder;
    if (cmd_.word.text.ends_with('$') || cmd_.word.text.ends_with('@')) {
      cmd_.word.text.pop_back();
      placeholder = kSubPlaceholder;
    }
    parse_chars(between(c_, i + 1, close), depth_ + 1, deep_, model_);
    cmd_.word.text += placeholder;
    cmd_.word.present = cmd_.word.nested = true;
    cmd_.word.plain = false;
    return std::min(close + 1, n_);
  }

  size_t braces(size_t i) {
    const size_t close = find_closing(c_, i + 1, '{', '}');
    const std::span<const char32_t> content = between(c_, i + 1, close);
    if (cmd_.word.text.ends_with('$')) {
      cmd_.word.text += "{" + text_of(content) + "}";
    } else {
      if (cmd_.word.text.ends_with('@')) {
        cmd_.word.text.pop_back();
        parse_expression_pieces(content, depth_ + 1, deep_, model_);
      } else {
        parse_chars(content, depth_ + 1, deep_, model_);
      }
      cmd_.word.text += kBlockPlaceholder;
      cmd_.word.nested = cmd_.word.block = true;
    }
    cmd_.word.present = true;
    cmd_.word.plain = false;
    return std::min(close + 1, n_);
  }

  size_t redirection(size_t i) {
    if (cmd_.word.quoted) {
      emit();
    } else if (cmd_.word.present) {
      if (cmd_.word.text == "*" || all_ascii_digits(cmd_.word.text))
        cmd_.word = PsWord{};
      else
        emit();
    }
    ++i;
    if (i < n_ && c_[i] == '>') ++i;
    if (i < n_ && c_[i] == '&') {
      ++i;
      while (i < n_ && is_ascii_digit(c_[i])) ++i;
      return i;
    }
    cmd_.redirect_pending = true;
    return i;
  }

  std::span<const char32_t> c_;
  size_t n_;
  int depth_;
  bool deep_;
  ParsedCommand& model_;
  CommandWords<PsWord> cmd_;
  bool call_operator_ = false;
  PipeTracker pipes_;
};

std::vector<std::string> collect_arguments(std::string_view program,
                                           const std::vector<PsWord>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const PsWord& w : words)
    out.push_back(w.parameter ? complete_parameter(program, w.text) : w.text);
  return out;
}

// The tests for forms that run what cannot be seen before run time; `rest`
// are the words after the command word as the tokenizer made them.
bool runs_unseen_code(std::string_view program, const std::vector<PsWord>& rest) {
  auto find = [&](std::string_view text) {
    return std::find_if(rest.begin(), rest.end(), [&](const PsWord& w) { return w.text == text; });
  };
  if (program == "add-type" || program == "invoke-expression") return true;
  if (program == "start-job" || program == "invoke-command" || program == "start-threadjob") {
    if (find("-filepath") != rest.end()) return true;
    const auto block = find("-scriptblock");
    return block != rest.end() && block + 1 != rest.end() && !(block + 1)->nested;
  }
  if (program == "start-process") {
    const PsWord* started = nullptr;
    const auto file = find("-filepath");
    if (file != rest.end() && file + 1 != rest.end()) {
      started = &*(file + 1);
    } else {
      const auto first =
          std::find_if(rest.begin(), rest.end(), [](const PsWord& w) { return !w.parameter; });
      if (first != rest.end()) started = &*first;
    }
    if (started == nullptr) return false;
    const std::string name = danger::program_name(started->text);
    return contains(
               std::array<std::string_view, 6>{"sh", "cmd", "wsl", "pwsh", "bash", "powershell"},
               name) &&
           find("-argumentlist") != rest.end();
  }
  return false;
}

// Drops leading assignments and refuses words that cannot start a command.
// Returns false when nothing is left to record.
bool strip_to_command_word(std::vector<PsWord>& words, bool after_pipe) {
  auto drop = [&](size_t count) {
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count));
  };
  while (!words.empty()) {
    PsWord& first = words[0];
    if (!first.quoted && first.text.starts_with('$')) {
      if (words.size() >= 2 && is_assignment_operator(words[1].text)) {
        drop(2);
        continue;
      }
      const size_t eq = first.text.find('=');
      if (eq != std::string::npos && first.text.compare(eq + 1, 1, "=") != 0) {
        if (eq + 1 == first.text.size()) {
          drop(1);
        } else {
          first = PsWord{first.text.substr(eq + 1), false, false, true, false, false, true};
        }
        continue;
      }
    }
    if (first.quoted || first.nested || !first.plain || first.parameter) return false;
    if (!first.text.empty() && is_ascii_digit(static_cast<unsigned char>(first.text[0])))
      return false;
    if (!after_pipe && contains(kKeywords, utf8::ascii_lower(first.text))) return false;
    if (words.size() >= 2 && is_assignment_operator(words[1].text)) {
      drop(2);
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

ParsedCommand parse(std::string_view text) {
  ParsedCommand model;
  parse_text(text, 0, model);
  return model;
}

void parse_text(std::string_view text, int depth, ParsedCommand& model) {
  const std::vector<char32_t> chars = collect_chars(text);
  parse_chars(chars, depth, true, model);
}

ParsedCommand parse_shallow(std::string_view text) {
  ParsedCommand model;
  const std::vector<char32_t> chars = collect_chars(text);
  parse_chars(chars, 0, false, model);
  return model;
}

void parse_chars(std::span<const char32_t> chars, int depth, bool deep, ParsedCommand& model) {
  if (depth >= kMaxParseDepth) {
    model.dynamic = true;
    return;
  }
  PsReader(chars, depth, deep, model).run();
}

Finished finish_command(std::vector<PsWord> words, bool call_operator, bool after_pipe, int depth,
                        bool deep, ParsedCommand& model) {
  if (words.empty()) return {};
  if (call_operator) {
    const PsWord& first = words[0];
    if (first.block && first.text == kBlockPlaceholder) return {};
    if (!first.plain) {
      model.dynamic = true;
      const std::vector<PsWord> rest(words.begin() + 1, words.end());
      unwrap_variable_shell(first.text, collect_arguments("", rest), depth, model);
      return {};
    }
  } else if (!strip_to_command_word(words, after_pipe)) {
    return {};
  }
  SimpleCommand command;
  command.written = words[0].text;
  ResolvedName resolved = resolve_alias(words[0].text);
  command.program = std::move(resolved.name);
  command.alias_of = std::move(resolved.alias);
  const std::vector<PsWord> rest(std::make_move_iterator(words.begin() + 1),
                                 std::make_move_iterator(words.end()));
  command.args = collect_arguments(command.program, rest);
  command.via_xargs = after_pipe;
  if (deep) {
    if (runs_unseen_code(command.program, rest)) model.dynamic = true;
    if (unwrap_shell_call(command.program, command.args, depth, model)) return {};
  }
  model.commands.push_back(std::move(command));
  return {true, model.commands.size() - 1};
}

ResolvedName resolve_alias(std::string_view word) {
  std::string name = danger::program_name(word);
  if (!utf8::ascii_lower(word).ends_with(".exe")) {
    for (const auto& [alias, cmdlet] : kAliases)
      if (alias == name) return {std::string(cmdlet), std::move(name)};
  }
  return {std::move(name), std::nullopt};
}

std::string complete_parameter(std::string_view cmdlet, std::string_view word) {
  if (!word.starts_with('-')) return std::string(word);
  const CmdletParameters* table = nullptr;
  for (const CmdletParameters& entry : kParameters)
    if (contains(entry.cmdlets, cmdlet)) table = &entry;
  if (table == nullptr) return std::string(word);
  const std::string_view bare = word.substr(1);
  std::vector<std::string_view> candidates(table->own);
  candidates.insert(candidates.end(), std::begin(kCommonParameters), std::end(kCommonParameters));
  if (contains(candidates, bare)) return std::string(word);
  std::optional<std::string_view> only;
  for (std::string_view candidate : candidates) {
    if (!candidate.starts_with(bare)) continue;
    if (only) return std::string(word);
    only = candidate;
  }
  return only ? "-" + std::string(*only) : std::string(word);
}

size_t find_closing(std::span<const char32_t> chars, size_t from, char32_t open, char32_t close) {
  const size_t n = chars.size();
  int count = 1;
  for (size_t j = from; j < n; ++j) {
    const char32_t c = chars[j];
    if (is_dq(c)) {
      for (++j; j < n && !is_dq(chars[j]); ++j)
        if (chars[j] == '`') ++j;
    } else if (is_sq(c)) {
      for (++j; j < n && !is_sq(chars[j]); ++j) {
      }
    } else if (c == '`') {
      ++j;
    } else if (c == open) {
      ++count;
    } else if (c == close) {
      if (count == 1) return j;
      --count;
    }
  }
  return n;
}

void parse_expression_pieces(std::span<const char32_t> chars, int depth, bool deep,
                             ParsedCommand& model) {
  if (depth >= kMaxParseDepth) {
    model.dynamic = true;
    return;
  }
  const size_t n = chars.size();
  for (size_t j = 0; j < n; ++j) {
    const char32_t c = chars[j];
    if (is_sq(c)) {
      for (++j; j < n && !is_sq(chars[j]); ++j) {
      }
    } else if (c == '`') {
      ++j;
    } else if (c == '(') {
      const size_t close = find_closing(chars, j + 1, '(', ')');
      parse_chars(between(chars, j + 1, close), depth + 1, deep, model);
      j = close;
    } else if (c == '{') {
      const size_t close = find_closing(chars, j + 1, '{', '}');
      if (j > 0 && chars[j - 1] == '@')
        parse_expression_pieces(between(chars, j + 1, close), depth + 1, deep, model);
      else
        parse_chars(between(chars, j + 1, close), depth + 1, deep, model);
      j = close;
    }
  }
}

std::vector<std::string> split_call_arguments(std::span<const char32_t> chars) {
  std::vector<std::string> out;
  std::string current;
  int level = 0;
  const size_t n = chars.size();
  for (size_t j = 0; j < n; ++j) {
    const char32_t c = chars[j];
    if (is_quote(c)) {
      for (++j; j < n && !is_quote(chars[j]); ++j) utf8::append(current, chars[j]);
    } else if (c == '(' || c == '[' || c == '{') {
      utf8::append(current, c);
      ++level;
    } else if (c == ')' || c == ']' || c == '}') {
      utf8::append(current, c);
      if (level > 0) --level;
    } else if (c == ',' && level == 0) {
      out.emplace_back(utf8::trim(current));
      current.clear();
    } else {
      utf8::append(current, c);
    }
  }
  const std::string_view last = utf8::trim(current);
  if (!last.empty()) out.emplace_back(last);
  return out;
}

bool is_assignment_operator(std::string_view text) {
  return text == "=" || text == "+=" || text == "-=" || text == "*=" || text == "/=" ||
         text == "%=" || text == "?\?=";  // "??=" without forming a trigraph
}

}  // namespace remote::ps
