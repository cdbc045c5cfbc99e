#include "remote/danger/fork_bomb.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "remote/danger/hard_block.h"
#include "remote/danger/printed_targets.h"
#include "remote/shell/brace_expansion.h"
#include "remote/shell/command.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/variables.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {
namespace {

// A quoted word holding a line is read again as a line (`bash -c '…'`),
// and its quoted words in turn, this many times deep; past that, a word
// with a bracket and a '|' or '&' may be a bomb.
constexpr int kMaxDepth = 8;

enum class Op {
  Word,
  Pipe,        // | |&
  Background,  // &
  Separator,   // ; && ||
  Newline,
  CaseEnd,   // ;; ;& ;;&
  Open,      // (
  OpenSub,   // $( <( >( and an opening backquote
  Close,     // ) and a closing backquote
  Redirect,  // its value the operator ("<", "<<<", ">&")
};

struct Token {
  Op op = Op::Word;
  std::string value;    // a word with its quotes removed
  bool quoted = false;  // the word held a quote or an escape
  bool spawns = false;  // a process substitution runs beside the line
  // A command word whose text (an eval's, an alias's) was not read again:
  // it may call anything.
  bool unread = false;
  // A substitution joined to the word before it ("b$(…)").
  bool joined = false;
  // The word comes from the text an eval runs.
  bool evaluated = false;
  // What a here-document (on its "<<") or a process substitution (on its
  // "<(") hands a reader, where the line writes it.
  std::optional<std::string> feeds;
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

bool is_assignment(const Token& t) {
  const std::string& v = t.value;
  size_t n = 0;
  while (n < v.size() && (std::isalnum(static_cast<unsigned char>(v[n])) || v[n] == '_')) ++n;
  if (n == 0 || std::isdigit(static_cast<unsigned char>(v[0]))) return false;
  // An element of an array ("a[1]=f").
  if (n < v.size() && v[n] == '[') n = std::min(v.find(']', n), v.size() - 1) + 1;
  if (n < v.size() && v[n] == '+') ++n;
  return n < v.size() && v[n] == '=';
}

// Hands `add` the name an assignment word sets and each value it gives:
// an array's elements one by one, any other value whole.
template <typename Add>
void assigned(const Token& t, const Add& add) {
  const std::string& v = t.value;
  const std::string name = v.substr(0, v.find_first_of("[+="));
  const std::string value = v.substr(v.find('=') + 1);
  if (value.starts_with('(') && value.ends_with(')') && !t.quoted) {
    std::string elements = value.substr(1, value.size() - 2);
    std::erase_if(elements, [](char c) { return c == '\'' || c == '"'; });
    for (std::string_view element : collect_split(elements, ' '))
      if (!element.empty()) add(name, std::string(element));
  } else {
    add(name, value);
  }
}

// Hands `add` what each "${NAME:=WORD}" or "${NAME=WORD}" of a word may
// give its variable.
template <typename Add>
void given_by_default(std::string_view word, const Add& add) {
  for (size_t at = word.find("${"); at != std::string_view::npos; at = word.find("${", at + 2)) {
    size_t end = at + 2;
    while (end < word.size() && is_name_char(word[end])) ++end;
    const std::string_view name = word.substr(at + 2, end - at - 2);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    if (end < word.size() && word[end] == ':') ++end;
    if (end >= word.size() || word[end] != '=') continue;
    const size_t close = word.find('}', end);
    if (close == std::string_view::npos) continue;
    add(std::string(name), std::string(word.substr(end + 1, close - end - 1)));
  }
}

// Whether a substitution of echo or printf is read as what it prints
// (not where the line makes either a function or an alias of its own),
// and whether one was.
struct Printing {
  bool read = true;
  bool any = false;
};

std::vector<Token> tokens_of(std::string_view text, Printing& printing);

// What a substitution prints whose text begins at `from` and ends at
// `close` ("$(echo f)", "`printf %s f`", "<(echo f)"), where it is one echo
// or printf of words that expand nothing but variables: the line writes
// that text itself. `end` is just past the close. Output longer than the
// substitution (a width, a format used again) is not read: `text` is then
// empty and `longer` set. What any other command prints is not known here.
struct Printed {
  std::string text;
  size_t end = 0;
  bool longer = false;
};

std::optional<Printed> printed_by(std::string_view text, size_t from, char close) {
  size_t j = from;
  const auto substitutes = [&](size_t at) {
    return text[at] == '`' || (text[at] == '$' && at + 1 < text.size() && text[at + 1] == '(');
  };
  for (;; ++j) {
    if (j >= text.size()) return std::nullopt;
    const char c = text[j];
    if (c == close) break;
    if (c == '\\' && close != '`' && j + 1 < text.size()) {
      ++j;
    } else if (c == '\'') {
      j = text.find('\'', j + 1);
      if (j == std::string_view::npos) return std::nullopt;
    } else if (c == '"' || (c == '$' && j + 1 < text.size() && text[j + 1] == '{')) {
      const char end = c == '"' ? '"' : '}';
      for (++j; j < text.size() && text[j] != end; ++j) {
        if (substitutes(j)) return std::nullopt;
        if (text[j] == '\\') ++j;
      }
      if (j >= text.size()) return std::nullopt;
    } else if (substitutes(j) || std::string_view("\\|&;<>()\n#{}*?[~").contains(c) ||
               (c == '$' && j + 1 < text.size() && text[j + 1] == '\'')) {
      return std::nullopt;
    }
  }
  Printing plain{false};
  const std::vector<Token> words = tokens_of(text.substr(from, j - from), plain);
  if (words.empty() || words[0].quoted || !is_listed_word(words[0].value, {"echo", "printf"}) ||
      std::ranges::any_of(words, [](const Token& t) { return t.op != Op::Word; }))
    return std::nullopt;
  SimpleCommand command;
  command.program = words[0].value;
  for (size_t k = 1; k < words.size(); ++k) command.args.push_back(words[k].value);
  Printed out{printed_text(command).value_or(""), j + 1, false};
  while (out.text.ends_with('\n')) out.text.pop_back();
  // The substitution's own text begins two bytes before its body at most.
  if (out.text.size() > out.end - from + 2) out = Printed{{}, out.end, true};
  return out;
}

// The line cut as the shell cuts it: words with their quotes removed and
// the operators between them. A quote that never closes runs to the end.
// What a substitution of echo or printf prints stands in its place, split
// at blanks outside double quotes; what a here-document holds is kept on
// its "<<" (and its lines read on as the line's own).
std::vector<Token> tokens_of(std::string_view text, Printing& printing) {
  std::vector<Token> out;
  Token word;
  bool in_word = false;
  const auto end_word = [&] {
    if (in_word) out.push_back(std::move(word));
    word = Token{};
    in_word = false;
  };
  const auto emit = [&](Op op, bool spawns = false) {
    const bool joined = in_word;
    end_word();
    Token token;
    token.op = op;
    token.spawns = spawns;
    token.joined = op == Op::OpenSub && joined;
    out.push_back(std::move(token));
  };
  const auto this_prints = [&](size_t from, char close) -> std::optional<Printed> {
    if (!printing.read) return std::nullopt;
    std::optional<Printed> out = printed_by(text, from, close);
    printing.any = printing.any || out.has_value();
    return out;
  };
  // What echo or printf prints, in place of its substitution: outside
  // double quotes each word it splits into (not in an assignment's value
  // or a redirection's target), none of them a reserved word, an alias or
  // an assignment but where it ends a word begun as one.
  const auto append_printed = [&](const std::string& printed) {
    const bool assigns = in_word && is_assignment(word);
    const bool split = !assigns && (out.empty() || out.back().op != Op::Redirect);
    if (!assigns) word.quoted = true;
    for (const char p : printed) {
      if (split && (p == ' ' || p == '\t' || p == '\n')) {
        end_word();
        word.quoted = true;
        continue;
      }
      in_word = true;
      word.value += p;
    }
  };
  // The here-documents whose bodies begin after the next newline (each
  // "<<" by its place in `out`), and where the last body read ends: a
  // "<<" inside a body is no redirection.
  std::vector<size_t> documents;
  size_t bodies_end = 0;
  size_t i = 0;
  const auto read_documents = [&] {
    for (const size_t r : documents) {
      if (i < bodies_end || r + 1 >= out.size() || out[r + 1].op != Op::Word) continue;
      const std::string_view delimiter = out[r + 1].value;
      std::string body;
      size_t line = i;
      while (line < text.size()) {
        size_t eol = text.find('\n', line);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view content = text.substr(line, eol - line);
        if (out[r].value == "<<-")
          content.remove_prefix(std::min(content.find_first_not_of('\t'), content.size()));
        line = std::min(eol + 1, text.size());
        if (content == delimiter) break;
        body.append(content) += '\n';
      }
      out[r].feeds = std::move(body);
      bodies_end = line;
    }
    documents.clear();
  };
  // A backquote opens a substitution and the next one closes it.
  bool in_backquote = false;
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
        const bool opens = text[i] == '`' ||
                           (text.substr(i).starts_with("$(") && !text.substr(i).starts_with("$(("));
        if (opens)
          if (const std::optional<Printed> printed =
                  this_prints(i + (text[i] == '`' ? 1 : 2), text[i] == '`' ? '`' : ')')) {
            word.value += printed->text;
            word.unread = word.unread || printed->longer;
            i = printed->end;
            continue;
          }
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::string_view("\"\\$`\n").find(text[i + 1]) != std::string_view::npos)
          ++i;
        word.value += text[i++];
      }
      if (i < text.size()) ++i;
    } else if (c == '(' && in_word && !word.quoted && word.value.ends_with('=') &&
               is_assignment(word)) {
      // An array's elements ("a=(f g)") stay in the word, each a value.
      const size_t close = text.find(')', i);
      const size_t end = close == std::string_view::npos ? text.size() : close + 1;
      word.value.append(text.substr(at, end - at));
      i = end;
    } else if (c == '#' && !in_word) {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '$' && next == '(') {
      const std::optional<Printed> printed = this_prints(i + 1, ')');
      if (printed && !printed->longer) {
        append_printed(printed->text);
        i = printed->end;
        continue;
      }
      ++i;
      emit(Op::OpenSub);
      out.back().unread = printed.has_value();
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
      const std::optional<Printed> printed =
          c == '`' && !in_backquote ? this_prints(i, '`') : std::nullopt;
      if (printed && !printed->longer) {
        append_printed(printed->text);
        i = printed->end;
        continue;
      }
      if (take("<(") || take(">(")) {
        emit(Op::OpenSub, true);
        if (const std::optional<Printed> fed = this_prints(i, ')'); fed && c == '<') {
          if (fed->longer)
            out.back().unread = true;
          else
            out.back().feeds = fed->text;
        }
      } else if (take("&>>") || take("&>") || take(">&") || take("<&") || take("<<<") ||
                 take("<<-") || take("<<") || take(">>") || take(">|") || take("<>") || take("<") ||
                 take(">")) {
        emit(Op::Redirect), out.back().value = text.substr(at, i - at);
        if (out.back().value.starts_with("<<") && !out.back().value.starts_with("<<<"))
          documents.push_back(out.size() - 1);
      } else if (take(";;&") || take(";;") || take(";&"))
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
        emit(Op::Newline), read_documents();
      else if (take("`"))
        emit((in_backquote = !in_backquote) ? Op::OpenSub : Op::Close),
            out.back().unread = printed.has_value();
    } else {
      in_word = true;
      word.value.append(text.substr(at, i - at));
    }
  }
  end_word();
  return out;
}

