#include "remote/shell/variables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <set>

#include "remote/shell/escapes.h"
#include "remote/shell/held_writes.h"
#include "remote/shell/reading_budget.h"
#include "remote/shell/statements.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/word_match.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {

std::vector<ShellWord> shell_words(std::string_view stage) {
  draw(stage.size());
  // The characters a run of text ends at, in each state: unquoted, in
  // double quotes, in single quotes.
  static constexpr auto kStops = [] {
    std::array<std::array<bool, 256>, 3> stops{};
    const std::string_view sets[3] = {" \t\n\v\f\r\\'\"$`", "\"\\$`", "'"};
    for (size_t k = 0; k < 3; ++k)
      for (const char c : sets[k]) stops[k][static_cast<unsigned char>(c)] = true;
    return stops;
  }();
  std::vector<ShellWord> words;
  ShellWord word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < stage.size(); ++i) {
    // Text alone is taken in runs.
    const std::array<bool, 256>& stops = kStops[quote == 0 ? 0 : quote == '"' ? 1 : 2];
    size_t stop = i;
    while (stop < stage.size() && !stops[static_cast<unsigned char>(stage[stop])]) ++stop;
    if (stop > i) {
      word.text.append(stage.substr(i, stop - i));
      in_word = true;
      i = stop;
      if (i == stage.size()) break;
    }
    const char c = stage[i];
    const char next = i + 1 < stage.size() ? stage[i + 1] : '\0';
    if (quote != '\'' && c == '\\' && next == '\n') {
      ++i;  // a line continued
    } else if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word.text += c;
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && next != '\0' &&
                 std::string_view("\"\\$`").find(next) != std::string_view::npos) {
        word.text += stage[++i];
      } else {
        word.expands = word.expands || c == '$' || c == '`';
        word.text += c;
      }
    } else if (c == ' ' || (c >= '\t' && c <= '\r')) {
      if (in_word) words.push_back(std::move(word));
      word = {};
      in_word = false;
    } else if (c == '$' && next == '\'') {
      // $'…': its escapes applied; the text ends at a NUL, as the shell's does.
      const size_t end = std::min(stage.find('\'', i + 2), stage.size());
      word.text += decode_ansi_c(stage.substr(i + 2, end - i - 2));
      in_word = true;
      i = end;
    } else {
      in_word = true;
      if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '\\' && next != '\0') {
        word.text += stage[++i];
      } else {
        word.splits = word.splits || c == '$' || c == '`';
        word.expands = word.expands || word.splits;
        word.text += c;
      }
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

HereInput here_input(std::string_view stage) {
  HereInput input;
  const std::vector<ShellWord> words = shell_words(stage);
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k].text;
    // A descriptor number may stand before the operator ("0<<<x").
    const size_t op = std::min(w.find_first_not_of("0123456789"), w.size());
    if (!std::string_view(w).substr(op).starts_with("<<")) continue;
    const bool string = std::string_view(w).substr(op).starts_with("<<<");
    std::string_view rest = std::string_view(w).substr(op + (string ? 3 : 2));
    if (!string && rest.starts_with('-')) rest.remove_prefix(1);
    ShellWord target{std::string(rest), words[k].expands, words[k].splits};
    if (rest.empty()) {
      if (k + 1 >= words.size()) break;
      target = words[++k];
    }
    if (string)
      input.strings.push_back(std::move(target));
    else
      input.delimiters.push_back(std::move(target.text));
  }
  return input;
}

size_t set_words_from(const std::vector<std::string>& words, size_t k) {
  while (k < words.size() && words[k] != "--" && words[k] != "-" &&
         (words[k].starts_with('-') || words[k].starts_with('+'))) {
    // "-o" anywhere in a cluster takes the next word; before another
    // option bash lists the options and goes on (dash stops the script).
    const bool named = words[k].contains('o') && k + 1 < words.size() && !words[k + 1].empty() &&
                       words[k + 1][0] != '-' && words[k + 1][0] != '+';
    k += named ? 2 : 1;
  }
  if (k >= words.size()) return SIZE_MAX;
  if (words[k] != "--" && words[k] != "-") return k;
  // "-" alone changes none of them.
  return words[k] == "-" && k + 1 == words.size() ? SIZE_MAX : k + 1;
}

