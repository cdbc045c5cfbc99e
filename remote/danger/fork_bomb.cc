#include "remote/danger/fork_bomb.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "remote/danger/hard_block.h"

namespace remote::danger {
namespace {

// A quoted word holding a line is read again as a line (`bash -c '…'`),
// and its quoted words in turn, this many times deep; past that, a word
// with a bracket and a '|' or '&' counts as a bomb.
constexpr int kMaxDepth = 8;

enum class Op {
  Word,
  Pipe,        // | |&
  Background,  // &
  Separator,   // ; && || `
  Newline,
  CaseEnd,  // ;; ;& ;;&
  Open,     // (
  OpenSub,  // $( <( >(
  Close,    // )
  Redirect,
};

struct Token {
  Op op = Op::Word;
  std::string value;    // a word with its quotes removed
  bool quoted = false;  // the word held a quote or an escape
  bool spawns = false;  // a process substitution runs beside the line
};

bool is_operator_char(char32_t c) {
  return c == '|' || c == '&' || c == ';' || c == '<' || c == '>' || c == '(' || c == ')' ||
         c == '`' || c == '\n';
}

// The text a $'…' escape stands for, from just after the backslash.
void append_c_escape(std::string_view text, size_t& i, std::string& out) {
  if (i >= text.size()) return;
  const char c = text[i++];
  const auto digits = [&](size_t most, int base) {
    unsigned value = 0;
    size_t n = 0;
    for (; n < most && i < text.size(); ++n, ++i) {
      const char d = text[i];
      int v = -1;
      if (d >= '0' && d <= '9') v = d - '0';
      if (base == 16 && d >= 'a' && d <= 'f') v = d - 'a' + 10;
      if (base == 16 && d >= 'A' && d <= 'F') v = d - 'A' + 10;
      if (v < 0 || v >= base) break;
      value = value * base + v;
    }
    return n == 0 ? std::string(1, c) : std::string(1, static_cast<char>(value));
  };
  switch (c) {
    case 'n':
      out += '\n';
      break;
    case 't':
      out += '\t';
      break;
    case 'x':
      out += digits(2, 16);
      break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
      --i;
      out += digits(3, 8);
      break;
    default:
      out += c;
  }
}

// The line cut as the shell cuts it: words with their quotes removed and
// the operators between them. A quote that never closes runs to the end.
std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> out;
  Token word;
  bool in_word = false;
  const auto end_word = [&] {
    if (in_word) out.push_back(std::move(word));
    word = Token{};
    in_word = false;
  };
  const auto emit = [&](Op op, bool spawns = false) {
    end_word();
    out.push_back(Token{op, {}, false, spawns});
  };
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = i;
    const char32_t c = utf8::next(text, i);
    const char next = i < text.size() ? text[i] : '\0';
    if (c == '\\') {
      if (next == '\n') {
        ++i;  // a line continued
        continue;
      }
      in_word = word.quoted = true;
      if (i < text.size()) {
        const size_t from = i;
        utf8::next(text, i);
        word.value.append(text.substr(from, i - from));
      }
    } else if (c == '\'' || (c == '$' && next == '\'')) {
      in_word = word.quoted = true;
      const bool escapes = c == '$';
      if (escapes) ++i;
      while (i < text.size() && text[i] != '\'') {
        if (escapes && text[i] == '\\') {
          ++i;
          append_c_escape(text, i, word.value);
        } else {
          word.value += text[i++];
        }
      }
      if (i < text.size()) ++i;
    } else if (c == '"' || (c == '$' && next == '"')) {
      in_word = word.quoted = true;
      if (c == '$') ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::string_view("\"\\$`\n").find(text[i + 1]) != std::string_view::npos)
          ++i;
        word.value += text[i++];
      }
      if (i < text.size()) ++i;
    } else if (c == '#' && !in_word) {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '$' && next == '(') {
      ++i;
      emit(Op::OpenSub);
    } else if (utf8::is_white_space(c) && c != '\n') {
      end_word();
    } else if (is_operator_char(c)) {
      const std::string_view rest = text.substr(at);
      const auto take = [&](std::string_view op) {
        if (!rest.starts_with(op)) return false;
        i = at + op.size();
        return true;
      };
      if ((c == '<' || c == '>') && in_word && !word.quoted &&
          std::ranges::all_of(word.value, [](char d) { return d >= '0' && d <= '9'; })) {
        word = Token{};  // the descriptor a redirection names
        in_word = false;
      }
      if (take("<(") || take(">("))
        emit(Op::OpenSub, true);
      else if (take("&>>") || take("&>") || take(">&") || take("<&") || take("<<<") ||
               take("<<-") || take("<<") || take(">>") || take(">|") || take("<>") || take("<") ||
               take(">"))
        emit(Op::Redirect);
      else if (take(";;&") || take(";;") || take(";&"))
        emit(Op::CaseEnd);
      else if (take("&&") || take("||") || take(";"))
        emit(Op::Separator);
      else if (take("|&") || take("|"))
        emit(Op::Pipe);
      else if (take("&"))
        emit(Op::Background);
      else if (take("("))
        emit(Op::Open);
      else if (take(")"))
        emit(Op::Close);
      else if (take("\n"))
        emit(Op::Newline);
      else if (take("`"))
        emit(Op::Separator);
    } else {
      in_word = true;
      word.value.append(text.substr(at, i - at));
    }
  }
  end_word();
  return out;
}

