#include "remote/danger/find_reach.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string_view>

#include "remote/danger/find_regex.h"
#include "remote/danger/glob_pattern.h"
#include "remote/danger/hard_block.h"
#include "remote/shell/command.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/word_match.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;
// Parentheses and negations nested deeper than this are not read.
constexpr int kMostNesting = 64;
// Longer patterns are not read (their tests take time in their length
// squared).
constexpr size_t kLongestPattern = 256;

// What holds of an entry for which an expression is true (or false).
struct Side {
  bool narrow = false;          // it is one of a selection, not of (nearly) all
  bool narrow_folders = false;  // a folder is one of a selection too
  bool no_folders = false;      // it is not a folder
  bool not_start = false;       // it is not the start folder itself
};

// What holds of no entry: the side of a test that is never true (or false).
constexpr Side kNoEntry{true, true, true, true};

Side both(Side a, Side b) {
  return {a.narrow || b.narrow, a.narrow_folders || b.narrow_folders, a.no_folders || b.no_folders,
          a.not_start || b.not_start};
}
Side either(Side a, Side b) {
  return {a.narrow && b.narrow, a.narrow_folders && b.narrow_folders, a.no_folders && b.no_folders,
          a.not_start && b.not_start};
}

// The start folder is a folder (or a link find does not follow).
bool may_be_start(Side side) {
  return !side.not_start && !side.no_folders;
}

struct Node {
  Side if_true;
  Side if_false;
};

constexpr Node kUnknown{};
constexpr Node kNeverFalse{{}, kNoEntry};
constexpr Node kNeverTrue{kNoEntry, {}};

Node conjunction(Node a, Node b) {
  return {both(a.if_true, b.if_true), either(a.if_false, both(a.if_true, b.if_false))};
}
Node alternative(Node a, Node b) {
  return {either(a.if_true, both(a.if_false, b.if_true)), both(a.if_false, b.if_false)};
}
Node negation(Node a) {
  return {a.if_false, a.if_true};
}
// A test that selects (or not) and never holds of a folder (or may).
Node test(bool narrow, bool no_folders = false) {
  return {{narrow, narrow, no_folders, false}, {}};
}
// A test that every folder passes alike (a size: on most file systems
// every folder has the same one): it selects among the other entries only.
Node files_test(bool narrow) {
  return {{narrow, false, false, false}, {}};
}

// What a test is known to give for the start folder, when anything.
Node on_start(Node node, std::optional<bool> holds) {
  if (holds == false) node.if_true.not_start = true;
  if (holds == true) node.if_false.not_start = true;
  return node;
}

FindReach reach_of(Side reach) {
  if (!reach.narrow) return FindReach::kEverything;
  if (reach.no_folders) return FindReach::kSelectedFiles;
  return reach.narrow_folders ? FindReach::kSelected : FindReach::kEveryFolder;
}

void widen(FindReach& into, FindReach reach) {
  into = std::max(into, reach);
}

enum class Kind {
  kOption,  // true for every entry (-maxdepth, -xdev, -true, -prune, ...)
  kFalse,
  // A test that may hold of every entry: -user, -perm, and every time
  // (-mtime, -newer, ...): a home set up within the year, or files touched
  // lately, may be all there is.
  kOther,
  kName,
  kLinkName,
  kPath,
  kRegex,
  kType,
  kSize,
  kEmpty,
  kQuit,
  kDelete,
  kPrint,
  kPrintFormat,  // its last argument is the format
  kListLong,
  kExec,
};

struct Primary {
  std::string_view word;
  Kind kind;
  int arguments;
};