// The aliases the line defines ("alias c=b", "alias c='b|b&'"), each name
// with the text it stands for.
using Aliases = std::unordered_map<std::string, std::string>;

Aliases aliases_of(const std::vector<Token>& tokens) {
  Aliases out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].op != Op::Word || tokens[i].quoted || tokens[i].value != "alias") continue;
    size_t j = i + 1;
    for (; j < tokens.size() && tokens[j].op == Op::Word; ++j) {
      const std::string& w = tokens[j].value;
      const size_t equals = w.find('=');
      if (equals != std::string::npos && equals > 0)
        out[w.substr(0, equals)] = w.substr(equals + 1);
    }
    i = j - 1;
  }
  return out;
}

// A word read next would be a command word: at the start, after an
// operator, a reserved word that goes before a command, or an assignment.
bool starts_command(const std::vector<Token>& out) {
  if (out.empty()) return true;
  const Token& last = out.back();
  if (last.op == Op::Word)
    return !last.quoted &&
           (is_listed_word(last.value, {"{", "then", "do", "else", "elif", "!", "time"}) ||
            is_assignment(last));
  return last.op != Op::Redirect && last.op != Op::Close;
}

// The line with the text an eval runs and an alias stands for read in
// place of their words, as the shell runs them ("eval b\|b\&" is
// "b|b&"). An alias is not read again inside its own text (`active`).
// Past the depth read, or past `budget` tokens added, the word stays and
// is marked unread.
void splice(const std::vector<Token>& tokens, const Aliases& aliases,
            const std::vector<std::string>& evals, int depth, size_t& budget,
            std::vector<std::string>& active, Printing& printing, std::vector<Token>& out) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const bool command = t.op == Op::Word && !t.quoted && starts_command(out);
    // "command eval" and "builtin eval" run what eval runs.
    if (command && is_listed_word(t.value, {"command", "builtin"}) && i + 1 < tokens.size() &&
        tokens[i + 1].op == Op::Word && tokens[i + 1].value == "eval")
      continue;
    const bool eval = command && std::ranges::find(evals, t.value) != evals.end();
    const auto alias = command && !eval ? aliases.find(t.value) : aliases.end();
    if ((!eval && alias == aliases.end()) || std::ranges::find(active, t.value) != active.end()) {
      out.push_back(t);
      continue;
    }
    std::string text;
    size_t next = i + 1;
    if (eval) {
      for (; next < tokens.size() && tokens[next].op == Op::Word; ++next)
        text += (text.empty() ? "" : " ") + tokens[next].value;
    } else {
      text = alias->second;
    }
    const std::vector<Token> inner = tokens_of(text, printing);
    if (depth >= kMaxDepth || inner.size() > budget) {
      out.push_back(t);
      out.back().unread = true;
      continue;
    }
    budget -= inner.size();
    if (!eval) active.push_back(t.value);
    const size_t from = out.size();
    splice(inner, aliases, evals, depth + 1, budget, active, printing, out);
    if (!eval) active.pop_back();
    if (eval)
      for (size_t k = from; k < out.size(); ++k) out[k].evaluated = true;
    i = next - 1;
  }
}

