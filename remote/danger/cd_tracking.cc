#include "remote/danger/cd_tracking.h"

#include <algorithm>

#include "base/utf8.h"
#include "remote/danger/find_reach.h"
#include "remote/danger/glob_pattern.h"
#include "remote/danger/hard_block.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/reading_budget.h"
#include "remote/shell/statements.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/variables.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {

namespace {

// The value of an assignment that begins at `at` (after "CDPATH=" or
// "CDPATH+="), quotes removed; nothing when the shell may make it other text
// (an expansion, a substitution, a pattern).
std::optional<std::string> assigned_value(std::string_view text, size_t at) {
  std::string value;
  char quote = 0;
  for (size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        value += c;
      continue;
    }
    if (c == '$' || c == '`') return std::nullopt;
    if (c == '\\') {
      if (i + 1 >= text.size()) return std::nullopt;
      value += text[++i];
    } else if (quote == '"') {
      if (c == '"')
        quote = 0;
      else
        value += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (std::string_view(" \t\n;&|()<>").contains(c)) {
      break;
    } else if (std::string_view("*?[").contains(c)) {
      return std::nullopt;
    } else {
      value += c;
    }
  }
  if (quote) return std::nullopt;
  return value;
}

// Where the name "CDPATH" stands at `at` as a word that is no assignment:
// whether the line only unsets, exports or prints it there, or names it in
// a comment (any other command, such as read or printf -v, may write it).
bool names_cdpath_harmlessly(std::string_view text, size_t at) {
  const size_t begin = text.find_last_of(";&|(){}\n", at == 0 ? 0 : at - 1);
  const std::string_view before =
      text.substr(begin == std::string_view::npos ? 0 : begin + 1,
                  at - (begin == std::string_view::npos ? 0 : begin + 1));
  std::string spaced(before);
  std::ranges::replace(spaced, '\t', ' ');
  std::vector<std::string> words;
  for (std::string_view w : collect_split(spaced, ' '))
    if (!w.empty()) words.emplace_back(w);
  if (std::ranges::any_of(words, [](const std::string& w) { return w.starts_with('#'); }))
    return true;
  if (words.empty()) return false;
  if (is_listed_word(words.front(), {"echo", "unset"})) return true;
  // "export CDPATH" hands on the runner's own value; "local CDPATH" empties
  // it. "declare -n" makes it name another variable.
  return is_listed_word(words.front(), {"export", "readonly", "local", "declare", "typeset"}) &&
         std::ranges::none_of(
             words, [](const std::string& w) { return w.starts_with('-') && w.contains('n'); });
}

// A word that may assign a variable ("NAME=VALUE" where a command may
// begin, or given to a builtin that assigns) whose name the shell puts
// together from an expansion ("CD${x}PATH=/", "$(echo CDPATH)=/"): it may
// be any name.
bool assigns_unsettled_name(const ShellWord& word) {
  if (!word.expands) return false;
  const std::string& w = word.text;
  int depth = 0;
  size_t eq = std::string::npos;
  for (size_t i = 0; i < w.size() && eq == std::string::npos; ++i) {
    if (w[i] == '{' || w[i] == '(') ++depth;
    if ((w[i] == '}' || w[i] == ')') && depth > 0) --depth;
    if (w[i] == '=' && depth == 0) eq = i;
  }
  if (eq == std::string::npos || eq == 0) return false;
  std::string_view name(w.data(), w.data()[eq - 1] == '+' ? eq - 1 : eq);
  if (!name.contains('$') && !name.contains('`')) return false;
  // What is left of the name past its expansions is plain name characters.
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (is_name_char(c)) continue;
    if (c == '`') {
      const size_t close = name.find('`', i + 1);
      if (close == std::string_view::npos) return true;
      i = close;
      continue;
    }
    if (c != '$') return false;
    if (i + 1 < name.size() && (name[i + 1] == '{' || name[i + 1] == '(')) {
      const char open = name[i + 1];
      const char close = open == '{' ? '}' : ')';
      int level = 0;
      size_t j = i + 1;
      for (; j < name.size(); ++j) {
        if (name[j] == open) ++level;
        if (name[j] == close && --level == 0) break;
      }
      if (j >= name.size()) return true;
      i = j;
    } else {
      while (i + 1 < name.size() && is_name_char(name[i + 1])) ++i;
    }
  }
  return true;
}

