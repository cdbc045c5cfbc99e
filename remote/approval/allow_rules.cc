/*
 * Turns a command line into words and decides whether an allow rule covers it. check_command_shape
 * splits the text and refuses what a shell would chain or expand; allow_words then also refuses
 * system changes, script runs and risky commands. allow_rules_match and exact_rule build on
 * allow_words and drop commands with arguments that look like paths outside the folder. rule_words
 * checks only shape and paths, so a rule can exist that matches nothing, such as "ver" on cmd. No
 * state is kept between calls.
 */
#include "remote/approval/allow_rules.h"

#include "base/utf8.h"
#include "remote/approval/ps_allow_rule.h"
#include "remote/danger/risky_sh.h"
#include "remote/danger/system_change.h"
#include "remote/shell/parse_cmd.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/split_words.h"
#include "remote/shell/word_match.h"
#include "remote/shell/word_tests.h"

namespace remote {
namespace {

// Counted in bytes after trimming: 4000 passes, 4001 is refused.
constexpr size_t kMaxRuleCommandBytes = 4000;

// White space outside ASCII that the Windows shells refuse and sh splits at.
bool unicode_space(char32_t c) {
  return c > 0x7F && utf8::is_white_space(c);
}

// These are refused only outside quotes. The backslash is listed for sh, where it escapes, but not
// for the Windows shells, where it separates the parts of a path.
std::string_view forbidden_chars(Shell shell) {
  switch (shell) {
    case Shell::Sh:
      return ";&|$()<>{}`\\";
    case Shell::PowerShell:
      return ";&|$()<>{}@`";
    case Shell::Cmd:
      return "&|<>^%()";
  }
  return "";
}

std::string mark(std::string_view message, char32_t c) {
  return std::string(message) + " `" + utf8::encode(c) + "`";
}

bool ends_with_any(std::string_view word, std::initializer_list<std::string_view> ends) {
  for (std::string_view end : ends)
    if (word.ends_with(end)) return true;
  return false;
}

bool runs_script_parsed(std::string_view text, Shell shell) {
  const ParsedCommand parsed = shell == Shell::Cmd ? cmdexe::parse_new(text) : ps::parse(text);
  for (const SimpleCommand& command : parsed.commands) {
    const std::string written = utf8::ascii_lower(command.written);
    // A slash or backslash anywhere in the written name counts, so an absolute path is a script
    // run here, while runs_script_sh lets "/usr/bin/git" pass.
    if (ends_with_any(written, {".ps1", ".psm1", ".bat", ".cmd", ".vbs", ".js", ".sh", ".py"}) ||
        written.starts_with('.') || written.find_first_of("/\\") != std::string::npos)
      return true;
    if (command.program == "call") return true;
    if (command.program == "pwsh" || command.program == "powershell") {
      for (const std::string& arg : command.args) {
        if (arg.empty()) continue;
        // The option alone is enough: "powershell -f x" counts although x has no script ending.
        const std::string lower = utf8::ascii_lower(arg);
        if (lower == "-f" || lower == "-file" || lower.ends_with(".ps1")) return true;
      }
    }
  }
  return false;
}

}  // namespace

// Tokens are compared exactly, so rules for "Git" and "git" are different rules even where
// rule_matches would treat them alike.
bool same_rule(const AllowRule& a, const AllowRule& b) {
  return a.tokens == b.tokens && a.prefix == b.prefix;
}

// Makes one pass over the characters with a quote state. Quotes join rather than split, so a"b c"d
// becomes the single word "ab cd". The cheap length test comes before the text is decoded.
std::expected<std::vector<std::string>, std::string> check_command_shape(std::string_view text,
                                                                         Shell shell) {
  text = utf8::trim(text);
  if (text.empty()) return std::unexpected("빈 명령");
  // The explicit length 3 is needed because the literal begins with a NUL and would otherwise be
  // an empty set.
  if (text.size() > kMaxRuleCommandBytes ||
      text.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
    return std::unexpected("여러 줄이거나 너무 긴 명령");
  const std::vector<char32_t> chars = utf8::decode_all(text);
  for (char32_t c : chars)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return std::unexpected("제어 문자");
  if (shell != Shell::Sh) {
    // PowerShell reads curly quotes as real quotes, which this splitter does not, so they are
    // refused. In sh they are ordinary characters and stay in the word.
    for (char32_t c : chars)
      if (unicode_space(c) || (c >= 0x2018 && c <= 0x201F))
        return std::unexpected("유니코드 따옴표·공백");
  }
  enum class Quote { None, Double, Single } quote = Quote::None;
  const std::string_view forbidden = forbidden_chars(shell);
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty() so that a pair of quotes with nothing inside still gives a word:
  // echo "" yields "echo" and an empty word.
  bool in_word = false;
  for (char32_t c : chars) {
    if (quote == Quote::Single) {
      if (c == '\'') {
        quote = Quote::None;
      } else {
        utf8::append(word, c);
      }
      continue;
    }
    if (quote == Quote::Double) {
      if (c == '"') {
        quote = Quote::None;
      } else if (c == '$' || c == '`' || (shell == Shell::Cmd && c == '%')) {
        // Double quotes do not stop these from expanding, so the words found here would differ
        // from those the program receives.
        return std::unexpected(mark("따옴표 안에서도 바뀌는 기호", c));
      } else {
        utf8::append(word, c);
      }
      continue;
    }
    if (c == ' ' || (shell == Shell::Sh && unicode_space(c))) {
      if (in_word) words.push_back(std::move(word));
      // The word may just have been moved from; clear() brings it back to a known empty state.
      word.clear();
      in_word = false;
    } else if (c == '"') {
      quote = Quote::Double;
      in_word = true;
    } else if (c == '\'' && shell != Shell::Cmd) {
      // On cmd a single quote is no quote, so it falls through to the last branch and stays in the
      // word.
      quote = Quote::Single;
      in_word = true;
    } else if (c < 0x80 && forbidden.find(static_cast<char>(c)) != std::string_view::npos) {
      // The test for c < 0x80 keeps the cast from folding other characters onto ASCII: U+013B
      // would otherwise turn into ";".
      return std::unexpected(mark("명령을 잇거나 바꾸는 기호", c));
    } else {
      utf8::append(word, c);
      in_word = true;
    }
  }
  if (quote != Quote::None) return std::unexpected("닫히지 않은 따옴표");
  if (in_word) words.push_back(std::move(word));
  // A first word exists because the trimmed text is not empty and an unclosed quote has already
  // returned. Only this word is tested: "FOO=1 make" is refused, "make FOO=1" is not.
  if (find_equals(words.front())) return std::unexpected("앞에 환경 변수를 붙인 명령");
  return words;
}

std::expected<AllowRule, std::string> rule_words(std::string_view text, Shell shell) {
  auto words = check_command_shape(text, shell);
  if (!words) return std::unexpected(std::move(words.error()));
  // The program word is tested too, unlike in allow_rules_match, so "/usr/bin/git status" cannot
  // become a prefix rule.
  for (const std::string& w : *words)
    if (looks_outside_path(w))
      return std::unexpected("폴더 밖 경로처럼 보이는 낱말은 규칙에 쓸 수 없습니다");
  return AllowRule{std::move(*words), true};
}

std::string fold_exe_name(std::string_view word) {
  std::string name = utf8::ascii_lower(word);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

// Combines two readings of the line: the raw first word shows whether the program is given by a
// relative path, and the splitter's entries give program names and arguments.
bool runs_script_sh(std::string_view text) {
  const std::vector<SplitCommand> entries = split_simple_commands(text);
  std::string_view first_word = utf8::trim(text);
  for (size_t i = 0; i < first_word.size();) {
    // next() moves i past the character, so start remembers where the blank begins and the cut
    // leaves it out.
    const size_t start = i;
    if (utf8::is_white_space(utf8::next(first_word, i))) {
      first_word = first_word.substr(0, start);
      break;
    }
  }
  // "bin/tool" is relative and counts as a script; "/usr/bin/git" does not.
  const bool relative_program =
      first_word.find_first_of("/\\") != std::string_view::npos && !first_word.starts_with('/');
  for (const SplitCommand& entry : entries) {
    // Points at the first argument that is no option. In "sh -c ls" that is "ls", so the line
    // counts as a script run.
    const std::string* script = nullptr;
    for (const std::string& arg : entry.args) {
      if (arg.empty() || !arg.starts_with('-')) {
        script = &arg;
        break;
      }
    }
    const std::string& name = entry.program;
    if (ends_with_any(name, {".sh", ".ps1", ".bat", ".cmd"})) return true;
    if (relative_program) return true;
    if (word_in(name, {"sh", "zsh", "ksh", "csh", "cmd", "bash", "dash", "fish", "tcsh", "pwsh",
                       "powershell"})) {
      if (script != nullptr && !script->empty()) return true;
      continue;
    }
    if (word_in(name, {"py", "bun", "php", "lua", "node", "deno", "ruby", "perl", "java", "python",
                       "groovy", "python3", "rscript"}) ||
        is_python_name(name)) {
      // An interpreter's operand must look like a file or module: "python -m pkg.tool" counts
      // because of the dot, "node app" does not.
      if (script != nullptr && script->find_first_of("./") != std::string::npos) return true;
    }
  }
  return false;
}

bool runs_script(std::string_view text, Shell shell) {
  // The sh reading is applied for every shell; the Windows parsers then add what it does not look
  // for, such as "call" or a -File option.
  if (runs_script_sh(text)) return true;
  if (shell == Shell::Sh) return false;
  return runs_script_parsed(text, shell);
}

std::optional<std::vector<std::string>> allow_words(std::string_view text, Shell shell) {
  if (shell == Shell::Cmd) return std::nullopt;
  // The shape test first: it refuses long or chained lines at once, before
  // the whole-line checks read them.
  auto shaped = check_command_shape(text, shell);
  if (!shaped) return std::nullopt;
  if (system_change_reason(text, shell)) return std::nullopt;
  if (runs_script(text, shell)) return std::nullopt;
  if (danger_reason(text, shell)) return std::nullopt;
  if (shell == Shell::PowerShell) {
    // For PowerShell the words come from its own check, and the shaped words served only as a
    // gate.
    auto words = ps::check_allow_command(text);
    if (!words) return std::nullopt;
    return std::move(*words);
  }
  return std::move(*shaped);
}

bool rule_matches(const AllowRule& rule, const std::vector<std::string>& words, Shell shell) {
  const size_t n = rule.tokens.size();
  const size_t m = words.size();
  // A rule without tokens matches nothing; as a prefix it would otherwise cover every command.
  if (n == 0 || n > m) return false;
  if (m != n && !rule.prefix) return false;
  if (shell == Shell::Sh) {
    if (rule.tokens[0] != words[0]) return false;
  } else if (fold_exe_name(rule.tokens[0]) != fold_exe_name(words[0])) {
    return false;
  }
  // Whole words are compared, and exactly in every shell: only the program name is folded on
  // Windows. {git, status} as a prefix covers "git status -s" but not "git stat".
  for (size_t i = 1; i < n; ++i)
    if (rule.tokens[i] != words[i]) return false;
  return true;
}

bool allow_rules_match(const std::vector<AllowRule>& rules, std::string_view text, Shell shell) {
  const auto words = allow_words(text, shell);
  if (!words) return false;
  for (size_t i = 1; i < words->size(); ++i)
    if (looks_outside_path((*words)[i])) return false;
  for (const AllowRule& rule : rules)
    if (rule_matches(rule, *words, shell)) return true;
  return false;
}

std::vector<AllowRule> probe_rules(Shell shell) {
  std::vector<std::string_view> texts = {"git status",    "java -version",    "mvn -v",
                                         "mvn --version", "gradle --version", "node --version",
                                         "npm --version", "python3 --version"};
  switch (shell) {
    case Shell::Sh:
      texts.insert(texts.end(), {"pwd", "uname"});
      break;
    case Shell::PowerShell:
      texts.insert(texts.end(), {"Get-Location", "pwd"});
      break;
    case Shell::Cmd:
      texts.push_back("ver");
      break;
  }
  std::vector<AllowRule> rules;
  // A text that rule_words refuses is left out silently.
  for (std::string_view text : texts)
    if (auto rule = rule_words(text, shell)) rules.push_back(std::move(*rule));
  return rules;
}

// Applies the same gates as allow_rules_match, so the rule it returns matches the command it was
// made from.
std::optional<AllowRule> exact_rule(std::string_view text, Shell shell) {
  auto words = allow_words(text, shell);
  if (!words) return std::nullopt;
  for (size_t i = 1; i < words->size(); ++i)
    if (looks_outside_path((*words)[i])) return std::nullopt;
  return AllowRule{std::move(*words), false};
}

}  // namespace remote