std::vector<Token> spliced(std::vector<Token> tokens, int depth, Printing& printing) {
  const Aliases aliases = aliases_of(tokens);
  // A variable the line gives the value "eval" runs as eval where it is the
  // command word ("e=eval; $e 'b|b&'").
  std::vector<std::string> evals = {"eval"};
  for (const Token& t : tokens) {
    if (t.op != Op::Word || !is_assignment(t) || !t.value.ends_with("=eval")) continue;
    const std::string name = t.value.substr(0, t.value.size() - 5);
    if (name.ends_with('+') || evals.size() > 16) continue;
    evals.push_back("$" + name);
    evals.push_back("${" + name + "}");
  }
  const bool any_eval = std::ranges::any_of(
      tokens, [](const Token& t) { return t.op == Op::Word && t.value == "eval"; });
  if (aliases.empty() && !any_eval && evals.size() == 1) return tokens;
  size_t budget = 8 * tokens.size() + 4096;
  std::vector<std::string> active;
  std::vector<Token> out;
  splice(tokens, aliases, evals, depth, budget, active, printing, out);
  return out;
}

enum class Kind { Brace, Paren, If, Loop, Case };
enum class CaseState { Subject, ExpectIn, Pattern, Commands };

struct Open {
  Kind kind;
  size_t at;
  int definition = -1;  // the function whose body this is
  CaseState case_state = CaseState::Commands;
  // The call whose command word this substitution makes.
  std::optional<size_t> call;
};

struct Definition {
  std::string name;
  size_t start = 0;  // the body's first token
  size_t end = 0;    // its closing token, or the end of the line
  int parent = -1;   // the definition whose body defines it
};

// A command a body runs: its command word and the words after it, and
// whether a loop on a condition in the same body repeats it.
struct Call {
  int caller = -1;  // the definition whose body holds it; -1 for none
  size_t word = 0;
  bool looped = false;
  std::vector<size_t> args;
  std::vector<size_t> redirected;  // the words its here-strings hand it
  std::vector<size_t> read_files;  // the files it reads
  // What its here-documents and the echo or printf it reads from hand it.
  std::vector<std::string> fed;
  // The command word is what a substitution prints, which names none of
  // the line's functions; `unread` where the line wrote it but it was not
  // read (it may be any).
  bool unknown = false;
  bool unread = false;
  // Where it reads: some redirection of its input, and one of them past
  // what is read (a descriptor, a substitution printing more than it
  // holds), where what read takes may be any text the line writes.
  bool reads_input = false;
  bool input_unread = false;
};

// A variable's name: name characters, not a digit first.
bool is_name(std::string_view w) {
  return !w.empty() && !std::isdigit(static_cast<unsigned char>(w[0])) &&
         std::ranges::all_of(w, is_name_char);
}

bool is_body_start(const Token& t) {
  if (t.op == Op::Open) return true;
  return t.op == Op::Word && !t.quoted &&
         is_listed_word(t.value, {"{", "if", "while", "until", "for", "select", "case"});
}

// The functions of a line and the calls each body makes, as a graph: a
// call through a variable calls what the line puts in it ("f=b", "for f
// in b"), one through a positional parameter what the function's callers
// hand it ("b(){ $1|$1& }; b b"), and a brace expansion its first word;
// an eval of a positional parameter calls what the line it is handed calls
// ("b(){ eval "$1"; }; b 'b|b&'"), and "${FUNCNAME[1]}" the functions
// that call the body. A command word another program prints calls none of
// them. What is past what is read (too many values or words, a line an
// eval or alias hands on past the bound, a read's own input) may call any
// function of the line: the guessing reading (`guess`) counts it as a call
// of each, the sure one as none.
class CallGraph {
 public:
  CallGraph(const std::vector<Token>& tokens, const std::vector<Definition>& definitions,
            const std::vector<Call>& calls,
            std::unordered_map<std::string, std::vector<std::string>> values,
            std::unordered_set<std::string> unknown, const std::vector<char>& spawning, bool guess,
            Printing& printing)
      : tokens_(tokens),
        values_(std::move(values)),
        unknown_(std::move(unknown)),
        guess_(guess),
        printing_(printing) {
    for (const Definition& d : definitions)
      if (node_of_.try_emplace(d.name, node_of_.size()).second) names_.push_back(d.name);
    any_ = node_of_.size();
    spawns_.assign(any_ + 1, 0);
    positional_.resize(any_ + 1);
    for (size_t d = 0; d < definitions.size(); ++d) {
      const size_t node = node_of_.at(definitions[d].name);
      spawns_[node] = spawns_[node] || spawning[d];
      // Defining a function counts as calling it, as it may.
      if (definitions[d].parent >= 0)
        add_edge(node_of_.at(definitions[definitions[d].parent].name), node, 1);
    }
    for (size_t node = 0; node < any_; ++node) add_edge(any_, node, 1);
    // What each function is handed, for the calls through its positional
    // parameters: the names its words call, and the words themselves, for
    // an eval that runs them.
    handed_.resize(any_ + 1);
    run_budget_ = 8 * tokens.size() + 4096;
    for (const Call& call : calls) {
      Callees callees;
      resolve_call(call, std::nullopt, callees);
      for (const std::string& name : callees.names) {
        const auto node = node_of_.find(name);
        if (node == node_of_.end()) continue;
        for (size_t arg : call.args)
          resolve(tokens_[arg], std::nullopt, 0, positional_[node->second]);
        hand(call, handed_[node->second]);
      }
      if (callees.any && guess_) {
        for (size_t arg : call.args) resolve(tokens_[arg], std::nullopt, 0, positional_[any_]);
        hand(call, handed_[any_]);
      }
    }
    for (const Call& call : calls) {
      if (call.caller < 0) continue;
      const size_t caller = node_of_.at(definitions[call.caller].name);
      Callees callees;
      resolve_call(call, caller, callees);
      const int weight = call.looped ? 2 : 1;
      for (const std::string& name : callees.names)
        if (const auto node = node_of_.find(name); node != node_of_.end()) {
          add_edge(caller, node->second, weight);
          callers_[node->second].insert(caller);
        }
      add_unread_calls(caller, callees, weight);
      // An eval of a positional parameter runs the words the function is
      // handed as a line of its own.
      const Token& word = tokens_[call.word];
      if (const std::optional<std::string> name = variable_of(word.value);
          name && word.evaluated && !call.unknown && is_positional(*name)) {
        run_handed(caller, handed_[caller], *name, call.looped);
        run_handed(caller, handed_[any_], *name, call.looped);
      }
    }
    // "${FUNCNAME[1]}" names the function that called the body.
    for (const auto& [callee, weight] : calls_caller_)
      if (const auto callers = callers_.find(callee); callers != callers_.end())
        for (const size_t caller : callers->second) add_edge(callee, caller, weight);
  }