// The line may assign a variable whose name it puts together from an
// expansion: a word of that form where a command begins (past other
// assignments and keywords), or given to export, declare, eval and the like.
bool assigns_unsettled_names(std::string_view text) {
  // Such a word holds an expansion and an "=", or "$'…'" escapes that
  // may make them.
  const auto may_assign = [](std::string_view t) {
    return t.contains("$'") || ((t.contains('$') || t.contains('`')) && t.contains('='));
  };
  if (!may_assign(text)) return false;
  const std::shared_ptr<const SplitText> split = split_kept(text);
  for (const Statement& statement : split->statements) {
    for (const std::string& stage : statement) {
      if (!may_assign(stage)) continue;
      const std::vector<ShellWord> words = shell_words(stage);
      bool builtin = false;
      for (const ShellWord& word : words) {
        if (!builtin && is_listed_word(word.text, {"do", "then", "else", "{", "(", "!", "if",
                                                   "elif", "while", "until", "time"}))
          continue;
        if (assigns_unsettled_name(word)) return true;
        if (builtin || word.text.find('=') != std::string::npos) continue;
        if (!is_listed_word(word.text, {"export", "declare", "typeset", "local", "readonly", "eval",
                                        "builtin", "command"}))
          break;
        builtin = true;
      }
    }
  }
  return false;
}

// A folder deep below the guarded ones, with each plain name past its first
// three pieces written "x": what a later ".." reaches is still told by the
// number of names, which is all that is left of them. Nothing when a piece
// there is no plain name.
std::optional<std::string> deep_folder(std::string_view path, bool windows) {
  if (windows) return std::nullopt;
  const std::optional<std::string> resolved = resolve_dot_dot(path, true);
  if (!resolved) return std::nullopt;
  std::string out = resolved->starts_with('/') ? "/" : "";
  size_t kept = 0;
  for (std::string_view piece : collect_split(*resolved, '/')) {
    if (piece.empty() || piece == ".") continue;
    const bool plain =
        piece.find_first_not_of('.') != std::string_view::npos &&
        std::ranges::all_of(piece, [](char c) { return is_name_char(c) || c == '.' || c == '-'; });
    if (kept >= 3 && !plain) return std::nullopt;
    out.append(kept ? "/" : "").append(kept >= 3 ? std::string_view("x") : piece);
    ++kept;
  }
  return out;
}

}  // namespace