std::optional<Filling> filling_of(const SimpleCommand& c) {
  if ((c.program == "for" || c.program == "select") && !c.args.empty()) {
    // Without "in" it goes over the positional parameters.
    if (c.args.size() < 2 || c.args[1] != "in") return Filling{{c.args[0]}, false, true, {}};
    return Filling{{c.args[0]}, true, false, {c.args.begin() + 2, c.args.end()}};
  }
  // "set -- WORDS" (or "set - WORDS", "set WORDS", after its options)
  // makes them the positional parameters.
  if (c.program == "set")
    if (const size_t k = set_words_from(c.args, 0); k != SIZE_MAX) {
      Filling filling{{"@", "*", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, false, false, {}};
      filling.words.assign(c.args.begin() + static_cast<std::ptrdiff_t>(k), c.args.end());
      return filling;
    }
  // read fills its names, mapfile and readarray the one array they name,
  // from the lines handed in; without a name, REPLY or MAPFILE.
  struct Reader {
    std::string_view program;
    std::string_view valued;  // options that take the next word
    std::string_view unnamed;
    bool one_name;
  };
  static constexpr Reader kReaders[] = {
      // read's -a names an array like any name.
      {"read", "dpnNtui", "REPLY", false},
      {"mapfile", "dnOsuCc", "MAPFILE", true},
      {"readarray", "dnOsuCc", "MAPFILE", true},
  };
  const auto reader = std::ranges::find(kReaders, c.program, &Reader::program);
  if (reader == std::end(kReaders)) return std::nullopt;
  Filling filling{{}, true, false, {}};
  // The letters that make a reader hand a part of a line.
  const std::string_view cutting = c.program == "read" ? "dnN" : "d";
  for (size_t k = 0; k < c.args.size(); ++k) {
    const std::string& a = c.args[k];
    if (a.starts_with('-')) {
      // A cluster ("-rd", "-tn 0"): a letter that takes a value takes the
      // rest of the word, or the next word when it ends the cluster.
      for (size_t i = 1; i < a.size(); ++i) {
        if (reader->valued.find(a[i]) == std::string_view::npos) continue;
        const bool next = i + 1 == a.size();
        const std::string_view given =
            next ? (k + 1 < c.args.size() ? std::string_view(c.args[k + 1]) : std::string_view())
                 : std::string_view(a).substr(i + 1);
        // "-d ''" reads up to a NUL: a whole path.
        // A delimiter that may stand inside a name or a path ("-d x", "-d
        // /", "-d "$c"") may end the part anywhere, as a count does.
        if (cutting.find(a[i]) != std::string_view::npos && !given.empty()) {
          const bool plain_delimiter = given.size() == 1 && !is_name_char(given[0]) &&
                                       !std::string_view("/~.-").contains(given[0]);
          filling.cut = true;
          filling.counted = filling.counted || a[i] != 'd' || !plain_delimiter;
        }
        if (next) ++k;
        break;
      }
      continue;
    }
    filling.names.push_back(a);
    if (reader->one_name) break;
  }
  if (filling.names.empty()) filling.names.emplace_back(reader->unnamed);
  return filling;
}

namespace {

// The name a NAME=VALUE word assigns: "NAME+=VALUE" adds to it,
// "NAME[i]=VALUE" sets an element of it.
std::optional<std::string> assigned_name(std::string_view w) {
  const size_t eq = w.find('=');
  const size_t end = std::min(w.find_first_of("+["), eq);
  if (eq == std::string_view::npos || end == 0 ||
      !std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(end), is_name_char))
    return std::nullopt;
  return std::string(w.substr(0, end));
}

// How many "${" the text leaves open.
int open_expansions(std::string_view text) {
  int open = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      ++open;
      ++i;
    } else if (text[i] == '}' && open > 0) {
      --open;
    }
  }
  return open;
}