  // A cycle of calls through which the copies multiply (a call made twice
  // or from a loop) and that starts processes beside itself.
  bool multiplies() const {
    const std::vector<size_t> component = components();
    std::vector<char> spawning(any_ + 1, 0);
    for (size_t node = 0; node <= any_; ++node)
      spawning[component[node]] = spawning[component[node]] || spawns_[node];
    // Two calls into the cycle from one function multiply as one call made
    // twice does; the node for a call of any function stands for one call,
    // whatever its edges.
    std::vector<int> inside(any_ + 1, 0);
    for (const auto& [edge, weight] : weights_) {
      if (component[edge.first] != component[edge.second] || !spawning[component[edge.first]])
        continue;
      if (weight >= 2) return true;
      if (edge.first != any_ && (inside[edge.first] += weight) >= 2) return true;
    }
    return false;
  }

 private:
  // How many names a variable or a function's parameters are read as at
  // most, and how many variables deep; past that they may be anything.
  static constexpr size_t kMostNames = 16;
  static constexpr int kMostDepth = 4;

  struct Callees {
    std::vector<std::string> names = {};
    bool any = false;
    bool caller = false;  // the function that called the body
    // The names read stay beside `any`: the sure reading calls them.
    void add(std::string name) {
      if (std::ranges::find(names, name) != names.end()) return;
      if (names.size() >= kMostNames) {
        any = true;
        return;
      }
      names.push_back(std::move(name));
    }
    void add(const Callees& other) {
      if (other.any) any = true;
      if (other.caller) caller = true;
      for (const std::string& name : other.names) add(name);
    }
  };

  // The calls `from` makes beside the names read: of the function that
  // called it, and, in the guessing reading, of any function (`weight`
  // calls, starting processes where `spawns`).
  void add_unread_calls(size_t from, const Callees& callees, int weight, bool spawns = false) {
    if (callees.caller) {
      int& w = calls_caller_[from];
      w = std::min(2, w + weight);
    }
    if (!callees.any || !guess_) return;
    add_edge(from, any_, weight);
    if (spawns) spawns_[from] = 1;
  }

  void add_edge(size_t from, size_t to, int weight) {
    int& w = weights_[{from, to}];
    if (w == 0) edges_[from].push_back(to);
    w = std::min(2, w + weight);
  }

  // The variable a word is, whole ("$f", "${f}", "$1", "$@"), or nothing.
  static std::optional<std::string> variable_of(std::string_view word) {
    // Any element of an array ("${a[0]}", "${a[@]}") is one of its values.
    if (word.starts_with("${") && word.ends_with("]}"))
      if (const size_t index = word.find('['); index != std::string_view::npos)
        return whole_variable(std::string(word.substr(0, index)) + "}");
    return whole_variable(word);
  }

  // The words calls hand a function, call by call; past a number of calls
  // they may be any text.
  struct Handed {
    std::vector<std::vector<std::string>> calls;
    bool any = false;
  };

  void hand(const Call& call, Handed& to) const {
    if (to.any) return;
    if (to.calls.size() >= kMostNames) {
      to.any = true;
      to.calls.clear();
      return;
    }
    std::vector<std::string> words;
    for (size_t arg : call.args) words.push_back(tokens_[arg].value);
    to.calls.push_back(std::move(words));
  }

  static bool is_positional(const std::string& name) {
    return name == "@" || name == "*" || (name[0] >= '0' && name[0] <= '9');
  }

  // The body of `caller` runs the words it is handed (`name`: one of them,
  // or all joined by blanks) as a line: each function that line calls is
  // called from the body, twice where the line calls it twice, and a line
  // that starts a process beside itself makes the body do so. Text that may
  // be anything (past the calls kept, a substitution's output) may call any
  // function twice and start processes.
  void run_handed(size_t caller, const Handed& handed, const std::string& name, bool looped) {
    const bool whole = name == "@" || name == "*";
    // The same words run from the same body add nothing the second time.
    if (!ran_.insert({caller, &handed - handed_.data(), whole, looped}).second) return;
    if (handed.any) {
      add_unread_calls(caller, Callees{.any = true}, 2, true);
      return;
    }
    for (const std::vector<std::string>& words : handed.calls) {
      if (whole) {
        std::string joined;
        for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
        run_text(caller, joined, looped);
      } else {
        for (const std::string& w : words) run_text(caller, w, looped);
      }
    }
  }