Whereabouts::Whereabouts(std::string_view text, const std::vector<ShellScript>* scripts)
    : assigned_(text.contains('$') ? kept_line_assignments(text)
                                   : std::make_shared<const AssignedValues>()) {
  // Every value the line may give CDPATH counts, in whichever order: a cd
  // may see any of them.
  constexpr std::string_view kName = "CDPATH";
  // Each mention reads back to the start of its statement: past a few the
  // value counts as unknown.
  constexpr int kMaxMentions = 32;
  int mentions = 0;
  for (size_t at = text.find(kName); at != std::string_view::npos && !cdpath_unknown_;
       at = text.find(kName, at + kName.size())) {
    if (++mentions > kMaxMentions) {
      cdpath_unknown_ = true;
      break;
    }
    const size_t end = at + kName.size();
    const char before = at ? text[at - 1] : ' ';
    const char after = end < text.size() ? text[end] : ' ';
    if (is_name_char(before) || is_name_char(after)) continue;  // another name
    if (before == '$') continue;                                // its value read
    if (before == '{') {
      // "${CDPATH}" reads it; "${CDPATH:=x}" may set it.
      const size_t close = text.find('}', end);
      if (text.substr(end, close == std::string_view::npos ? close : close - end).contains('='))
        cdpath_unknown_ = true;
      continue;
    }
    size_t value_at = std::string_view::npos;
    if (after == '=') value_at = end + 1;
    if (text.substr(end).starts_with("+=")) value_at = end + 2;
    if (value_at == std::string_view::npos) {
      cdpath_unknown_ = !names_cdpath_harmlessly(text, at);
      continue;
    }
    const std::optional<std::string> value = assigned_value(text, value_at);
    if (!value) {
      cdpath_unknown_ = true;
      continue;
    }
    for (std::string_view entry : collect_split(*value, ':')) {
      const std::string folder(entry.empty() ? std::string_view(".") : entry);
      if (std::ranges::find(cdpath_, folder) == cdpath_.end()) cdpath_.push_back(folder);
      // Each cd tries every folder: a long list counts as unknown.
      if (cdpath_.size() > 8) {
        cdpath_unknown_ = true;
        break;
      }
    }
  }
  // A name the shell puts together from quotes or escapes ("CD''PATH=/",
  // "C\DPATH=/") may set it to anything.
  std::string joined(text);
  std::erase_if(joined, [](char c) { return c == '\'' || c == '"' || c == '\\'; });
  auto count = [&](std::string_view in) {
    size_t n = 0;
    for (size_t at = in.find(kName); at != std::string_view::npos; at = in.find(kName, at + 1)) ++n;
    return n;
  };
  if (joined.size() < text.size() && count(joined) > count(text)) cdpath_unknown_ = true;
  put_together(text);
  // And in each script the line hands another shell ("sh -c '…'", eval).
  if (scripts) {
    for (const ShellScript& script : *scripts) put_together(script.text);
  } else if (!cdpath_unknown_ || !names_unsettled_) {
    for (const ShellScript& script : parse_sh_new(text).scripts) put_together(script.text);
  }
  for (const std::string& entry : cdpath_) {
    const std::optional<std::string> shorter = resolve_dot_dot(entry, true);
    cdpath_near_.push_back(!shorter || shorter->empty() ||
                           targets_root_or_home({*shorter}, false, true));
  }
}

namespace {

// What a text may put together (put_together): CDPATH, from "$'…'"
// escapes, and any of the names a cd reads, from an expansion.
struct PutTogether {
  bool cdpath = false;
  bool names = false;
};

PutTogether read_put_together(std::string_view text) {
  constexpr std::string_view kName = "CDPATH";
  const auto count = [&](std::string_view in) {
    size_t n = 0;
    for (size_t at = in.find(kName); at != std::string_view::npos; at = in.find(kName, at + 1)) ++n;
    return n;
  };
  PutTogether out;
  // The name put together from "$'…'" escapes, as the shell cuts its words.
  // Without them a word is the text with quotes, backslashes and line
  // breaks taken out, cut at blanks: it holds the name no more often
  // than the text without any of them.
  std::string stripped(text);
  std::erase_if(stripped, [](char c) { return c == '\'' || c == '"' || c == '\\' || c == '\n'; });
  if (text.contains("$'") || count(stripped) > count(text)) {
    size_t decoded = 0;
    for (const ShellWord& word : shell_words(text)) decoded += count(word.text);
    out.cdpath = decoded > count(text);
  }
  // A name the shell puts together from an expansion may be CDPATH, HOME,
  // PWD or OLDPWD, set to anything.
  if (assigns_unsettled_names(text)) out.cdpath = out.names = true;
  return out;
}

}  // namespace

void Whereabouts::put_together(std::string_view text) {
  // The readings of a verdict track folders in the same long texts again
  // and again: they are kept for it.
  auto& kept = KeptByText<PutTogether>::here();
  PutTogether found;
  if (text.size() < 512) {
    found = read_put_together(text);
  } else if (const std::shared_ptr<const PutTogether> known = kept.find(text)) {
    draw(text.size());
    found = *known;
  } else {
    found = read_put_together(text);
    kept.keep(text, std::make_shared<const PutTogether>(found));
  }
  cdpath_unknown_ = cdpath_unknown_ || found.cdpath;
  names_unsettled_ = names_unsettled_ || found.names;
}