// The NAME=VALUE words of a stage: those it begins with, or (`anywhere`)
// all of them.
std::vector<std::pair<std::string, std::string>> assignments(const std::vector<ShellWord>& words,
                                                             bool anywhere) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t k = 0; k < words.size(); ++k) {
    std::string_view w = words[k].text;
    if (word_in(w, {"do", "then", "else", "{", "(", "!", "if", "elif", "while", "until"})) continue;
    // At best time is bash's keyword, which makes an assignment alone
    // (with its options); at worst dash's program, which makes none.
    if (!anywhere && read_at_best() &&
        (w == "time" || (w.starts_with('-') && k > 0 && words[k - 1].text == "time")))
      continue;
    // A subshell's "(" may stand against the word it begins with ("(X=~").
    w.remove_prefix(std::min(w.find_first_not_of('('), w.size()));
    const std::optional<std::string> assigned = assigned_name(w);
    if (!assigned) {
      if (anywhere) continue;
      break;
    }
    const std::string& name = *assigned;
    const size_t eq = w.find('=');
    std::string value(w.substr(eq + 1));
    // A blank inside "${…}" cuts no word: "X=${Y:-a b}" assigns "${Y:-a b}".
    while (open_expansions(value) > 0 && k + 1 < words.size()) value += " " + words[++k].text;
    // An array "NAME=(a b c)": each element is a value of the name.
    const bool array = value.starts_with('(');
    if (array) value.erase(0, 1);
    while (array && !value.ends_with(')') && k + 1 < words.size()) {
      out.emplace_back(name, element_value(value));
      value = words[++k].text;
    }
    if (array && value.ends_with(')')) value.pop_back();
    out.emplace_back(name, array ? element_value(value) : value);
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> leading_assignments(std::string_view stage) {
  return assignments(shell_words(stage), false);
}

std::vector<std::pair<std::string, std::string>> environment_assignments(std::string_view stage) {
  return assignments(shell_words(stage), true);
}

namespace {

// The "${NAME:=VALUE}" and "${NAME=VALUE}" in a word: each sets NAME when
// it is unset (or, with ':', empty).
void defaults_set(std::string_view word, std::vector<std::pair<std::string, std::string>>& out) {
  for (size_t at = word.find("${"); at != std::string_view::npos; at = word.find("${", at + 2)) {
    size_t end = at + 2;
    while (end < word.size() && is_name_char(word[end])) ++end;
    const std::string_view name = word.substr(at + 2, end - at - 2);
    if (name.empty() || end >= word.size()) continue;
    if (word[end] == ':') ++end;
    if (end >= word.size() || word[end] != '=') continue;
    // The value runs to the brace that closes this one.
    int level = 1;
    size_t close = end + 1;
    for (; close < word.size() && level > 0; ++close) {
      if (word[close] == '{') ++level;
      if (word[close] == '}') --level;
    }
    const size_t length = close - end - 1 - (level == 0 ? 1 : 0);
    out.emplace_back(std::string(name), std::string(word.substr(end + 1, length)));
  }
}

// A path that goes down from where it begins by plain names ("/build",
// "/a/b"): no "..", pattern or expansion may take it up.
bool goes_down(std::string_view rest) {
  if (!rest.starts_with('/') || rest.find_first_of("$`*?[{") != std::string_view::npos)
    return false;
  bool named = false;
  for (std::string_view piece : collect_split(rest, '/')) {
    if (piece == "..") return false;
    named = named || (!piece.empty() && piece != ".");
  }
  return named;
}

}  // namespace

bool below_substitution(std::string_view value) {
  size_t end = 0;
  if (value.starts_with('`')) {
    end = value.find('`', 1);
    if (end == std::string_view::npos) return false;
    ++end;
  } else if (value.starts_with("$(")) {
    int level = 1;
    for (end = 2; end < value.size() && level > 0; ++end) {
      if (value[end] == '(') ++level;
      if (value[end] == ')') --level;
    }
    if (level > 0) return false;
  } else {
    return false;
  }
  // A quote inside may hide where it ends.
  if (value.substr(0, end).find_first_of("'\"\\") != std::string_view::npos) return false;
  // Only the folder pwd prints is one path: other output may hold blanks
  // that split it into the root and more ("$(echo / y)/x").
  std::string_view inner = value.substr(value[0] == '`' ? 1 : 2, end - (value[0] == '`' ? 2 : 3));
  while (!inner.empty() && inner.front() == ' ') inner.remove_prefix(1);
  while (!inner.empty() && inner.back() == ' ') inner.remove_suffix(1);
  constexpr std::string_view kPwd[] = {"pwd", "pwd -L", "pwd -P", "/bin/pwd"};
  if (std::ranges::find(kPwd, inner) == std::end(kPwd)) return false;
  return goes_down(value.substr(end));
}

std::vector<std::pair<std::string, std::string>> declared(const SimpleCommand& c) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& a : c.args) defaults_set(a, out);
  if (!word_in(c.program, {"export", "declare", "typeset", "local", "readonly"})) return out;
  // export's -n takes the export away; the others' makes a name refer to
  // another variable.
  bool refers = false;
  for (const std::string& a : c.args) {
    if (a.starts_with('-') || a.starts_with('+')) {
      refers = refers || (c.program != "export" && a[0] == '-' && a.find('n') != std::string::npos);
      continue;
    }
    const size_t eq = a.find('=');
    if (eq == std::string::npos) continue;
    // "NAME+=VALUE" adds to it; "NAME[i]=VALUE" sets an element of it.
    std::string name = a.substr(0, std::min(a.find_first_of("+["), eq));
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) ||
        !std::ranges::all_of(name, is_name_char))
      continue;
    std::string value = a.substr(eq + 1);
    // An array "NAME=(a b)", one word: each element is a value of the name.
    if (value.starts_with('(') && value.ends_with(')') && value.size() >= 2) {
      const std::string elements = value.substr(1, value.size() - 2);
      for (std::string_view element : collect_split(elements, ' '))
        if (!element.empty())
          out.emplace_back(name, refers ? "$" + element_value(element) : element_value(element));
      continue;
    }
    out.emplace_back(std::move(name), refers ? "$" + value : value);
  }
  return out;
}