constexpr Primary kPrimaries[] = {
    {"-depth", Kind::kOption, 0},
    {"-d", Kind::kOption, 0},
    {"-xdev", Kind::kOption, 0},
    {"-mount", Kind::kOption, 0},
    {"-follow", Kind::kOption, 0},
    {"-noleaf", Kind::kOption, 0},
    {"-ignore_readdir_race", Kind::kOption, 0},
    {"-noignore_readdir_race", Kind::kOption, 0},
    {"-warn", Kind::kOption, 0},
    {"-nowarn", Kind::kOption, 0},
    {"-daystart", Kind::kOption, 0},
    {"-true", Kind::kOption, 0},
    {"-prune", Kind::kOption, 0},
    {"-maxdepth", Kind::kOption, 1},
    {"-mindepth", Kind::kOption, 1},
    {"-regextype", Kind::kOption, 1},
    {"-files0-from", Kind::kOption, 1},
    {"-false", Kind::kFalse, 0},
    {"-nouser", Kind::kOther, 0},
    {"-nogroup", Kind::kOther, 0},
    {"-readable", Kind::kOther, 0},
    {"-writable", Kind::kOther, 0},
    {"-executable", Kind::kOther, 0},
    {"-user", Kind::kOther, 1},
    {"-group", Kind::kOther, 1},
    {"-uid", Kind::kOther, 1},
    {"-gid", Kind::kOther, 1},
    {"-perm", Kind::kOther, 1},
    {"-links", Kind::kOther, 1},
    {"-inum", Kind::kOther, 1},
    {"-samefile", Kind::kOther, 1},
    {"-fstype", Kind::kOther, 1},
    {"-context", Kind::kOther, 1},
    {"-newer", Kind::kOther, 1},
    {"-anewer", Kind::kOther, 1},
    {"-cnewer", Kind::kOther, 1},
    {"-used", Kind::kOther, 1},
    {"-name", Kind::kName, 1},
    {"-iname", Kind::kName, 1},
    {"-lname", Kind::kLinkName, 1},
    {"-ilname", Kind::kLinkName, 1},
    {"-path", Kind::kPath, 1},
    {"-ipath", Kind::kPath, 1},
    {"-wholename", Kind::kPath, 1},
    {"-iwholename", Kind::kPath, 1},
    {"-regex", Kind::kRegex, 1},
    {"-iregex", Kind::kRegex, 1},
    {"-type", Kind::kType, 1},
    {"-xtype", Kind::kType, 1},
    {"-size", Kind::kSize, 1},
    {"-atime", Kind::kOther, 1},
    {"-ctime", Kind::kOther, 1},
    {"-mtime", Kind::kOther, 1},
    {"-amin", Kind::kOther, 1},
    {"-cmin", Kind::kOther, 1},
    {"-mmin", Kind::kOther, 1},
    {"-empty", Kind::kEmpty, 0},
    {"-quit", Kind::kQuit, 0},
    {"-delete", Kind::kDelete, 0},
    {"-print", Kind::kPrint, 0},
    {"-print0", Kind::kPrint, 0},
    {"-fprint", Kind::kPrint, 1},
    {"-fprint0", Kind::kPrint, 1},
    {"-printf", Kind::kPrintFormat, 1},
    {"-fprintf", Kind::kPrintFormat, 2},
    {"-ls", Kind::kListLong, 0},
    {"-fls", Kind::kListLong, 1},
    {"-exec", Kind::kExec, 0},
    {"-execdir", Kind::kExec, 0},
    {"-ok", Kind::kExec, 0},
    {"-okdir", Kind::kExec, 0},
};

constexpr std::string_view kOperators[] = {"(",  ")",   "!", "-not", "-a", "-and",
                                           "-o", "-or", ",", ";",    "+",  "{}"};

std::optional<Primary> primary_named(std::string_view word) {
  for (const Primary& p : kPrimaries)
    if (p.word == word) return p;
  // -newerXY: newer than the reference's time of kind Y.
  if (word.size() == 8 && word.starts_with("-newer")) return Primary{word, Kind::kOther, 1};
  return std::nullopt;
}

// A pattern may give an option that changes how the whole expression or
// the walk is read wherever it stands: -follow, -files0-from with any file,
// -regextype with a dialect the pattern also gives.
bool may_give_reading_option(const Glob& glob) {
  if (glob_matches(glob, "-follow") || glob_matches(glob, "-files0-from") ||
      glob_matches(glob, "-mindepth"))
    return true;
  return glob_matches(glob, "-regextype") &&
         std::ranges::any_of(regex_dialect_names(),
                             [&](std::string_view name) { return glob_matches(glob, name); });
}

bool is_literal(char c) {
  return c != '.' && c != '/';
}

bool may_give_primary(const Glob& glob) {
  return std::ranges::any_of(kPrimaries,
                             [&](const Primary& p) { return glob_matches(glob, p.word); });
}

bool is_pattern_char(char c) {
  return c == '*' || c == '?' || c == '[' || c == ']' || c == '\\';
}