namespace {

// The words "for NAME in WORDS" goes over, when a few are given and each
// is plain text (no pattern, which may match nothing); nothing otherwise.
std::optional<std::vector<std::string>> literal_loop_words(const SimpleCommand& command) {
  constexpr size_t kMostWords = 8;
  const std::vector<std::string>& args = command.args;
  if (command.program != "for" || args.size() < 3 || args[1] != "in" ||
      args.size() - 2 > kMostWords)
    return std::nullopt;
  for (size_t k = 2; k < args.size(); ++k)
    if ((k < command.pieces.size() && !command.pieces[k].empty()) || args[k].empty())
      return std::nullopt;
  return std::vector<std::string>(args.begin() + 2, args.end());
}

bool is_script(CommandPlace::Kind kind) {
  return kind == CommandPlace::Kind::kScript || kind == CommandPlace::Kind::kEval;
}

}  // namespace

Whereabouts::Standing Whereabouts::joined(const Standing& a, const Standing& b) {
  if (a == b) return a;
  auto guarded = [](const std::optional<std::string>& folder) {
    return folder && targets_root_or_home({*folder}, false, true);
  };
  Standing out;
  out.at = a.at || b.at;
  out.unsure = true;
  // From a guarded folder a path reaches at least what it reaches from
  // the other; from two, each path is read from the root.
  if (a.where == b.where)
    out.where = a.where;
  else if (a.at != b.at)
    out.where = a.at ? a.where : b.where;
  else if (a.at)
    out.where = "/";
  out.left = a.left == b.left || guarded(a.left) ? a.left : guarded(b.left) ? b.left : std::nullopt;
  // A popd with fewer pushds before it may go home.
  out.pushed = a.pushed.size() <= b.pushed.size() ? a.pushed : b.pushed;
  return out;
}

void Whereabouts::end_chain() {
  Chain& chain = frames_.back().chain;
  if (chain.stopped) now_ = chain.ended ? *chain.stopped : joined(*chain.stopped, now_);
  chain = {};
}

void Whereabouts::close_frame() {
  const Chain last = frames_.back().chain;
  end_chain();
  const Frame top = frames_.back();
  frames_.pop_back();
  switch (top.scope.kind) {
    case CommandPlace::Kind::kSubshell:
    case CommandPlace::Kind::kScript:
      now_ = top.opened;
      return;
    case CommandPlace::Kind::kGroup:
    case CommandPlace::Kind::kEval:
      // It fails where its last command fails ("{ cd x; } || true").
      frames_.back().chain.after_cd = last.after_cd;
      frames_.back().chain.before_cd = last.before_cd;
      return;
    default:
      // It may not have run, or run its body any number of times.
      if (!top.runs) now_ = joined(top.opened, now_);
  }
}

