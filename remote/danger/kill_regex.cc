#include "remote/danger/kill_regex.h"

#include <locale.h>
#include <regex.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

namespace remote::danger {
namespace {

constexpr size_t kMaxPatternBytes = 4096;
// What the engine is asked to build at the most: the operators of a pattern
// read as written, with the copies of its counts; those of its wider
// reading, which holds no count and no anchor; the atoms of either; the
// anchors and word boundaries of a pattern as written.
constexpr size_t kMaxOperators = 64;
constexpr size_t kMaxWiderOperators = 128;
constexpr size_t kMaxAtoms = 8192;
constexpr size_t kMaxAnchors = 6;
constexpr size_t kHuge = size_t{1} << 40;
constexpr auto npos = std::string_view::npos;

// What a piece of a pattern asks of the engine: its atoms, operators and
// anchors (word boundaries among them), with the copies of counts
// multiplied in.
struct Tally {
  size_t atoms = 0;
  size_t operators = 0;
  size_t anchors = 0;

  void add(const Tally& other) {
    atoms = std::min(atoms + other.atoms, kHuge);
    operators = std::min(operators + other.operators, kHuge);
    anchors = std::min(anchors + other.anchors, kHuge);
  }
  Tally times(size_t copies) const {
    const auto mul = [copies](size_t n) {
      return copies == 0 ? 0 : std::min(n, kHuge / copies) * copies;
    };
    return {mul(atoms), mul(operators), mul(anchors)};
  }
};

// An atom that stands for one character, a class of them or a position.
constexpr Tally kLiteral{1, 0, 0};
constexpr Tally kClass{1, 1, 0};
constexpr Tally kAnchor{1, 1, 1};
constexpr Tally kOperator{0, 1, 0};

// One past the "]" that closes the bracket expression opening at `at`, or
// the pattern's end when none does.
size_t bracket_end(std::string_view p, size_t at) {
  size_t i = at + 1;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;
  while (i < p.size() && p[i] != ']') {
    if (p[i] == '[' && i + 1 < p.size() && std::string_view(".=:").find(p[i + 1]) != npos) {
      const size_t close = p.find(std::string{p[i + 1], ']'}, i + 2);
      if (close == npos) return p.size();
      i = close + 2;
    } else {
      ++i;
    }
  }
  return std::min(i + 1, p.size());
}

// A count at `at` ("{2}", "{1,3}", "{2,}", "{,4}"): where it ends and the
// copies of its atom the engine makes (its larger bound, or one more than
// its lower bound when it has no upper one); nothing when "{" opens none.
std::optional<std::pair<size_t, size_t>> count_at(std::string_view p, size_t at) {
  size_t i = at + 1;
  const auto number = [&] {
    std::optional<size_t> n;
    for (; i < p.size() && p[i] >= '0' && p[i] <= '9'; ++i)
      n = std::min(n.value_or(0) * 10 + static_cast<size_t>(p[i] - '0'), kHuge);
    return n;
  };
  const std::optional<size_t> low = number();
  std::optional<size_t> high = low;
  bool open_ended = false;
  if (i < p.size() && p[i] == ',') {
    ++i;
    high = number();
    open_ended = !high;
  }
  if (i >= p.size() || p[i] != '}' || (!low && !high && !open_ended)) return std::nullopt;
  const size_t copies = open_ended ? low.value_or(0) + 1 : std::max(low.value_or(0), *high);
  return std::pair{i + 1, std::max<size_t>(copies, 1)};
}

// A pattern's tally, and its wider reading (see the header).
struct Shape {
  Tally tally;
  bool back_references = false;
  std::string wider;
};

Shape shape_of(std::string_view p) {
  struct Frame {
    Tally total;
    Tally last;  // what a quantifier here repeats
  };
  std::vector<Frame> frames(1);
  Shape out;
  const auto atom = [&](Tally t) {
    frames.back().total.add(t);
    frames.back().last = t;
  };
  const auto repeat = [&](size_t copies) {
    Frame& f = frames.back();
    f.total.add(f.last.times(copies - 1));
    f.last = f.last.times(copies);
    f.total.add(kOperator);
    f.last.add(kOperator);
  };
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      const char e = p[i + 1];
      if (e >= '1' && e <= '9') {
        atom(kClass);
        out.back_references = true;
        out.wider += "(.*)";
      } else if (e == 'b' || e == 'B' || std::string_view("<>`'").find(e) != npos) {
        atom(kAnchor);
        out.wider += "()";
      } else {
        atom(std::string_view("wWsS").find(e) != npos ? kClass : kLiteral);
        out.wider.append(p.substr(i, 2));
      }
      i += 2;
    } else if (c == '[') {
      const size_t end = bracket_end(p, i);
      atom(kClass);
      out.wider.append(p.substr(i, end - i));
      i = end;
    } else if (c == '(') {
      frames.emplace_back();
      out.wider += c;
      ++i;
    } else if (c == ')' && frames.size() > 1) {
      Tally group = frames.back().total;
      group.add(kOperator);
      frames.pop_back();
      atom(group);
      out.wider += c;
      ++i;
    } else if (c == '|') {
      frames.back().total.add(kOperator);
      frames.back().last = {};
      out.wider += c;
      ++i;
    } else if (c == '^' || c == '$') {
      atom(kAnchor);
      out.wider += "()";
      ++i;
    } else if (c == '*' || c == '?' || c == '+') {
      repeat(c == '+' ? 2 : 1);
      out.wider += c == '+' ? '*' : c;
      ++i;
    } else if (const auto count = c == '{' ? count_at(p, i) : std::nullopt) {
      repeat(count->second);
      out.wider += '*';
      i = count->first;
    } else {
      atom(c == '.' ? kClass : kLiteral);
      out.wider += c;
      ++i;
    }
  }
  while (frames.size() > 1) {
    const Tally group = frames.back().total;
    frames.pop_back();
    atom(group);
  }
  out.tally = frames.back().total;
  return out;
}