std::optional<size_t> parameter_number(std::string_view name) {
  if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const size_t first = std::min(name.find_first_not_of('0'), name.size() - 1);
  name.remove_prefix(first);
  constexpr size_t kLongest = 18;
  if (name.size() > kLongest) return std::numeric_limits<size_t>::max();
  size_t n = 0;
  for (char c : name) n = n * 10 + static_cast<size_t>(c - '0');
  return n;
}

std::optional<std::string> whole_variable(std::string_view word) {
  if (word.size() < 2 || word[0] != '$') return std::nullopt;
  std::string_view name = word.substr(1);
  const bool brace = name.size() >= 2 && name.starts_with('{') && name.ends_with('}');
  if (brace) name = name.substr(1, name.size() - 2);
  if (name.empty()) return std::nullopt;
  const std::optional<size_t> number = parameter_number(name);
  // "$12" is "${1}2": a parameter past the ninth needs its braces.
  if (number && (brace || name.size() == 1)) return std::to_string(*number);
  const bool digits = number.has_value();
  if (name.size() == 1 && (name[0] == '@' || name[0] == '*')) return std::string(name);
  if (digits || !std::ranges::all_of(name, is_name_char)) return std::nullopt;
  return std::string(name);
}

bool names_variable(std::string_view word, std::string_view name) {
  for (size_t at = word.find('$'); at != std::string_view::npos; at = word.find('$', at + 1)) {
    std::string_view rest = word.substr(at + 1);
    const bool brace = rest.starts_with('{');
    if (brace) rest.remove_prefix(1);
    // "${010}" is the tenth: a number's leading zeros count for nothing.
    if (brace && parameter_number(name))
      while (rest.size() > 1 && rest[0] == '0' && std::isdigit(static_cast<unsigned char>(rest[1])))
        rest.remove_prefix(1);
    if (!rest.starts_with(name)) continue;
    // "$10" is "${1}0": a parameter past the ninth needs its braces.
    if (!brace && name.size() > 1 && std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    rest.remove_prefix(name.size());
    if (!rest.empty() && is_name_char(rest[0])) continue;
    if (brace) {
      // Whatever "${NAME:?}", "${NAME%/}" or "${NAME[0]}" leaves of it, a
      // plain name after the brace is below that.
      int level = 1;
      size_t close = 0;
      for (; close < rest.size() && level > 0; ++close) {
        if (rest[close] == '{') ++level;
        if (rest[close] == '}') --level;
      }
      if (level > 0) return true;
      rest.remove_prefix(close);
    }
    if (at == 0 && goes_down(rest)) continue;
    return true;
  }
  return false;
}

std::string element_value(std::string_view value) {
  // "[key]=VALUE" sets the element the key names.
  if (value.starts_with('[')) {
    const size_t set = value.find("]=");
    if (set != std::string_view::npos) return std::string(value.substr(set + 2));
  }
  return std::string(value);
}

namespace {

// Any character but those of a name or a path may be a delimiter.
bool may_delimit(char c) {
  return !is_name_char(c) && !std::string_view("/~.-").contains(c);
}

// Where the command substitution that begins at `at` ("$(…)", "`…`") ends,
// or the text's end when it does not close.
size_t substitution_end(std::string_view text, size_t at) {
  if (text[at] == '`') return std::min(text.find('`', at + 1), text.size() - 1) + 1;
  int level = 1;
  size_t end = at + 2;
  for (; end < text.size() && level > 0; ++end) {
    if (text[end] == '(') ++level;
    if (text[end] == ')') --level;
  }
  return end;
}

}  // namespace

std::vector<std::string> field_parts(std::string_view text, bool counted) {
  std::vector<std::string> parts;
  auto add = [&](std::string_view piece) {
    if (piece.empty()) return;
    parts.emplace_back(piece);
    // A counted part may end anywhere: after the folder it begins with, too.
    if (counted && piece.size() > 1 && piece.starts_with('/')) parts.emplace_back("/");
    if (counted && piece.size() > 1 && piece.starts_with('~')) parts.emplace_back("~");
  };
  size_t from = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !may_delimit(text[i])) continue;
    add(text.substr(from, i - from));
    from = i + 1;
  }
  return parts;
}