// Every name the pattern matches ends in a character that stands for
// itself (not a dot, a slash or a pattern character), so that the name,
// read as a pattern again, selects: "*e", "*.[oa]".
bool ends_in_literal(const Glob& glob) {
  if (glob.elements.empty()) return false;
  const GlobElement& last = glob.elements.back();
  if (last.kind == GlobElement::Kind::kChar) return is_literal(last.c) && !is_pattern_char(last.c);
  if (last.kind != GlobElement::Kind::kSet || last.members.count() > 4) return false;
  for (unsigned c = 0; c < 256; ++c)
    if (last.members[c] &&
        (!is_literal(static_cast<char>(c)) || is_pattern_char(static_cast<char>(c))))
      return false;
  return true;
}

// The shell may still turn the word into other words, or into any text:
// a pattern that matches an operator of find's expression (a file named
// "-o" in the folder makes "-?" that operator), an option that changes how
// the rest is read or, where it stands (`any_primary`), any primary; a
// brace list, or (told by its `forms`) a piece that may be any text.
bool may_become_other_words(const std::string& word, bool any_primary, const WordForms& forms) {
  if (word.find_first_of("*?[") != std::string::npos) {
    if (word.size() > kLongestPattern) return true;
    const Glob glob = read_glob(word, false);
    for (std::string_view op : kOperators)
      if (glob_matches(glob, op)) return true;
    if (may_give_reading_option(glob) || (any_primary && may_give_primary(glob))) return true;
  }
  const size_t open = word.find('{');
  const size_t comma = open == std::string::npos ? open : word.find(',', open);
  if (comma != std::string::npos && word.find('}', comma) != std::string::npos) return true;
  return std::ranges::any_of(
      forms, [](const WordPieces& pieces) { return std::ranges::any_of(pieces, may_be_any_text); });
}

// A character, or a bracket that admits only a few (such as "[oa]" or
// "[jJ]"), none of them a dot or a slash, narrows like a character.
bool is_literal_element(const GlobElement& e) {
  constexpr size_t kFewMembers = 4;
  if (e.kind == GlobElement::Kind::kSet)
    return e.members.count() <= kFewMembers && !e.members['.'] && !e.members['/'] &&
           e.members.any();
  return e.kind == GlobElement::Kind::kChar && is_literal(e.c);
}

// A name pattern selects when every name it matches must hold a literal
// character (not a dot): '*', '?' and bracket expressions take any name
// ("[![:space:]]*" matches every name that does not begin with a blank).
bool name_selects(const Glob& glob) {
  return std::ranges::any_of(glob.elements, is_literal_element);
}

// A path pattern selects when its end, after the last '*' (which also
// matches '/'), holds a literal character, or when it asks for a hidden
// folder on the way ("*/.cache/*"): no home or top folder lies in one, and
// the start folders as written do not name it. A path begins with the
// start folder as written, so a literal only they may hold selects nothing.
bool path_selects(const Glob& glob, const std::vector<std::string>& starts, bool fold) {
  const std::vector<GlobElement>& el = glob.elements;
  size_t after_star = 0;
  for (size_t k = 0; k < el.size(); ++k)
    if (el[k].kind == GlobElement::Kind::kStar) after_star = k + 1;
  if (std::any_of(el.begin() + static_cast<std::ptrdiff_t>(after_star), el.end(),
                  is_literal_element))
    return true;
  auto is_char = [&](size_t k, char c) {
    return k < el.size() && el[k].kind == GlobElement::Kind::kChar && el[k].c == c;
  };
  for (size_t k = 0; k + 3 < el.size(); ++k) {
    if (!is_char(k, '/') || !is_char(k + 1, '.')) continue;
    std::string hidden = ".";
    size_t j = k + 2;
    for (; j < el.size() && el[j].kind == GlobElement::Kind::kChar && el[j].c != '/'; ++j)
      hidden +=
          fold ? static_cast<char>(std::tolower(static_cast<unsigned char>(el[j].c))) : el[j].c;
    if (!is_char(j, '/') || hidden.find_first_not_of('.') == std::string::npos) continue;
    const bool in_start = std::ranges::any_of(starts, [&](const std::string& s) {
      std::string written = s;
      if (fold)
        for (char& c : written) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return written.find(hidden) != std::string::npos;
    });
    if (!in_start) return true;
  }
  return false;
}