  void run_text(size_t caller, const std::string& text, bool looped) {
    // Past a bound on the words read for the whole line, the text may be
    // any line.
    const std::vector<Token> tokens = tokens_of(text, printing_);
    if (tokens.size() > run_budget_) {
      add_unread_calls(caller, Callees{.any = true}, 2, true);
      return;
    }
    run_budget_ -= tokens.size();
    std::map<size_t, int> times;  // by node
    bool start = true;
    for (const Token& t : tokens) {
      if (t.op != Op::Word) {
        spawns_[caller] = spawns_[caller] || t.spawns || t.op == Op::Pipe || t.op == Op::Background;
        start = t.op != Op::Redirect && t.op != Op::Close;
        continue;
      }
      if (!start || is_assignment(t)) continue;
      start = false;
      // A line that evaluates or defines may call anything.
      Callees callees;
      if (t.value == "eval" || t.value.find_first_of("{(") != std::string::npos)
        callees.any = true;
      else
        resolve_text(t.value, t.quoted, t.unread, caller, 1, callees);
      add_unread_calls(caller, callees, 2);
      for (const std::string& n : callees.names)
        if (const auto node = node_of_.find(n); node != node_of_.end()) ++times[node->second];
    }
    for (const auto& [node, count] : times) add_edge(caller, node, looped ? 2 : std::min(2, count));
  }

  void resolve_call(const Call& call, std::optional<size_t> caller, Callees& out) {
    // What a substitution prints names no function of the line.
    if (call.unknown)
      out.any = call.unread;
    else
      resolve(tokens_[call.word], caller, 0, out);
  }

  // What a command word may call, as read in the body of `caller` (none:
  // outside any, where the positional parameters name no function of the
  // line).
  void resolve(const Token& word, std::optional<size_t> caller, int depth, Callees& out) {
    resolve_text(word.value, word.quoted, word.unread, caller, depth, out);
  }

  void resolve_text(const std::string& word, bool quoted, bool unread, std::optional<size_t> caller,
                    int depth, Callees& out) {
    if (unread || depth > kMostDepth) {
      out.any = true;
      return;
    }
    // FUNCNAME holds the names of the functions running, the innermost
    // first: "$FUNCNAME" and "${FUNCNAME[0]}" the caller's own name,
    // "${FUNCNAME[1]}" the function that called it.
    if (word.starts_with("$FUNCNAME") || word.starts_with("${FUNCNAME")) {
      const std::string_view rest = std::string_view(word).substr(word[1] == '{' ? 10 : 9);
      if (!rest.empty() && is_name_char(rest[0])) {
        // Another variable ("$FUNCNAMES").
      } else if (caller && (rest.empty() || rest == "}" || rest == "[0]}")) {
        out.add(names_[*caller]);
        return;
      } else if (caller && rest == "[1]}") {
        out.caller = true;
        return;
      } else if (caller) {
        out.any = true;
        return;
      }
    }
    // "${!c}" is the variable whose name c holds; another form of "${!…}"
    // (a positional parameter's, names by a prefix, an array's keys) may
    // be any name.
    if (word.starts_with("${!") && word.ends_with('}')) {
      const std::string name = word.substr(3, word.size() - 4);
      const auto values = values_.find(name);
      if (unknown_.contains(name)) out.any = true;
      if (!is_name(name) ||
          (values != values_.end() &&
           (values->second.size() > kMostNames || !std::ranges::all_of(values->second, is_name)))) {
        out.any = true;
        return;
      }
      // One the line never sets names a variable of the environment.
      if (values == values_.end()) return;
      for (const std::string& value : values->second)
        resolve_text("${" + value + "}", false, false, caller, depth + 1, out);
      return;
    }
    if (const std::optional<std::string> name = variable_of(word)) {
      const bool positional = *name == "@" || *name == "*" || (*name)[0] <= '9';
      if (positional) {
        if (caller) out.add(positional_[*caller]);
        // What a call of any function is handed, too.
        if (caller) out.add(positional_[any_]);
        return;
      }
      if (unknown_.contains(*name)) out.any = true;
      // A variable the line never sets comes from the environment, where
      // the line's functions are not.
      const auto values = values_.find(*name);
      if (values == values_.end()) return;
      if (values->second.size() > kMostNames) {
        out.any = true;
        return;
      }
      for (const std::string& value : values->second)
        resolve_text(value, false, false, caller, depth + 1, out);
      return;
    }
    // Nor does a word another program's output makes (a substitution
    // left in it).
    if (word.find("$(") != std::string::npos || word.find('`') != std::string::npos) return;
    if (quoted || word.find('{') == std::string::npos) {
      out.add(word);
      return;
    }
    // A brace expansion calls its first word that is not empty, taken as
    // any of its words (the expansion does not keep their order); a
    // function may also be defined under the word as written.
    out.add(word);
    const std::optional<std::vector<std::string>> words = brace_alternatives(word);
    if (!words) {
      out.any = true;
      return;
    }
    for (const std::string& w : *words)
      if (!w.empty()) out.add(w);
  }

  // The strongly connected component of each node (Tarjan's, without
  // recursion so that a long chain of calls does not run the stack out).
  std::vector<size_t> components() const {
    constexpr size_t kUnseen = SIZE_MAX;
    const size_t n = any_ + 1;
    std::vector<size_t> index(n, kUnseen), low(n, 0), component(n, kUnseen);
    std::vector<char> on_stack(n, 0);
    std::vector<size_t> stack;
    std::vector<std::pair<size_t, size_t>> work;  // node, next edge
    size_t next_index = 0;
    static const std::vector<size_t> kNoEdges;
    const auto edges = [&](size_t node) -> const std::vector<size_t>& {
      const auto it = edges_.find(node);
      return it == edges_.end() ? kNoEdges : it->second;
    };
    for (size_t root = 0; root < n; ++root) {
      if (index[root] != kUnseen) continue;
      work.emplace_back(root, 0);
      while (!work.empty()) {
        auto& [node, edge] = work.back();
        if (edge == 0 && index[node] == kUnseen) {
          index[node] = low[node] = next_index++;
          stack.push_back(node);
          on_stack[node] = 1;
        }
        const std::vector<size_t>& out = edges(node);
        if (edge < out.size()) {
          const size_t to = out[edge++];
          if (index[to] == kUnseen)
            work.emplace_back(to, 0);
          else if (on_stack[to])
            low[node] = std::min(low[node], index[to]);
          continue;
        }
        const size_t done = node;
        work.pop_back();
        if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
        if (low[done] == index[done]) {
          for (size_t member = kUnseen; member != done;) {
            member = stack.back();
            stack.pop_back();
            on_stack[member] = 0;
            component[member] = done;
          }
        }
      }
    }
    return component;
  }