bool is_assignment(const Token& t) {
  const std::string& v = t.value;
  size_t n = 0;
  while (n < v.size() && (std::isalnum(static_cast<unsigned char>(v[n])) || v[n] == '_')) ++n;
  if (n == 0 || std::isdigit(static_cast<unsigned char>(v[0]))) return false;
  if (n < v.size() && v[n] == '+') ++n;
  return n < v.size() && v[n] == '=';
}

// The command a word names: a brace expansion "{f,}" names its first
// alternative that is not empty.
std::string_view command_name(const Token& t) {
  std::string_view v = t.value;
  if (t.quoted || v.size() < 3 || v.front() != '{' || v.back() != '}' ||
      v.find(',') == std::string_view::npos)
    return v;
  v = v.substr(1, v.size() - 2);
  if (v.find_first_of("{}") != std::string_view::npos) return t.value;
  for (size_t from = 0;;) {
    const size_t comma = v.find(',', from);
    const std::string_view alternative = v.substr(from, comma - from);
    if (!alternative.empty() || comma == std::string_view::npos) return alternative;
    from = comma + 1;
  }
}

// Where each word of a kind begins, grouped by what it spells, so the
// times a name stands in a stretch of the line are counted without
// searching the stretch.
class Places {
 public:
  void add(std::string_view word, size_t at) { at_[std::string(word)].push_back(at); }
  void sort() {
    for (auto& [word, at] : at_) std::ranges::sort(at);
  }
  // How many places of `word` lie in [from, to).
  size_t count(const std::string& word, size_t from, size_t to) const {
    const auto it = at_.find(word);
    if (it == at_.end()) return 0;
    const std::vector<size_t>& at = it->second;
    return static_cast<size_t>(std::lower_bound(at.begin(), at.end(), to) -
                               std::lower_bound(at.begin(), at.end(), from));
  }

 private:
  std::unordered_map<std::string, std::vector<size_t>> at_;
};

enum class Kind { Brace, Paren, If, Loop, Case };
enum class CaseState { Subject, ExpectIn, Pattern, Commands };

struct Open {
  Kind kind;
  size_t at;
  int definition = -1;  // the function whose body this is
  CaseState case_state = CaseState::Commands;
};

struct Definition {
  std::string name;
  size_t start = 0;  // the body's first token
  size_t end = 0;    // its closing token, or the end of the line
};

bool is_body_start(const Token& t) {
  if (t.op == Op::Open) return true;
  return t.op == Op::Word && !t.quoted &&
         is_listed_word(t.value, {"{", "if", "while", "until", "for", "select", "case"});
}