// Whether a name pattern may match the start folder's name: exactly when
// the name is known; for a home folder whose name is not written, a
// pattern that can only match names beginning with something other than a
// letter or a digit ("__pycache__", ".cache") cannot be a login name.
std::optional<bool> matches_start(const Glob& glob, const StartFolder& start, bool fold) {
  if (start.name) return glob_matches(glob, *start.name, fold);
  if (!start.home || glob.elements.empty()) return std::nullopt;
  const GlobElement& first = glob.elements.front();
  bool alnum = true;
  if (first.kind == GlobElement::Kind::kChar)
    alnum = std::isalnum(static_cast<unsigned char>(first.c)) != 0;
  if (first.kind == GlobElement::Kind::kSet) {
    alnum = false;
    for (unsigned c = 0; c < 0x80; ++c)
      if (std::isalnum(static_cast<int>(c)) && first.members[c]) alnum = true;
  }
  if (!alnum) return false;
  return std::nullopt;
}

bool only_stars(std::string_view pattern) {
  return !pattern.empty() && pattern.find_first_not_of('*') == std::string_view::npos;
}

struct Bound {
  char sign = 0;  // '+', '-' or none
  uint64_t number = 0;
  std::string_view unit;
};

std::optional<Bound> read_bound(std::string_view arg) {
  Bound b;
  if (!arg.empty() && (arg[0] == '+' || arg[0] == '-')) {
    b.sign = arg[0];
    arg.remove_prefix(1);
  }
  size_t digits = 0;
  for (; digits < arg.size() && arg[digits] >= '0' && arg[digits] <= '9'; ++digits)
    b.number = std::min<uint64_t>(b.number * 10 + static_cast<uint64_t>(arg[digits] - '0'),
                                  uint64_t{1} << 40);
  if (digits == 0) return std::nullopt;
  b.unit = arg.substr(digits);
  return b;
}

// -size N[unit]: sizes are rounded up to whole units, so "+N" is above N
// units, "-N" at most N-1 units, "N" above N-1 and at most N units.
bool size_selects(std::string_view arg) {
  const std::optional<Bound> b = read_bound(arg);
  if (!b || b->unit.size() > 1) return false;
  uint64_t unit = 512;
  if (b->unit.size() == 1) {
    switch (b->unit[0]) {
      case 'c':
        unit = 1;
        break;
      case 'w':
        unit = 2;
        break;
      case 'b':
        unit = 512;
        break;
      case 'k':
        unit = 1024;
        break;
      case 'M':
        unit = kMiB;
        break;
      case 'G':
        unit = kMiB * 1024;
        break;
      default:
        return false;
    }
  }
  if (b->sign == '+') return b->number * unit >= kMiB;
  if (b->sign == '-') return b->number <= 1;  // empty files only
  return b->number != 1 || unit < kMiB;
}

// -type or -xtype with a list of letters ("f", "d", "f,l").
Node type_test(std::string_view letters) {
  const bool folders = letters.find('d') != std::string_view::npos;
  const bool files = letters.find('f') != std::string_view::npos;
  // Every regular file is no selection either: it is all a folder holds.
  Node node = test(!folders && !files, !folders);
  node.if_false.no_folders = folders;
  return node;
}

// A -printf format that writes the path of each entry and nothing else
// ("%p\n", "%p\0").
bool prints_paths_only(std::string_view format) {
  bool path = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format.substr(i).starts_with("%p")) {
      path = true;
      ++i;
    } else if (format[i] == '\\' && i + 1 < format.size() &&
               std::string_view("n0t").find(format[i + 1]) != std::string_view::npos) {
      ++i;
    } else if (format[i] != ' ') {
      return false;
    }
  }
  return path;
}

bool is_deletion(std::string_view program) {
  return word_in(program, {"rm", "rmdir", "unlink", "shred"});
}