void Whereabouts::enter(const SimpleCommand& command, std::span<const SimpleCommand> ahead) {
  const CommandPlace& place = command.place;
  if (!place.placed) return;
  const std::vector<CommandPlace::Scope>& scopes = place.scopes;
  size_t keep = 0;
  while (keep < scopes.size() && keep + 1 < frames_.size() &&
         frames_[keep + 1].scope == scopes[keep])
    ++keep;
  while (frames_.size() > keep + 1) close_frame();
  // The first command of a script read inside another command begins a
  // chain of that script's own.
  size_t root = 0;
  for (size_t k = 0; k < scopes.size(); ++k)
    if (is_script(scopes[k].kind)) root = k + 1;
  if (keep >= root) {
    // The command, or the scope it opens, is linked to the chain before it.
    Chain& chain = frames_.back().chain;
    const bool linked = place.after == "&&" || place.after == "||";
    if (!linked) {
      end_chain();
    } else {
      // The chain may stop before it; a cd before "&&" leads where it goes.
      if (!(chain.after_cd && place.after == "&&"))
        chain.stopped = chain.stopped ? joined(*chain.stopped, now_) : now_;
      // After a cd's "||" the command runs where the cd failed to leave;
      // one that exits ends that way.
      if (chain.after_cd && place.after == "||") {
        now_ = chain.before_cd;
        const size_t depth = frames_.size() - 1;
        for (size_t k = 0; k < ahead.size(); ++k) {
          if (k > 0 && ahead[k].place.scopes.size() <= depth) break;
          if (is_listed_word(ahead[k].program, {"exit", "return"})) chain.ended = true;
        }
      }
    }
    chain.after_cd = false;
  }
  // A loop over plain words runs its body at least once, with its
  // variable each of them.
  const std::optional<std::vector<std::string>> words = literal_loop_words(command);
  if (command.program == "for" && !command.args.empty()) {
    if (words)
      loop_words_[command.args[0]] = *words;
    else
      loop_words_.erase(command.args[0]);
  }
  for (size_t k = keep; k < scopes.size(); ++k) {
    frames_.push_back({scopes[k], now_, {}});
    frames_.back().runs = k + 1 == scopes.size() && words.has_value();
    if (scopes[k].kind == CommandPlace::Kind::kLoop && ahead_ && !ahead.empty())
      now_ = rounds(ahead, frames_.size() - 1);
  }
}

Whereabouts::Standing Whereabouts::rounds(std::span<const SimpleCommand> ahead,
                                          size_t depth) const {
  const CommandPlace::Scope loop = frames_[depth].scope;
  size_t n = 0;
  bool cds = false;
  for (; n < ahead.size(); ++n) {
    const std::vector<CommandPlace::Scope>& scopes = ahead[n].place.scopes;
    if (scopes.size() < depth || scopes[depth - 1] != loop) break;
    cds = cds || is_listed_word(ahead[n].program, {"cd", "pushd", "popd", "chdir"});
  }
  if (!cds) return now_;
  // Where the body leaves the line after a round is where the next begins.
  constexpr int kRounds = 3;
  Standing entry = now_;
  for (int round = 0; round < kRounds; ++round) {
    Whereabouts copy = *this;
    copy.ahead_ = false;
    copy.now_ = entry;
    for (const SimpleCommand& c : ahead.first(n)) copy.follow(c, false);
    while (copy.frames_.size() > depth + 1) copy.close_frame();
    copy.end_chain();
    const Standing next = joined(entry, copy.now_);
    if (next == entry) return entry;
    entry = next;
  }
  // A body that goes on moving may lead anywhere from where it began.
  entry.where = entry.at ? std::optional<std::string>("/") : std::nullopt;
  entry.unsure = true;
  return entry;
}

bool Whereabouts::follow(const SimpleCommand& command, bool windows,
                         std::span<const SimpleCommand> ahead) {
  enter(command, ahead);
  const Standing before = now_;
  if (!change_folder(command, windows)) return false;
  // "env cd x" runs no builtin and leaves the line where it is, unless the
  // program before it is a function the line does not show ("sudo() {
  // \"$@\"; }" in a sourced file): either folder.
  if (command.own_process) now_ = joined(before, now_);
  if (command.place.placed) {
    Chain& chain = frames_.back().chain;
    chain.after_cd = true;
    chain.before_cd = before;
  }
  return true;
}