bool beyond_ascii(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The C and C.UTF-8 locales, the latter null where the system lacks it.
locale_t fixed_locale(bool utf8) {
  static const struct Locales {
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
    ~Locales() {
      for (const locale_t loc : {c, utf8})
        if (loc) freelocale(loc);
    }
  } locales;
  return utf8 ? locales.utf8 : locales.c;
}

// A locale category as the environment names it: LC_ALL, then the
// category's own variable, then LANG.
std::string locale_named_for(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"})
    if (const char* value = getenv(variable); value && *value) return value;
  return "C";
}

bool is_c_locale(std::string_view name) {
  return name == "C" || name == "POSIX" || name == "C.UTF-8" || name == "C.utf8";
}

// The locale pkill runs in when started with this process's environment,
// as far as it sorts and classifies characters: null where that is the C
// locale; C where the system lacks it, as for pkill. Each pairing of names
// is loaded once and kept.
locale_t user_locale() {
  const std::string ctype = locale_named_for("LC_CTYPE");
  const std::string collate = locale_named_for("LC_COLLATE");
  if (is_c_locale(ctype) && is_c_locale(collate)) return locale_t{};
  static std::mutex mutex;
  static struct Loaded {
    std::map<std::tuple<std::string, std::string, std::string>, locale_t> by_names;
    ~Loaded() {
      for (const auto& [names, loc] : by_names) freelocale(loc);
    }
  } loaded;
  const std::lock_guard lock(mutex);
  // Where the locale files are looked for, when the environment says.
  const char* path = getenv("LOCPATH");
  const auto key = std::tuple{ctype, collate, std::string(path ? path : "")};
  if (const auto found = loaded.by_names.find(key); found != loaded.by_names.end())
    return found->second;
#if defined(__SANITIZE_ADDRESS__)
  // The C library keeps the search path it makes of LOCPATH.
  __lsan_disable();
#endif
  locale_t loc = newlocale(LC_CTYPE_MASK, ctype.c_str(), locale_t{});
  if (!loc) loc = newlocale(LC_CTYPE_MASK, "C", locale_t{});
  if (loc)
    if (const locale_t both = newlocale(LC_COLLATE_MASK, collate.c_str(), loc)) loc = both;
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  if (loc) loaded.by_names.emplace(key, loc);
  return loc;
}

// This thread runs in the given locale while it lives.
class LocaleScope {
 public:
  explicit LocaleScope(locale_t loc) : before_(uselocale(loc)) {}
  ~LocaleScope() { uselocale(before_); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  locale_t before_;
};

}  // namespace

struct KillRegex::Compiled {
  regex_t regex;
  locale_t loc;
};

void KillRegex::Free::operator()(Compiled* compiled) const {
  regfree(&compiled->regex);
  delete compiled;
}

std::optional<KillRegex::Readings> KillRegex::compile(locale_t loc) const {
  Readings out;
  const LocaleScope scope(loc);
  for (const int icase : {0, REG_ICASE}) {
    auto compiled = std::unique_ptr<Compiled, Free>(new Compiled{{}, loc});
    if (regcomp(&compiled->regex, text_.c_str(), REG_EXTENDED | icase) != 0) {
      delete compiled.release();  // a failed regcomp keeps nothing to free
      return std::nullopt;
    }
    out.push_back(std::move(compiled));
  }
  return out;
}

const void* KillRegex::environment_locale() {
  return user_locale();
}

std::optional<KillRegex> KillRegex::read(std::string_view pattern) {
  if (pattern.size() > kMaxPatternBytes || pattern.find('\0') != std::string_view::npos)
    return std::nullopt;
  Shape shape = shape_of(pattern);
  KillRegex out;
  out.text_ = pattern;
  out.beyond_ascii_ = beyond_ascii(pattern);
  const Tally& as_written = shape.tally;
  // The engine may try every way to split a name among the groups a
  // back-reference repeats.
  if (shape.back_references || as_written.atoms > kMaxAtoms ||
      as_written.operators > kMaxOperators || as_written.anchors > kMaxAnchors) {
    out.text_ = std::move(shape.wider);
    const Tally wider = shape_of(out.text_).tally;
    if (wider.atoms > kMaxAtoms || wider.operators > kMaxWiderOperators) return std::nullopt;
  }
  // A pattern one of the locales refuses may run in another, so a reading
  // that fails leaves the pattern unread.
  auto c = out.compile(fixed_locale(false));
  if (!c) return std::nullopt;
  out.c_ = std::move(*c);
  if (const locale_t user = user_locale()) {
    auto in_user = out.compile(user);
    if (!in_user) return std::nullopt;
    out.user_ = std::move(*in_user);
  }
  if (out.beyond_ascii_ && fixed_locale(true)) {
    out.utf8_ = out.compile(fixed_locale(true));
    if (!*out.utf8_) return std::nullopt;
  }
  return out;
}

std::vector<const KillRegex::Compiled*> KillRegex::readings_for(std::string_view name) const {
  std::vector<const Compiled*> out;
  for (const Readings* readings : {&c_, &user_})
    for (const auto& compiled : *readings) out.push_back(compiled.get());
  // Text of ASCII alone reads the same in C and C.UTF-8.
  if ((beyond_ascii_ || beyond_ascii(name)) && fixed_locale(true)) {
    if (!utf8_) utf8_ = compile(fixed_locale(true));
    if (*utf8_)
      for (const auto& compiled : **utf8_) out.push_back(compiled.get());
  }
  return out;
}

bool KillRegex::matches(std::string_view name) const {
  const std::string text(name);
  for (const Compiled* compiled : readings_for(name)) {
    const LocaleScope scope(compiled->loc);
    regmatch_t range{0, static_cast<regoff_t>(text.size())};
    if (regexec(&compiled->regex, text.c_str(), 0, &range, REG_STARTEND) == 0) return true;
  }
  return false;
}

bool KillRegex::matches_whole(std::string_view name) const {
  const std::string text(name);
  for (const Compiled* compiled : readings_for(name)) {
    const LocaleScope scope(compiled->loc);
    // The leftmost match is the longest that starts there.
    regmatch_t found{0, static_cast<regoff_t>(text.size())};
    if (regexec(&compiled->regex, text.c_str(), 1, &found, REG_STARTEND) == 0 && found.rm_so == 0 &&
        static_cast<size_t>(found.rm_eo) == text.size())
      return true;
  }
  return false;
}

}  // namespace remote::danger