// What a command find runs for each entry does: deletes (taking folders
// whole or not) or writes something out.
void add_command(const std::vector<std::string>& words, FindReach reach, bool takes_start,
                 FindEffects& effects) {
  ParsedCommand inner;
  finish_command(words, 1, inner);
  for (const SimpleCommand& c : inner.commands) {
    if (!is_deletion(c.program)) {
      effects.prints_other = true;
      continue;
    }
    if (c.program != "rm" || !is_recursive_delete(c.args)) {
      widen(effects.deletes, reach);
      continue;
    }
    // "{}/..", "{}x" or another path than the entry's own may be any
    // folder, the start's parent too.
    const std::vector<std::string> targets = collect_non_flag_args(c.args);
    const bool other_path =
        targets.empty() ||
        std::ranges::any_of(targets, [](const std::string& a) { return a != "{}"; });
    widen(effects.deletes_whole, other_path ? FindReach::kEverything : reach);
    effects.whole_takes_start = effects.whole_takes_start || takes_start || other_path;
  }
}

// The end of the command an -exec runs: its ";", or a "+" right after "{}".
std::optional<size_t> command_end(const std::vector<std::string>& words, size_t from) {
  for (size_t k = from; k < words.size(); ++k)
    if (words[k] == ";" || (words[k] == "+" && k > from && words[k - 1] == "{}")) return k;
  return std::nullopt;
}

struct Parts {
  std::vector<std::string> starts;
  size_t expression = 0;  // where the expression begins
  bool extended = false;  // -E: regexes are extended ones
};

// Reads the expression with find's grammar, from loosest to tightest:
// a , b   a -o b   a [-a] b   ! a   ( a )   a primary.
// Each part is read with the side that holds of the entries reaching it.
class Expression {
 public:
  Expression(const std::vector<std::string>& words, const Parts& parts, const StartFolder& start)
      : words_(words), at_(parts.expression), starts_(parts.starts), start_(start) {
    // A -regextype holds for the expressions after it; one named anywhere
    // is tried on every expression, as another find may read the line so.
    for (size_t k = parts.expression; k + 1 < words.size(); ++k) {
      if (words[k] != "-regextype") continue;
      if (const std::optional<RegexDialect> d = regex_dialect(words[k + 1]))
        named_dialects_.push_back(*d);
      else
        failed_ = true;
    }
    if (parts.extended) named_dialects_.push_back(RegexDialect::kExtended);
  }

  std::optional<FindEffects> read() {
    if (failed_) return std::nullopt;
    if (at_ >= words_.size()) {
      effects_.prints = FindReach::kEverything;
      effects_.prints_start = true;
      return effects_;
    }
    const Node node = list({});
    if (failed_ || at_ != words_.size()) return std::nullopt;
    if (!acted_) print(node.if_true);
    if (below_start_) effects_.whole_takes_start = effects_.prints_start = false;
    return effects_;
  }

 private:
  bool next_is(std::initializer_list<std::string_view> set) const {
    return at_ < words_.size() && word_in(words_[at_], set);
  }

  Node list(Side reach) {
    Node node = alternatives(reach);
    while (!failed_ && next_is({","})) {
      ++at_;
      node = alternatives(reach);
    }
    return node;
  }

  Node alternatives(Side reach) {
    Node node = terms(reach);
    while (!failed_ && next_is({"-o", "-or"})) {
      ++at_;
      node = alternative(node, terms(both(reach, node.if_false)));
    }
    return node;
  }

  Node terms(Side reach) {
    Node node = factor(reach);
    while (!failed_ && at_ < words_.size() && !next_is({")", "-o", "-or", ","})) {
      if (next_is({"-a", "-and"})) ++at_;
      node = conjunction(node, factor(both(reach, node.if_true)));
    }
    return node;
  }

  Node factor(Side reach) {
    if (at_ >= words_.size() || depth_ >= kMostNesting) return fail();
    ++depth_;
    Node node;
    if (next_is({"!", "-not"})) {
      ++at_;
      node = negation(factor(reach));
    } else if (next_is({"("})) {
      ++at_;
      node = list(reach);
      if (next_is({")"}))
        ++at_;
      else
        fail();
    } else {
      node = primary(reach);
    }
    --depth_;
    return node;
  }

  Node fail() {
    failed_ = true;
    return kUnknown;
  }

  void print(Side reach) {
    widen(effects_.prints, reach_of(reach));
    effects_.prints_start = effects_.prints_start || may_be_start(reach);
  }