bool Whereabouts::change_folder(const SimpleCommand& command, bool windows) {
  if (!is_listed_word(command.program, {"cd", "pushd", "popd", "chdir", "set-location", "sl"}))
    return false;
  std::vector<std::string> to = collect_non_flag_args(command.args);
  // cmd's "cd /d D:\x" changes the drive too: "/d" is a switch, not the folder.
  if (windows) std::erase_if(to, [](const std::string& w) { return utf8::ascii_lower(w) == "/d"; });
  const std::optional<std::string> leaving = now_.where;
  // popd goes back where the pushd it pairs with left.
  if (command.program == "popd" && to.empty() && !now_.pushed.empty()) {
    const Place back = now_.pushed.back();
    now_.pushed.pop_back();
    now_.where = back.where;
    now_.at = back.at;
    now_.unsure = back.unsure;
    now_.left = leaving;
    return true;
  }
  // A pushd to a folder is undone by a popd; past a few, a popd is read as
  // one that may go home.
  constexpr size_t kMostPushed = 16;
  if (command.program == "pushd" && !to.empty() && !to.front().starts_with('+') &&
      now_.pushed.size() < kMostPushed)
    now_.pushed.push_back({now_.where, now_.at, now_.unsure});
  // "cd", "cd -" and popd may go home, or back to where the line was.
  std::string target = to.empty() || command.program == "popd" ? "~" : to.front();
  // A loop's variable over plain words: each of them in turn.
  if (const std::optional<std::string> name = whole_variable(target);
      !windows && name && !names_unsettled_ && loop_words_.contains(*name)) {
    const Standing start = now_;
    std::optional<Standing> out;
    for (const std::string& word : loop_words_.at(*name)) {
      now_ = start;
      go(word, windows);
      out = out ? joined(*out, now_) : now_;
    }
    now_ = *out;
    now_.left = leaving;
    return true;
  }
  if ((now_.left && (target.starts_with("$OLDPWD") || target.starts_with("${OLDPWD}"))) ||
      (names_unsettled_ && (target.starts_with('~') || target.starts_with('$')))) {
    target = from_here(target);
  } else if (!windows && !to.empty() && command.program != "popd") {
    const auto word = std::ranges::find(command.args, to.front());
    if (const std::optional<std::string> emptied =
            emptied_target(arg_pieces(command, word - command.args.begin()), *word)) {
      // "cd ''" stays where it is.
      if (!emptied->empty()) {
        now_.where = *emptied;
        now_.at = true;
      }
      now_.left = leaving;
      return true;
    }
  }
  // Both sides named, so that the line's values are not copied for each cd.
  static const AssignedValues kNone;
  for (const std::string& value : assigned_values(assigned_ ? *assigned_ : kNone, target))
    if (targets_root_or_home({value}, windows, true)) target = value;  // "h=~; cd "$h""
  go(target, windows);
  now_.left = leaving;
  return true;
}

std::optional<std::string> Whereabouts::emptied_target(const WordForms& forms,
                                                       const std::string& text) const {
  for (const WordPieces& form : forms) {
    std::string emptied;
    bool any = false;
    for (const WordPiece& piece : form) {
      // The shell always sets the folder it stands in, and a cd the one
      // it left (before any, the line stands nowhere guarded).
      const bool set = is_listed_word(piece.text, {"$PWD", "${PWD}", "$OLDPWD", "${OLDPWD}"});
      if (may_be_any_text(piece) && !set) {
        any = true;
        emptied += emptied_text(piece.text);
      } else {
        emptied += piece.text;
      }
    }
    // A form the text shows is followed as a cd goes.
    if (!any && emptied == text) continue;
    if (emptied.empty() ? now_.at : targets_root_or_home({emptied}, false, true)) return emptied;
  }
  return std::nullopt;
}