std::vector<std::string> value_field_parts(std::string_view value) {
  std::vector<std::string> parts;
  bool after = false;  // the text follows a substitution
  for (size_t from = 0; from < value.size();) {
    size_t at = from;
    while (at < value.size() && value[at] != '`' && !value.substr(at).starts_with("$(")) ++at;
    const std::string_view text = value.substr(from, at - from);
    std::vector<std::string> more = field_parts(text, false);
    // A part against a substitution is joined to what it prints.
    if (!more.empty() && at < value.size() && !may_delimit(text.back())) more.pop_back();
    if (!more.empty() && after && !may_delimit(text.front())) more.erase(more.begin());
    parts.insert(parts.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
    if (at == value.size()) break;
    from = substitution_end(value, at);
    after = true;
  }
  return parts;
}

bool sets_ifs(std::string_view line) {
  constexpr std::string_view kName = "IFS=";
  for (size_t at = line.find(kName); at != std::string_view::npos;
       at = line.find(kName, at + kName.size())) {
    if (at > 0 && (is_name_char(line[at - 1]) || line[at - 1] == '$')) continue;
    std::string_view value = line.substr(at + kName.size());
    // "IFS=", "IFS=''" and 'IFS=""' leave it empty: lines are not split.
    if (value.starts_with("''") || value.starts_with("\"\"")) value.remove_prefix(2);
    if (!value.empty() && !std::isspace(static_cast<unsigned char>(value[0])) &&
        !std::string_view(";&|)").contains(value[0]))
      return true;
  }
  return false;
}

std::vector<std::string> references(const SimpleCommand& c) {
  std::vector<std::string> names;
  if (!word_in(c.program, {"declare", "typeset", "local"})) return names;
  bool refers = false;
  for (const std::string& a : c.args) {
    if (a.starts_with('-') || a.starts_with('+')) {
      refers = refers || (a[0] == '-' && a.find('n') != std::string::npos);
      continue;
    }
    const std::string name = a.substr(0, a.find('='));
    if (!name.empty() && std::ranges::all_of(name, is_name_char)) names.push_back(name);
  }
  if (!refers) names.clear();
  return names;
}

namespace {

// What a line assigns: `some` a few short values of each name, as they
// come, and `every` each value once; either may be left out.
void read_line_assignments(std::string_view line, AssignedValues* some, AssignedValues* every) {
  constexpr size_t kMostValues = 16;
  constexpr size_t kLongest = 1024;
  // The words a stage begins with, and those of a builtin that assigns
  // ("export h=~"); a word inside a script handed on assigns nothing here.
  auto assigning = [](std::string_view stage) {
    const std::vector<ShellWord> words = shell_words(stage);
    for (const ShellWord& w : words) {
      if (word_in(w.text, {"do", "then", "else", "{", "("}) || assigned_name(w.text)) continue;
      if (word_in(w.text, {"export", "declare", "typeset", "local", "readonly"}))
        return assignments(words, true);
      break;
    }
    return assignments(words, false);
  };
  // Every value is kept once.
  std::set<std::pair<std::string, std::string>> kept;
  const std::shared_ptr<const SplitText> split = split_kept(line);
  for (const Statement& statement : split->statements)
    for (const std::string& stage : statement)
      for (auto& [name, value] : assigning(stage)) {
        if (every) {
          std::vector<std::string>& values = (*every)[name];
          if (kept.emplace(name, value).second) values.push_back(value);
        }
        // The root or a home is spelled in a few bytes, and a word made of
        // a long value takes long to read.
        if (some) {
          std::vector<std::string>& values = (*some)[name];
          if (values.size() < kMostValues && value.size() <= kLongest)
            values.push_back(std::move(value));
        }
      }
}

}  // namespace

std::shared_ptr<const AssignedValues> kept_line_assignments(std::string_view line, bool every) {
  draw(line.size());
  // A word assigns only with an "=", which "$'…'" may spell.
  if (!line.contains('=') && !line.contains("$'")) return std::make_shared<const AssignedValues>();
  // The readings of a line ask for its values again and again, of both
  // kinds: the last few long lines a verdict read are kept for it, both
  // read at once (a short one is soon read again).
  if (line.size() < 512) {
    auto out = std::make_shared<AssignedValues>();
    read_line_assignments(line, every ? nullptr : out.get(), every ? out.get() : nullptr);
    return out;
  }
  struct Both {
    AssignedValues some, every;
  };
  // The reading at best reads "time X=1" as an assignment: kept apart.
  struct BothAtBest : Both {};
  const auto kept_in = [&]<class Kind>(KeptByText<Kind>& kept) -> std::shared_ptr<const Both> {
    if (std::shared_ptr<const Kind> found = kept.find(line)) return found;
    auto made = std::make_shared<Kind>();
    read_line_assignments(line, &made->some, &made->every);
    kept.keep(line, made);
    return made;
  };
  std::shared_ptr<const Both> both =
      read_at_best() ? kept_in(KeptByText<BothAtBest>::here()) : kept_in(KeptByText<Both>::here());
  const AssignedValues* const which = every ? &both->every : &both->some;
  return std::shared_ptr<const AssignedValues>(std::move(both), which);
}

AssignedValues line_assignments(std::string_view line, bool every) {
  return *kept_line_assignments(line, every);
}

std::vector<std::string> assigned_values(const AssignedValues& assigned, std::string_view word,
                                         std::optional<CutPlaces> cuts) {
  std::vector<std::string> out;
  const size_t at = word.find('$');
  if (at == std::string_view::npos || assigned.empty()) return out;
  const bool brace = word.substr(at + 1).starts_with('{');
  const size_t from = at + (brace ? 2 : 1);
  size_t end = from;
  while (end < word.size() && is_name_char(word[end])) ++end;
  const std::string name(word.substr(from, end - from));
  // A removal, replacement or substring of the value ("${e%x}") gives
  // what it may leave of each where it may fall at `cuts`.
  std::optional<Cut> cut;
  if (brace && end < word.size() && word[end] != '}') {
    if (!cuts) return out;
    const std::optional<size_t> close = expansion_end(word, at);
    cut = close ? cut_of(word.substr(at, *close - at), name) : std::nullopt;
    if (!cut) return out;
    end = *close;
  } else if (brace) {
    if (end >= word.size()) return out;
    ++end;
  }
  const auto values = assigned.find(name);
  if (values == assigned.end()) return out;
  for (const std::string& value : values->second) {
    std::vector<std::string> left{value};
    if (cut) {
      left.clear();
      cut_results(value, *cut, left, *cuts);
    }
    for (const std::string& made : left)
      out.push_back(std::string(word.substr(0, at)) + made + std::string(word.substr(end)));
  }
  return out;
}

std::vector<std::string> value_fields(std::string_view value, bool ifs) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  const auto add = [&](std::string_view field) {
    if (!field.empty() && seen.emplace(field).second) out.emplace_back(field);
  };
  for (const std::string& form : expansion_forms(std::string(value))) {
    // A blank inside "${…}" is the expansion's: what it gives is unknown.
    int open = 0;
    size_t from = 0;
    for (size_t i = 0; i <= form.size(); ++i) {
      if (i < form.size() && form[i] == '$' && i + 1 < form.size() && form[i + 1] == '{') ++open;
      if (i < form.size() && form[i] == '}' && open > 0) --open;
      if (i < form.size() && (open > 0 || !std::string_view(" \t\n").contains(form[i]))) continue;
      add(std::string_view(form).substr(from, i - from));
      from = i + 1;
    }
    if (ifs && form.find_first_of("$`") == std::string::npos)
      for (const std::string& part : field_parts(form, false)) add(part);
  }
  return out;
}

std::optional<NamedWord> named_word(std::string_view written) {
  NamedWord out;
  if (written.size() >= 2 && written.starts_with('"') && written.ends_with('"')) {
    written = written.substr(1, written.size() - 2);
    out.quoted = true;
  }
  if (!written.starts_with('$')) return std::nullopt;
  const bool braced = written.starts_with("${");
  const size_t from = braced ? 2 : 1;
  size_t end = from;
  while (end < written.size() && is_name_char(written[end])) ++end;
  out.name = std::string(written.substr(from, end - from));
  if (out.name.empty() || std::isdigit(static_cast<unsigned char>(out.name[0])))
    return std::nullopt;
  if (!braced) return end == written.size() ? std::optional(out) : std::nullopt;
  if (end < written.size() && written[end] == '[') {
    const size_t close = written.find(']', end);
    if (close == std::string_view::npos || close == end + 1) return std::nullopt;
    out.element = true;
    end = close + 1;
  }
  if (end + 1 != written.size() || written[end] != '}') return std::nullopt;
  return out;
}

}  // namespace remote::danger