  Node primary(Side reach) {
    const std::optional<Primary> p = primary_named(words_[at_]);
    if (!p) return fail();
    ++at_;
    if (p->kind == Kind::kExec) {
      const std::optional<size_t> end = command_end(words_, at_);
      if (!end || *end == at_) return fail();
      acted_ = true;
      add_command({words_.begin() + static_cast<std::ptrdiff_t>(at_),
                   words_.begin() + static_cast<std::ptrdiff_t>(*end)},
                  reach_of(reach), may_be_start(reach), effects_);
      at_ = *end + 1;
      return kUnknown;
    }
    if (at_ + static_cast<size_t>(p->arguments) > words_.size()) return fail();
    // An argument the shell may make into primaries adds them after this
    // one: joined to a name or path test whose names all end in a literal
    // ("-name *e" giving "a.e -type"), they reach what it selects; after
    // anything else, what reaches it.
    for (int k = 0; k < p->arguments; ++k) {
      const std::string& a = words_[at_ + static_cast<size_t>(k)];
      if (!is_pattern(a)) continue;
      const Glob glob = read_glob(a, false);
      const bool pattern = p->kind == Kind::kName || p->kind == Kind::kPath;
      if (!(pattern && k == 0 && ends_in_literal(glob)) && may_give_primary(glob)) return fail();
    }
    at_ += static_cast<size_t>(p->arguments);
    const std::string_view arg = p->arguments > 0 ? std::string_view(words_[at_ - 1]) : "";
    const bool fold = p->word.starts_with("-i");
    switch (p->kind) {
      case Kind::kOption:
        if (p->word == "-regextype") dialect_ = regex_dialect(arg).value_or(dialect_);
        if (p->word == "-mindepth") {
          const std::optional<Bound> depth = read_bound(arg);
          if (depth && !depth->sign && depth->unit.empty() && depth->number > 0)
            below_start_ = true;
        }
        return kNeverFalse;
      case Kind::kFalse:
        return kNeverTrue;
      case Kind::kName:
      case Kind::kPath: {
        const Glob glob = read_glob(arg);
        if (glob.unsure) return fail();
        const bool name = p->kind == Kind::kName;
        Node node = test(name ? name_selects(glob) : path_selects(glob, starts_, fold));
        if (only_stars(arg)) node.if_false = kNoEntry;
        return name ? on_start(node, matches_start(glob, start_, fold)) : node;
      }
      case Kind::kLinkName:
        return test(true, true);  // symbolic links only
      case Kind::kRegex: {
        bool selects = true;
        std::vector<RegexDialect> dialects = named_dialects_;
        dialects.push_back(dialect_);
        for (RegexDialect d : dialects) {
          const std::optional<bool> s = regex_selects(arg, d);
          if (!s) return fail();
          selects = selects && *s;
        }
        Node node = test(selects);
        if (arg == ".*") node.if_false = kNoEntry;
        return node;
      }
      case Kind::kType:
        return type_test(arg);
      case Kind::kSize:
        return files_test(size_selects(arg));
      case Kind::kEmpty:
        return test(true);
      case Kind::kDelete:
        acted_ = true;
        widen(effects_.deletes, reach_of(reach));
        return kUnknown;
      case Kind::kPrint:
        acted_ = true;
        print(reach);
        return kUnknown;
      case Kind::kPrintFormat:
        acted_ = true;
        if (prints_paths_only(arg))
          print(reach);
        else
          effects_.prints_other = true;
        return kUnknown;
      case Kind::kListLong:
        acted_ = true;
        effects_.prints_other = true;
        return kUnknown;
      case Kind::kQuit:
      case Kind::kOther:
      case Kind::kExec:
        break;
    }
    return kUnknown;
  }

  const std::vector<std::string>& words_;
  size_t at_;
  const std::vector<std::string>& starts_;
  const StartFolder& start_;
  RegexDialect dialect_ = RegexDialect::kEmacs;
  std::vector<RegexDialect> named_dialects_;
  int depth_ = 0;
  bool failed_ = false;
  bool acted_ = false;        // an action other than -prune and -quit
  bool below_start_ = false;  // -mindepth 1 or more: the start is not tested
  FindEffects effects_;
};