void Whereabouts::go(const std::string& target, bool windows) {
  const bool absolute =
      target.starts_with('/') || target.starts_with('~') || target.starts_with('$') ||
      target.starts_with('%') ||
      (windows && (target.starts_with('\\') || (target.size() >= 2 && target[1] == ':')));
  // With CDPATH set a relative name (not "./x" or "../x") may be found
  // below any folder it lists; one the shell may still turn into another
  // ("$USER") may be relative too.
  const bool plain =
      !target.empty() && !target.starts_with('-') &&
      target.find_first_not_of('.') != std::string::npos &&
      std::ranges::all_of(target, [](char c) { return is_name_char(c) || c == '.' || c == '-'; });
  const bool elsewhere =
      std::ranges::any_of(cdpath_, [](const std::string& e) { return e != "."; });
  const bool searched = !windows && (cdpath_unknown_ || elsewhere) && !target.starts_with('/') &&
                        !target.starts_with('~') && !target.starts_with("./") &&
                        !target.starts_with("../") && target != "." && target != "..";
  // Below one of several folders, a later step up may reach any.
  if ((searched && (cdpath_unknown_ || !plain)) ||
      (now_.unsure && !absolute && target.find("..") != std::string::npos)) {
    now_.where = "/";
    now_.at = true;
    return;
  }
  if (searched) {
    for (size_t k = 0; k < cdpath_.size(); ++k) {
      const std::string& entry = cdpath_[k];
      // A plain name below a folder that is not guarded is none either.
      if (entry == "." || !cdpath_near_[k]) continue;
      const std::string folder = entry + "/" + target;
      const std::optional<std::string> shorter = resolve_dot_dot(folder, true);
      if (targets_root_or_home({shorter && !shorter->empty() ? *shorter : folder}, windows, true) ||
          !shorter) {
        now_.where = "/";
        now_.at = true;
        return;
      }
    }
    // Or below the folder the line stands in, as without CDPATH.
    now_.unsure = true;
    const std::optional<std::string> here = now_.where;
    if (here) {
      now_.where = *here + "/" + target;
      now_.at = targets_root_or_home({*now_.where}, windows, true);
    }
    if (!now_.at) now_.where.reset();
    return;
  }
  // A relative step from a known folder leads to a known one ("cd ~; cd
  // proj; cd .."); from an unknown one, to an unknown one.
  if (!absolute && !now_.where) {
    now_.at = false;
    return;
  }
  if (!absolute && (target == "." || target == "./")) return;
  // A folder named below one that is not the root, a home or a top folder
  // is none either (those lie at most one name below another of them).
  const bool plain_name =
      !windows && !target.starts_with('-') && target.find_first_not_of('.') != std::string::npos &&
      std::ranges::all_of(target, [](char c) { return is_name_char(c) || c == '.' || c == '-'; });
  if (absolute) {
    now_.where = target;
    now_.unsure = false;
  } else {
    now_.where->append("/").append(target);
  }
  if (!(plain_name && !absolute && !now_.at)) {
    now_.at = targets_root_or_home({*now_.where}, windows, true);
    // The folder is kept in its shortest spelling ("~/p/src/.." is "~/p").
    if (target.find("..") != std::string::npos || is_pattern(target)) {
      const std::optional<std::string> shorter = resolve_dot_dot(*now_.where, true);
      if (shorter && !shorter->empty()) now_.where = *shorter;
    }
  }
  // One spelled in more than 256 bytes is kept short, so that each step and
  // each path read from it take bounded time; one that cannot be is read as
  // the root.
  if (now_.where->size() > 256) {
    const std::optional<std::string> shorter =
        now_.at ? std::nullopt : deep_folder(*now_.where, windows);
    if (shorter && shorter->size() <= 256) {
      now_.where = *shorter;
    } else {
      now_.where = "/";
      now_.at = true;
    }
  }
}