  const std::vector<Token>& tokens_;
  std::unordered_map<std::string, std::vector<std::string>> values_;
  std::unordered_map<std::string, size_t> node_of_;
  std::vector<std::string> names_;  // by node
  // Variables a builtin fills with what it reads: they may hold anything.
  std::unordered_set<std::string> unknown_;
  // Whether what may be any function is read as calling each of them
  // (the guessing reading) or as calling none (the sure one).
  bool guess_ = false;
  Printing& printing_;
  size_t any_ = 0;  // the node for a call of any function
  std::vector<char> spawns_;
  std::vector<Callees> positional_;
  std::vector<Handed> handed_;
  std::set<std::tuple<size_t, ptrdiff_t, bool, bool>> ran_;
  size_t run_budget_ = 0;
  std::map<std::pair<size_t, size_t>, int> weights_;
  std::unordered_map<size_t, std::vector<size_t>> edges_;
  // The functions each one is called from, and how often each body calls
  // the function that called it.
  std::map<size_t, std::set<size_t>> callers_;
  std::map<size_t, int> calls_caller_;
};

// A fork bomb under any name: functions whose calls form a cycle through
// which the copies multiply, a call made at least twice or from inside a
// "while" or "until" loop, and whose bodies start a process in a pipe, in
// the background or as a coprocess ("bomb(){ bomb|bomb& };bomb",
// "function f { f & f; }", "f()(f|f&);f", "f() while :; do f & done",
// "a(){ b|b& }; b(){ a|a& }; a"). The line is read once; the bodies are
// found as their brackets and reserved words close, and each call is
// counted for the innermost body that holds it, so a line of many bodies
// is read in linear time. With `guess`, what may be any function (text
// past what is read) counts as a call of each.
bool has_self_spawning_function(const std::vector<Token>& tokens, bool guess, Printing& printing) {
  std::vector<Definition> definitions;
  std::vector<Open> stack;
  std::vector<int> open_definitions;
  // For each open loop, where the innermost open "while" or "until" loop
  // around it begins (kNone when there is none): a loop over a list ends,
  // a loop on a condition may run forever.
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> repeats;
  size_t open_count[5] = {};
  std::vector<Call> calls;
  std::unordered_map<std::string, std::vector<std::string>> values;
  std::vector<char> spawned(tokens.size(), 0);
  bool command_start = true, redirect_target = false, arguments = false;
  size_t arguments_of = 0;        // the call the words read as arguments go to
  bool redirect_of_call = false;  // the redirection belongs to the last call
  std::string redirect_op;        // the operator of that redirection
  int body_of = -1;               // the definition whose body the next opener starts
  // Reading "for NAME in WORDS": 1 expects the name, 2 "in", 3 the words.
  int for_state = 0;
  std::string for_name;
  // The files the line's redirections write, each with the calls that
  // write there (kNone: one the redirection belongs to no call of).
  std::unordered_map<std::string, std::vector<size_t>> written;
  size_t for_words = 0;

  const auto push = [&](Kind kind, size_t at, bool repeating = false) {
    stack.push_back(Open{kind, at, body_of, CaseState::Commands, std::nullopt});
    if (body_of >= 0) {
      definitions[body_of].start = at;
      definitions[body_of].parent = open_definitions.empty() ? -1 : open_definitions.back();
      open_definitions.push_back(body_of);
    }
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
      if (top.definition >= 0) {
        definitions[top.definition].end = at;
        open_definitions.pop_back();
      }
      done = top.kind == kind;
    }
  };
  // A command the innermost body open runs, at token `at`.
  const auto add_call = [&](size_t at, bool unknown) {
    const int caller = open_definitions.empty() ? -1 : open_definitions.back();
    const bool looped = !repeats.empty() && repeats.back() != kNone &&
                        (caller < 0 || repeats.back() >= definitions[caller].start);
    calls.push_back(Call{caller, at, looped, {}, {}, {}, {}, unknown});
  };
  const auto add_value = [&](const std::string& name, std::string_view value) {
    // Past the names read, the value is kept no more: it reads as anything.
    // One given again adds nothing.
    std::vector<std::string>& held = values[name];
    if (held.size() <= 16 && std::ranges::find(held, value) == held.end()) held.emplace_back(value);
  };

  // A loop over two words runs its body more than once (a pattern's
  // matches, as a walk over folders, are not counted: they run out).
  const auto end_for_words = [&] {
    if (for_words >= 2 && !stack.empty() && stack.back().kind == Kind::Loop)
      repeats.back() = stack.back().at;
  };
  // What the line's assignments give each variable, wherever they stand.
  std::unordered_map<std::string, std::vector<std::string>> assigned_values;
  for (const Token& t : tokens)
    if (t.op == Op::Word && is_assignment(t))
      assigned(t, [&](const std::string& name, const std::string& value) {
        assigned_values[name].push_back(value);
      });
  // The words a word of a loop's list may make: all the positional
  // parameters or an array's elements, what a brace list or sequence
  // makes, and an unquoted expansion split at blanks. A variable counts as
  // one word only where every value the line gives it is one word.
  const auto list_words = [&](const Token& t) -> size_t {
    const std::string& v = t.value;
    if (v.contains("$@") || v.contains("${@") || v.contains("[@]")) return 2;
    if (t.quoted) return 1;
    if (v.contains('$')) {
      std::string_view name = std::string_view(v).substr(1);
      if (name.starts_with('{') && name.ends_with('}')) name = name.substr(1, name.size() - 2);
      const auto values = assigned_values.find(std::string(name));
      const bool one_word = v.starts_with('$') && is_name(name) &&
                            values != assigned_values.end() &&
                            std::ranges::none_of(values->second, [](const std::string& value) {
                              return value.find_first_of(" \t\n$`") != std::string::npos;
                            });
      return one_word ? 1 : 2;
    }
    if (v.contains('{')) {
      const std::optional<std::vector<std::string>> words = brace_alternatives(v);
      const auto made =
          !words ? 2
                 : std::ranges::count_if(*words, [](const std::string& w) { return !w.empty(); });
      return made >= 2 || v.contains("..") ? 2 : 1;
    }
    return 1;
  };

  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    bool spawn = t.spawns;
    Open* const in_case =
        !stack.empty() && stack.back().kind == Kind::Case ? &stack.back() : nullptr;
    const bool pattern = in_case && in_case->case_state != CaseState::Commands;
    const bool redirects_call = t.op == Op::Redirect && arguments;
    if (t.op != Op::Word) {
      // A redirection ends no command ("read a <&3 3< <(…)").
      arguments = arguments && t.op == Op::Redirect;
      // "for ((…))" loops while its condition holds; "for NAME;" loops over
      // the positional parameters; a substitution in the list may print
      // any number of words.
      if (for_state == 1 && t.op == Op::Open) repeats.back() = stack.back().at;
      if (for_state == 2 && (t.op == Op::Separator || t.op == Op::Newline)) for_words = 2;
      if (for_state == 3 && t.op == Op::OpenSub) for_words += 2;
      if (for_state == 2 || for_state == 3) end_for_words();
      for_state = 0;
    }
    if (t.op == Op::Word) {
      const bool reserved = command_start && !t.quoted;
      bool body_begins = false;
      const std::string& v = t.value;
      if (is_assignment(t)) assigned(t, add_value);
      given_by_default(v, add_value);
      if (for_state == 1) {
        for_name = v;
        for_state = 2;
      } else if (for_state == 2) {
        for_state = v == "in" && !t.quoted ? 3 : 0;
        // "for NAME do" loops over the positional parameters.
        body_begins = v == "do" && !t.quoted;
        if (body_begins) {
          for_words = 2;
          end_for_words();
        }
      } else if (for_state == 3) {
        if (v == "do" && !t.quoted) {
          end_for_words();
          for_state = 0;
        } else {
          add_value(for_name, v);
          for_words += list_words(t);
        }
      }
      if (body_begins) {
        command_start = true;
      } else if (redirect_target) {
        // A here-string's words or a here-document's lines are what read
        // takes; a file it reads holds what the line writes there, if it
        // writes there; a descriptor any text.
        // Past sixteen writers, what is written there is not read.
        if (redirect_op.contains('>') && !redirect_op.contains('&')) {
          std::vector<size_t>& writers = written[v];
          if (writers.size() <= 16)
            writers.push_back(redirect_of_call && writers.size() < 16 ? calls.size() - 1 : kNone);
        }
        if (redirect_of_call && redirect_op.contains('<')) {
          Call& call = calls.back();
          call.reads_input = true;
          if (redirect_op.ends_with("<<<"))
            call.redirected.push_back(i);
          else if (redirect_op.contains("<<") && tokens[i - 1].feeds)
            call.fed.push_back(*tokens[i - 1].feeds);
          else if (redirect_op.ends_with('<') || redirect_op.ends_with("<>"))
            call.read_files.push_back(i);
          else
            call.input_unread = true;
        }
        redirect_target = false;
      } else if (arguments && !command_start) {
        calls[arguments_of].args.push_back(i);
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
        for_state = 1;
        for_words = 0;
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
          definitions.push_back({tokens[i + 1].value, next, tokens.size(), -1});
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
            definitions.push_back({v, next, tokens.size(), -1});
            body_of = static_cast<int>(definitions.size()) - 1;
            i = next - 1;
            continue;
          }
        }
        add_call(i, false);
        arguments = true;
        arguments_of = calls.size() - 1;
        command_start = false;
      }
    } else if (t.op == Op::Redirect) {
      redirect_target = true;
      redirect_of_call = redirects_call;
      redirect_op = t.value;
    } else if (pattern) {
      if (t.op == Op::Close && in_case->case_state == CaseState::Pattern) {
        in_case->case_state = CaseState::Commands;
        command_start = true;
      }
    } else if (t.op == Op::Open || t.op == Op::OpenSub) {
      // A substitution that makes the command word ("$(echo b)", "b$(…)")
      // runs whatever it prints.
      // One as a redirection's target is no word: a command that reads it
      // ("read a < <(…)") reads what the substitution prints.
      const bool target = redirect_target;
      if (target && redirect_of_call && redirect_op.starts_with('<')) {
        Call& call = calls.back();
        call.reads_input = true;
        if (t.feeds) call.fed.push_back(*t.feeds);
        call.input_unread = call.input_unread || t.unread;
      }
      redirect_target = false;
      std::optional<size_t> makes;
      if (t.op == Op::OpenSub && !t.spawns && !target) {
        if (command_start && !t.joined) {
          add_call(i, true);
          makes = calls.size() - 1;
        } else if (t.joined && !calls.empty() && calls.back().word + 1 == i) {
          calls.back().unknown = true;
          makes = calls.size() - 1;
        }
        if (makes) calls[*makes].unread = calls[*makes].unread || t.unread;
      }
      push(Kind::Paren, i);
      stack.back().call = makes;
      command_start = true;
    } else if (t.op == Op::Close) {
      // The words after a substitution that makes a command word are its
      // arguments.
      const std::optional<size_t> made =
          !stack.empty() && stack.back().kind == Kind::Paren ? stack.back().call : std::nullopt;
      close(Kind::Paren, i);
      command_start = false;
      if (made) {
        arguments = true;
        arguments_of = *made;
      }
    } else if (t.op == Op::CaseEnd && in_case) {
      in_case->case_state = CaseState::Pattern;
    } else {
      spawn = spawn || t.op == Op::Pipe || t.op == Op::Background;
      command_start = true;
    }
    spawned[i] = spawn;
  }
  if (definitions.empty()) return false;
  // What the builtins that assign put in a variable: read and mapfile what
  // they read (the words of a here-string, a here-document, an echo or
  // printf they read from or one that writes the file they read; read the
  // first line of it), printf -v the words it is given. What they read
  // from elsewhere may be any text (`unknown`), but what another program
  // prints names none of the line's functions. A name declared a
  // reference ("declare -n a=b") stands for the variable it names.
  std::unordered_set<std::string> unknown;
  // What the line writes in a file, once for each file read: what each
  // echo or printf that writes there prints, unless it prints more than
  // its words hold (`unread`, as where a redirection no command holds
  // writes there); another program's output holds no name.
  struct FileText {
    std::vector<std::string> texts;
    bool unread = false;
  };
  std::unordered_map<std::string, FileText> file_texts;
  const auto file_text = [&](const std::string& file) -> const FileText& {
    const auto [known, fresh] = file_texts.try_emplace(file);
    const auto writers = written.find(file);
    if (!fresh || writers == written.end()) return known->second;
    for (const size_t w : writers->second) {
      if (w != kNone && calls[w].unknown) continue;
      SimpleCommand writer;
      size_t size = 0;
      if (w != kNone) writer.program = tokens[calls[w].word].value;
      for (size_t arg : w == kNone ? std::vector<size_t>{} : calls[w].args) {
        writer.args.push_back(tokens[arg].value);
        size += writer.args.back().size() + 1;
      }
      const std::optional<std::string> text = printed_text(writer);
      if (w == kNone || (text && text->size() > size))
        known->second.unread = true;
      else if (text)
        known->second.texts.push_back(*text);
    }
    return known->second;
  };
  std::unordered_set<std::string> references;
  struct Reference {
    std::string name, target;
    std::vector<std::string> given;
  };
  std::vector<Reference> declared_references;
  for (const Call& call : calls) {
    const Token& program = tokens[call.word];
    if (program.quoted) continue;
    if (is_listed_word(program.value, {"read", "mapfile", "readarray"})) {
      for (size_t a : call.args) {
        const std::string& name = tokens[a].value;
        if (!is_name(name)) continue;
        const bool every_line = program.value != "read";
        const auto add_read = [&](std::string_view text) {
          for (std::string_view line : collect_split(text, '\n')) {
            for (std::string_view w : collect_split(line, ' '))
              if (!w.empty()) add_value(name, w);
            if (!every_line) break;
          }
        };
        if (!call.reads_input || call.input_unread) unknown.insert(name);
        for (size_t r : call.redirected) add_read(tokens[r].value);
        for (const std::string& text : call.fed) add_read(text);
        for (size_t r : call.read_files) {
          const FileText& file = file_text(tokens[r].value);
          if (file.unread) unknown.insert(name);
          for (const std::string& text : file.texts) add_read(text);
        }
      }
    } else if (program.value == "printf" && !call.args.empty() &&
               tokens[call.args[0]].value.starts_with("-v")) {
      const bool joined = tokens[call.args[0]].value.size() > 2;
      if (!joined && call.args.size() < 2) continue;
      const std::string& target = joined ? tokens[call.args[0]].value : tokens[call.args[1]].value;
      const std::string name = target.substr(joined ? 2 : 0, target.find('[') - (joined ? 2 : 0));
      if (!is_name(name)) continue;
      for (size_t k = joined ? 1 : 2; k < call.args.size(); ++k)
        add_value(name, tokens[call.args[k]].value);
    } else if (is_listed_word(program.value, {"declare", "typeset", "local"}) &&
               std::ranges::any_of(call.args, [&](size_t a) {
                 const std::string& w = tokens[a].value;
                 return w.starts_with('-') && w.contains('n');
               })) {
      // An assignment to a reference sets the variable it names, so what
      // it is given is a value of the reference too; a reference declared
      // without a target takes its first assignment as the target.
      for (size_t a : call.args) {
        const std::string& w = tokens[a].value;
        const size_t equals = w.find('=');
        const std::string name = w.substr(0, equals);
        if (!is_name(name) || references.contains(name)) continue;
        references.insert(name);
        const std::string target = equals == std::string::npos ? "" : w.substr(equals + 1);
        std::vector<std::string>& held = values[name];
        const size_t given = held.size();
        bool declared_seen = false;
        Reference reference{name, target, {}};
        bool target_skipped = false;
        for (size_t k = 0; k < given; ++k) {
          // Without a target declared, the first name given is the target.
          if (reference.target.empty() && is_name(held[k])) reference.target = held[k];
          if (held[k] == reference.target && !target_skipped)
            target_skipped = true;
          else
            reference.given.push_back(held[k]);
          if (!is_name(held[k])) continue;
          const bool declared = !declared_seen && held[k] == target;
          declared_seen = declared_seen || declared;
          if (!declared && held.size() <= 16) held.push_back(held[k]);
          held[k] = "${" + held[k] + "}";
        }
        if (is_name(reference.target)) declared_references.push_back(std::move(reference));
      }
    }
  }
  // What a reference is given, the variable it names holds, and so does
  // each one that variable names in turn.
  std::unordered_map<std::string, std::string> target_of;
  for (const Reference& reference : declared_references)
    target_of.emplace(reference.name, reference.target);
  for (const Reference& reference : declared_references) {
    std::string target = reference.target;
    for (int step = 0; step < 4 && !target.empty() && target != reference.name; ++step) {
      for (const std::string& value : reference.given) add_value(target, value);
      const auto next = target_of.find(target);
      target = next == target_of.end() ? "" : next->second;
    }
  }
  std::vector<size_t> spawns_before(tokens.size() + 1, 0);
  for (size_t i = 0; i < tokens.size(); ++i) spawns_before[i + 1] = spawns_before[i] + spawned[i];
  std::vector<char> spawning;
  for (const Definition& d : definitions)
    spawning.push_back(spawns_before[d.end] != spawns_before[d.start]);
  return CallGraph(tokens, definitions, calls, std::move(values), std::move(unknown), spawning,
                   guess, printing)
      .multiplies();
}