// A fork bomb under any name: a function whose body, any compound command,
// starts itself in a pipe, in the background or as a coprocess, at least
// twice or from inside a "while" or "until" loop ("bomb(){ bomb|bomb& };bomb",
// "function f { f & f; }", "f()(f|f&);f", "f() while :; do f & done").
// The line is read once; the bodies are found as their brackets and
// reserved words close, and what each holds is counted from tables over the
// whole line, so a line of many bodies is read in linear time.
bool has_self_spawning_function(const std::vector<Token>& tokens) {
  std::vector<Definition> definitions;
  std::vector<Open> stack;
  // For each open loop, where the innermost open "while" or "until" loop
  // around it begins (kNone when there is none): a loop over a list ends,
  // a loop on a condition may run forever.
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> repeats;
  size_t open_count[5] = {};
  Places calls, looped_calls;
  std::vector<char> spawned(tokens.size(), 0);
  bool command_start = true, redirect_target = false;
  int body_of = -1;  // the definition whose body the next opener starts

  const auto push = [&](Kind kind, size_t at, bool repeating = false) {
    stack.push_back(Open{kind, at, body_of});
    if (body_of >= 0) definitions[body_of].start = at;
    body_of = -1;
    ++open_count[static_cast<int>(kind)];
    if (kind == Kind::Loop)
      repeats.push_back(repeating ? at : repeats.empty() ? kNone : repeats.back());
  };
  // A closer ends the innermost opener of its kind and whatever stands
  // open inside it; one with none of its kind open closes nothing.
  const auto close = [&](Kind kind, size_t at) {
    if (open_count[static_cast<int>(kind)] == 0) return;
    for (bool done = false; !done;) {
      const Open top = stack.back();
      stack.pop_back();
      --open_count[static_cast<int>(top.kind)];
      if (top.kind == Kind::Loop) repeats.pop_back();
      if (top.definition >= 0) definitions[top.definition].end = at;
      done = top.kind == kind;
    }
  };

  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    bool spawn = t.spawns;
    Open* const in_case =
        !stack.empty() && stack.back().kind == Kind::Case ? &stack.back() : nullptr;
    const bool pattern = in_case && in_case->case_state != CaseState::Commands;
    if (t.op == Op::Word) {
      const bool reserved = command_start && !t.quoted;
      const std::string& v = t.value;
      if (redirect_target) {
        redirect_target = false;
      } else if (pattern) {
        if (in_case->case_state == CaseState::Subject)
          in_case->case_state = CaseState::ExpectIn;
        else if (in_case->case_state == CaseState::ExpectIn && !t.quoted && v == "in")
          in_case->case_state = CaseState::Pattern;
        else if (in_case->case_state == CaseState::Pattern && !t.quoted && v == "esac")
          close(Kind::Case, i);
      } else if (reserved && v == "{") {
        push(Kind::Brace, i);
      } else if (reserved && v == "}") {
        close(Kind::Brace, i);
        command_start = false;
      } else if (reserved && (v == "if")) {
        push(Kind::If, i);
      } else if (reserved && (v == "while" || v == "until")) {
        push(Kind::Loop, i, true);
      } else if (reserved && (v == "for" || v == "select")) {
        push(Kind::Loop, i);
        command_start = false;
      } else if (reserved && v == "case") {
        push(Kind::Case, i);
        stack.back().case_state = CaseState::Subject;
        command_start = false;
      } else if (reserved && (v == "fi" || v == "done" || v == "esac")) {
        close(v == "fi" ? Kind::If : v == "done" ? Kind::Loop : Kind::Case, i);
        command_start = false;
      } else if (reserved && v == "coproc") {
        spawn = true;
      } else if (reserved && is_listed_word(v, {"!", "time", "then", "do", "else", "elif"})) {
      } else if (command_start && is_assignment(t)) {
      } else if (reserved && v == "function" && i + 1 < tokens.size() &&
                 tokens[i + 1].op == Op::Word) {
        size_t next = i + 2;
        if (next + 1 < tokens.size() && tokens[next].op == Op::Open &&
            tokens[next + 1].op == Op::Close)
          next += 2;
        while (next < tokens.size() && tokens[next].op == Op::Newline) ++next;
        if (next < tokens.size() && is_body_start(tokens[next])) {
          definitions.push_back({tokens[i + 1].value, next, tokens.size()});
          body_of = static_cast<int>(definitions.size()) - 1;
          i = next - 1;
          continue;
        }
        command_start = false;
      } else if (command_start) {
        size_t next = i + 1;
        if (next + 1 < tokens.size() && tokens[next].op == Op::Open &&
            tokens[next + 1].op == Op::Close) {
          next += 2;
          while (next < tokens.size() && tokens[next].op == Op::Newline) ++next;
          if (next < tokens.size() && is_body_start(tokens[next])) {
            definitions.push_back({v, next, tokens.size()});
            body_of = static_cast<int>(definitions.size()) - 1;
            i = next - 1;
            continue;
          }
        }
        const std::string_view name = command_name(t);
        calls.add(name, i);
        if (!repeats.empty() && repeats.back() != kNone) looped_calls.add(name, repeats.back());
        command_start = false;
      }
    } else if (t.op == Op::Redirect) {
      redirect_target = true;
    } else if (pattern) {
      if (t.op == Op::Close && in_case->case_state == CaseState::Pattern) {
        in_case->case_state = CaseState::Commands;
        command_start = true;
      }
    } else if (t.op == Op::Open || t.op == Op::OpenSub) {
      push(Kind::Paren, i);
      command_start = true;
    } else if (t.op == Op::Close) {
      close(Kind::Paren, i);
      command_start = false;
    } else if (t.op == Op::CaseEnd && in_case) {
      in_case->case_state = CaseState::Pattern;
    } else {
      spawn = spawn || t.op == Op::Pipe || t.op == Op::Background;
      command_start = true;
    }
    spawned[i] = spawn;
  }
  std::vector<size_t> spawns_before(tokens.size() + 1, 0);
  for (size_t i = 0; i < tokens.size(); ++i) spawns_before[i + 1] = spawns_before[i] + spawned[i];
  calls.sort();
  looped_calls.sort();
  for (const Definition& d : definitions) {
    if (spawns_before[d.end] == spawns_before[d.start]) continue;
    if (calls.count(d.name, d.start, d.end) >= 2 || looped_calls.count(d.name, d.start, d.end) > 0)
      return true;
  }
  return false;
}

bool reads_as_bomb(std::string_view text, int depth) {
  if (text.find_first_of("{(") == std::string_view::npos) return false;
  if (depth > kMaxDepth) return text.find_first_of("|&") != std::string_view::npos;
  const std::vector<Token> tokens = tokens_of(text);
  if (has_self_spawning_function(tokens)) return true;
  return std::ranges::any_of(tokens, [&](const Token& t) {
    return t.op == Op::Word && t.quoted && reads_as_bomb(t.value, depth + 1);
  });
}

}  // namespace

bool is_fork_bomb(std::string_view command) {
  const std::string compact = remove_whitespace(command);
  return compact.find(":(){:|:&};:") != std::string::npos ||
         compact.find("(){:|:&};") != std::string::npos || reads_as_bomb(command, 0);
}

}  // namespace remote::danger