// The actions a word the shell fills in from file names may become ("-d*",
// "*e"), told by its pieces: a file named as the action makes it that.
// None for a word the shell leaves as it is.
std::vector<std::string_view> actions_named(const WordForms& forms) {
  std::vector<std::string_view> out;
  for (const WordPieces& form : forms) {
    if (!has_piece(form, PieceKind::kPattern)) continue;
    const std::string spelling = glob_spelling(form);
    if (spelling.size() > kLongestPattern) return {"-delete", "-exec"};
    const Glob glob = read_glob(spelling, true);
    for (const Primary& p : kPrimaries)
      if ((p.kind == Kind::kDelete || p.kind == Kind::kExec) && glob_matches(glob, p.word) &&
          std::ranges::find(out, p.word) == out.end())
        out.push_back(p.word);
  }
  return out;
}

// An expression that cannot be read reaches every entry with each action
// it names, or that a pattern standing where find reads a primary (not an
// argument of one) may become.
FindEffects unread_effects(const std::vector<std::string>& words, size_t from,
                           const std::vector<WordForms>& pieces) {
  FindEffects effects;
  effects.prints = FindReach::kEverything;
  effects.prints_other = true;
  effects.prints_start = true;
  // The action each word is, or may become where a primary stands.
  std::vector<std::vector<std::string_view>> actions(words.size());
  for (size_t k = from, arguments = 0; k < words.size(); ++k) {
    if (arguments > 0) {
      --arguments;
      continue;
    }
    if (const std::optional<Primary> p = primary_named(words[k])) {
      actions[k] = {p->word};
      arguments = static_cast<size_t>(p->arguments);
    } else if (is_pattern(words[k])) {
      actions[k] = actions_named(recorded_or_read(words, pieces, k));
    }
  }
  auto runs = [&](size_t k) {
    return std::ranges::any_of(actions[k], [](std::string_view a) {
      return word_in(a, {"-exec", "-execdir", "-ok", "-okdir"});
    });
  };
  // A command runs up to its end, or up to the next one (which may be
  // where a word the shell fills in ended it).
  for (size_t k = from; k < words.size(); ++k) {
    if (std::ranges::find(actions[k], "-delete") != actions[k].end())
      effects.deletes = FindReach::kEverything;
    if (!runs(k)) continue;
    size_t end = k + 1;
    while (end < words.size() && !runs(end) && words[end] != ";" &&
           !(words[end] == "+" && words[end - 1] == "{}"))
      ++end;
    if (end > k + 1)
      add_command({words.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                   words.begin() + static_cast<std::ptrdiff_t>(end)},
                  FindReach::kEverything, true, effects);
  }
  return effects;
}

// Leading options: -H, -L, -P, "-D opts", -O with its level, "--"; those of
// other systems' find too (-E, -X, -d, -s, -x, in clusters, and "-f path",
// which names a start folder).
Parts split_find(const std::vector<std::string>& args) {
  Parts parts;
  size_t k = 0;
  for (; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--") {
      ++k;
      break;
    }
    if (a == "-D" || a == "-f") {
      if (a == "-f" && k + 1 < args.size()) parts.starts.push_back(args[k + 1]);
      ++k;
    } else if (!(a.starts_with("-O") || a.starts_with("-D") ||
                 (a.size() >= 2 && a[0] == '-' &&
                  a.find_first_not_of("HLPEXdsx", 1) == std::string::npos))) {
      break;
    } else if (!a.starts_with("-O") && !a.starts_with("-D") && a.find('E') != std::string::npos) {
      parts.extended = true;
    }
  }
  for (; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a.starts_with('-') || a == "(" || a == "!" || a == ",") break;
    parts.starts.push_back(a);
  }
  parts.expression = k;
  return parts;
}

}  // namespace

std::vector<std::string> find_start_folders(const std::vector<std::string>& args) {
  std::vector<std::string> starts = split_find(args).starts;
  if (starts.empty()) starts.emplace_back(".");  // without one it walks where it runs
  return starts;
}

FindEffects find_effects(const std::vector<std::string>& args, const StartFolder& start,
                         const std::vector<WordForms>& pieces) {
  const Parts parts = split_find(args);
  // Before the expression a primary the shell makes begins it.
  for (size_t k = 0; k < args.size(); ++k)
    if (may_become_other_words(args[k], k < parts.expression, recorded_or_read(args, pieces, k)))
      return unread_effects(args, parts.expression, pieces);
  if (auto effects = Expression(args, parts, start).read()) return *effects;
  return unread_effects(args, parts.expression, pieces);
}

}  // namespace remote::danger