namespace {

// What a replacement ("/x/y", "//x/y", "/#x/y", "/%x/y", the body of
// "${PWD/x/y}") makes of the folder `value`: with plain text for both, the
// folder with it made; with a pattern, or text the folder's spelling may
// hide (the home's own path), the root, read widest.
std::string replaced(const std::string& value, std::string_view body) {
  body.remove_prefix(1);
  const bool all = body.starts_with('/');
  const bool anchored = body.starts_with('#') || body.starts_with('%');
  if (all || anchored) body.remove_prefix(1);
  const size_t slash = body.find('/');
  const std::string_view pattern = body.substr(0, slash);
  const std::string_view with =
      slash == std::string_view::npos ? std::string_view() : body.substr(slash + 1);
  constexpr std::string_view kNotPlain = "*?[]\\'\"$`{}";
  if (anchored || pattern.empty() || pattern.find_first_of(kNotPlain) != std::string_view::npos ||
      with.find_first_of(kNotPlain) != std::string_view::npos)
    return "/";
  const size_t first = value.find(pattern);
  if (first == std::string::npos) return value.starts_with('~') ? "/" : value;
  std::string out = value;
  for (size_t at = first; at != std::string::npos;
       at = all ? out.find(pattern, at + with.size()) : std::string::npos)
    out.replace(at, pattern.size(), with);
  return out;
}

// A path that begins with the variable `name` ("$PWD", "${PWD}/x",
// "${PWD:-x}", "${PWD%/}"), given the folder it holds: the path with that
// folder in its place. A suffix cut by a pattern other than a slash may
// reach above it (the root, read widest); "${PWD#…}" and "${PWD:+…}" are
// other text. Nothing when the path does not begin so.
std::optional<std::string> with_value(const std::string& path, std::string_view name,
                                      const std::string& value) {
  if (!path.starts_with('$')) return std::nullopt;
  const std::string_view rest = std::string_view(path).substr(1);
  if (rest.starts_with(name) && (rest.size() == name.size() || !is_name_char(rest[name.size()])))
    return value + path.substr(1 + name.size());
  if (!rest.starts_with('{') || !rest.substr(1).starts_with(name)) return std::nullopt;
  const size_t op = 2 + name.size();
  const size_t close = path.find('}', op);
  if (close == std::string::npos) return std::nullopt;
  const std::string_view body = std::string_view(path).substr(op, close - op);
  const std::string after = path.substr(close + 1);
  if (body.empty() || body == "%/" || body == "%%/") return value + after;
  if (body.starts_with('%')) return "/" + after;
  // A change of case, and a substring from the start to the end, keep it.
  if (body.starts_with('^') || body.starts_with(',') || body == ":0") return value + after;
  if (body.starts_with('/')) return replaced(value, body) + after;
  const std::string_view given = body.substr(body.starts_with(':') ? 1 : 0);
  if (!given.empty() && std::string_view("-?=").contains(given[0])) return value + after;
  // Any other substring ("${PWD:0:1}") may be the root.
  if (body.starts_with(':') && !given.empty() && given[0] != '+') return "/" + after;
  return std::nullopt;
}

}  // namespace

std::string Whereabouts::from_here(const std::string& path) const {
  // $OLDPWD is the folder the last cd left.
  if (now_.left)
    if (std::optional<std::string> moved = with_value(path, "OLDPWD", *now_.left)) return *moved;
  // A variable whose name the line may put together may hold anything.
  if (names_unsettled_) {
    for (std::string_view name : {"HOME", "PWD", "OLDPWD"})
      if (std::optional<std::string> moved = with_value(path, name, "/")) return *moved;
    if (path == "~") return "/";
    if (path.starts_with("~/")) return path.substr(1);
  }
  const bool relative = !path.empty() && path[0] != '/' && path[0] != '~' && path[0] != '$';
  // Below one of several folders, a step up may reach any.
  if (!now_.where) return now_.unsure && relative && path.contains("..") ? "/" + path : path;
  // $PWD is the folder itself.
  if (std::optional<std::string> moved = with_value(path, "PWD", *now_.where)) return *moved;
  return relative ? *now_.where + "/" + path : path;
}

std::optional<SimpleCommand> Whereabouts::relocated(const SimpleCommand& command) const {
  if (!now_.where && !now_.unsure && !names_unsettled_) return std::nullopt;
  SimpleCommand moved = command;
  std::vector<std::string>& args = moved.args;
  auto move = [&](std::string& a) {
    if (!a.starts_with('-')) a = from_here(a);
  };
  if (command.program == "find") {
    // Its start folders: the run of words find_start_folders reads.
    const std::vector<std::string> starts = find_start_folders(args);
    auto run = std::ranges::search(args, starts);
    for (auto it = run.begin(); it != run.end(); ++it) move(*it);
  } else if (is_listed_word(command.program, {"rm", "rmdir", "rsync"})) {
    for (std::string& a : args) move(a);
  } else {
    return std::nullopt;
  }
  if (moved == command) return std::nullopt;
  return moved;
}

}  // namespace remote::danger