// A function or an alias the line makes under the name of echo or printf
// ("echo() { … }", "function printf …", "alias echo=…").
bool defines_printer(const std::vector<Token>& tokens) {
  const auto printer = [&](size_t k) {
    return k < tokens.size() && tokens[k].op == Op::Word &&
           is_listed_word(tokens[k].value, {"echo", "printf"});
  };
  for (size_t k = 0; k < tokens.size(); ++k)
    if ((printer(k) && k + 1 < tokens.size() && tokens[k + 1].op == Op::Open) ||
        (tokens[k].op == Op::Word && tokens[k].value == "function" && printer(k + 1)))
      return true;
  const Aliases aliases = aliases_of(tokens);
  return aliases.contains("echo") || aliases.contains("printf");
}

// The line read for a bomb, and each quoted word in it read again as a
// line; past the levels read, a word with a bracket and a '|' or '&' is
// one for the guessing reading.
bool reads_as_bomb(std::string_view text, int depth, bool guess) {
  if (text.find_first_of("{(") == std::string_view::npos) return false;
  if (depth > kMaxDepth) return guess && text.find_first_of("|&") != std::string_view::npos;
  Printing printing;
  std::vector<Token> tokens = spliced(tokens_of(text, printing), depth, printing);
  // Where the line makes echo or printf its own, a substitution of either
  // runs that: the line is read with the substitutions as they stand.
  if (printing.any && defines_printer(tokens)) {
    printing = Printing{false};
    tokens = spliced(tokens_of(text, printing), depth, printing);
  }
  if (has_self_spawning_function(tokens, guess, printing)) return true;
  return std::ranges::any_of(tokens, [&](const Token& t) {
    return t.op == Op::Word && t.quoted && reads_as_bomb(t.value, depth + 1, guess);
  });
}

bool spells_the_bomb(std::string_view command) {
  const std::string compact = remove_whitespace(command);
  return compact.find(":(){:|:&};:") != std::string::npos ||
         compact.find("(){:|:&};") != std::string::npos;
}

}  // namespace

bool is_fork_bomb(std::string_view command) {
  return spells_the_bomb(command) || reads_as_bomb(command, 0, false);
}

bool may_be_fork_bomb(std::string_view command) {
  return spells_the_bomb(command) || reads_as_bomb(command, 0, true);
}

}  // namespace remote::danger
