/*
 * Judges a command line by parsing it as its shell would and requiring each command and each
 * redirect target in it to pass. command_only_reads picks the path: a POSIX line first has its
 * Python here-documents tested and replaced by a marker word, then is parsed and checked command
 * by command; a PowerShell or cmd.exe line goes to its own parser and cmdlet list. Both paths
 * share program_reads, the rules by program name. Python text, from -c or a here-document, goes
 * through python_source_only_reads. A line that yields no command, or a program no rule knows,
 * does not count as reading.
 */
#include "remote/danger/read_only.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "remote/shell/command.h"
#include "remote/shell/parse_cmd.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/text_lists.h"

namespace remote {
namespace {

using Words = std::vector<std::string>;
using List = std::initializer_list<std::string_view>;

// Stands in a rewritten command line for a Python here-document whose body
// has already passed the source test.
constexpr std::string_view kHeredocMarker = "\x01orvo-py-heredoc-read";

// Compares whole words and minds case, so the Windows checks lower arguments and redirect targets
// before they ask.
bool in(std::string_view word, List list) {
  return std::ranges::find(list, word) != list.end();
}

bool any_word(const Words& words, auto pred) {
  return std::ranges::any_of(words, pred);
}

bool starts_with_any(std::string_view word, List prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view p) { return word.starts_with(p); });
}

// A lone "-" and "--" count as options too, so non_options drops them.
bool is_option(std::string_view word) {
  return word.starts_with('-');
}

// A single-dash cluster of short options ("-sSLo") holding one of `letters`.
bool short_cluster_has(std::string_view word, std::string_view letters) {
  // A long option such as "--output" fails on its second dash and is left to the prefix tests of
  // the callers.
  return word.size() >= 2 && word[0] == '-' && word[1] != '-' &&
         word.substr(1).find_first_of(letters) != std::string_view::npos;
}

// The views point into `words`, which must outlive them. The value of an option written as a word
// of its own is kept: "git -C other log" gives "other" and "log", so "other" is taken for the
// subcommand and the line is refused.
std::vector<std::string_view> non_options(const Words& words) {
  std::vector<std::string_view> out;
  for (const std::string& w : words)
    if (!is_option(w)) out.push_back(w);
  return out;
}

bool is_scratch_path(std::string_view path) {
  if (in(path, {"/dev/stdout", "/dev/stderr", "/dev/null"})) return true;
  // The prefixes end in a slash so that "/tmpx" does not match. Any ".." is refused because
  // "/tmp/../etc/x" starts like a scratch path but leads out of it.
  return starts_with_any(path, {"/tmp/", "/var/tmp/", "/private/tmp/", "/private/var/folders/"}) &&
         !path.contains("..");
}

// An empty list passes; a caller that needs a target, such as the rm rule, tests for one itself.
bool all_scratch(const std::vector<std::string_view>& paths) {
  return std::ranges::all_of(paths, is_scratch_path);
}

// "python", "python3", "python3.12".
bool is_python(std::string_view program) {
  if (!program.starts_with("python")) return false;
  // "python" leaves an empty rest, which passes, and "python3.12" leaves "3.12"; a letter or a
  // dash in the rest makes it another program.
  return std::ranges::all_of(program.substr(6),
                             [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// "-u", "-BqS": options that change nothing about what the program may do.
bool is_harmless_python_cluster(std::string_view word) {
  return word.size() >= 2 && word[0] == '-' && word[1] != '-' &&
         word.substr(1).find_first_not_of("BEIOSqsu") == std::string_view::npos;
}

// Programs in this list pass whatever their arguments are. "sort" and "uniq" stand in it too, but
// program_reads returns from their own rules before it asks here.
bool is_reading_program(std::string_view name) {
  return in(name,
            {"ls",      "cat",     "head",     "tail",    "wc",       "grep",     "egrep", "fgrep",
             "rg",      "pwd",     "echo",     "printf",  "which",    "stat",     "du",    "df",
             "file",    "tree",    "sort",     "uniq",    "cut",      "diff",     "nl",    "tr",
             "column",  "jq",      "basename", "dirname", "realpath", "readlink", "date",  "whoami",
             "id",      "uname",   "hostname", "env",     "printenv", "true",     "test",  "[",
             "ps",      "pgrep",   "lsof",     "netstat", "ss",       "less",     "more",  "type",
             "command", "cd",      "pushd",    "popd",    "read",     "seq",      "cmp",   "comm",
             "paste",   "rev",     "fold",     "expand",  "md5sum",   "shasum",   "xxd",   "od",
             "hexdump", "strings", "for"});
}

// The awk program must not run commands, read through pipes or getline, or
// print into a file.
bool awk_reads(const Words& words) {
  std::optional<std::string_view> program;
  // Stops at the first plain word, which awk takes as its program; the words after it are its
  // input.
  for (size_t i = 0; i < words.size() && !program; ++i) {
    const std::string& w = words[i];
    // Program files, extensions and program texts given by option, also with
    // their value attached ("-fprog.awk", "--file=prog.awk", "-e'…'").
    if (starts_with_any(w, {"-f", "-i", "-l", "-e", "-E", "-W", "--file", "--load", "--include",
                            "--source", "--exec"}))
      return false;
    // The value is skipped, or in "-v OFS=, '{print $1}'" the word "OFS=," would be taken for the
    // program and the real one would go untested.
    if (w == "-F" || w == "-v") {
      ++i;
    } else if (!is_option(w)) {
      program = w;
    }
  }
  if (!program) return false;
  // Found anywhere in the text, also within a string or a pattern, so a program that only matches
  // /a|b/ is refused as well.
  if (program->contains("system") || program->contains("getline") || program->contains('|'))
    return false;
  // Cuts the program at newlines, '}' and ';' so that a '>' counts only after a print of the same
  // statement. In "$1 > 5 {print $2}" the '>' comes before "print" and is a comparison; in "{print
  // > "f"}" it comes after and names a file. "printf" is found by the same search.
  size_t start = 0;
  while (start <= program->size()) {
    const size_t end = program->find_first_of("\n};", start);
    // With no separator left `end` is npos, and substr cuts the oversized count to what remains.
    const std::string_view statement = program->substr(start, end - start);
    const size_t print = statement.find("print");
    if (print != std::string_view::npos && statement.find('>', print) != std::string_view::npos)
      return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

bool git_reads(const Words& words) {
  // --output writes the log or diff into a file.
  if (any_word(words, [](const std::string& w) { return w.starts_with("--output"); })) return false;
  const auto plain = non_options(words);
  if (plain.empty()) return false;
  const std::string_view sub = plain[0];
  if (!in(sub, {"log", "diff", "show", "blame", "status", "branch", "remote", "reflog", "ls-files",
                "describe", "shortlog", "rev-parse"}))
    return false;
  // branch, remote and reflog only list when nothing follows them: a name
  // after them creates, deletes, renames or expires.
  if (in(sub, {"branch", "remote", "reflog"})) {
    // "git branch -D main" has the plain words "branch" and "main" and stops here; "git branch -a"
    // has one and goes on.
    if (plain.size() > 1) return false;
    // These act on the current branch without naming one, so the count of plain words does not
    // catch them.
    if (sub == "branch" && any_word(words, [](const std::string& w) {
          return starts_with_any(w, {"--set-upstream", "--unset-upstream", "--edit-description"});
        }))
      return false;
  }
  return true;
}

bool curl_reads(const Words& words) {
  // Short options are looked for letter by letter, since curl lets them share a dash: "-sSLo"
  // holds the 'o' of "-o". An attached value is searched too, so "-ubob" is refused for its 'o'.
  return !any_word(words, [](const std::string& w) {
    return in(w, {"-o", "-O", "-X", "-d", "-F", "-T", "--data", "--form", "--output", "--request",
                  "--data-raw", "--upload-file", "--data-binary"}) ||
           short_cluster_has(w, "oOXdFT") ||
           starts_with_any(w, {"--data", "--form", "--output", "--upload", "--remote-name",
                               "--json", "--request"});
  });
}

// `compose_program` tells that the program itself is docker-compose, whose first plain word is
// already the subcommand; with docker that place holds "compose" and the subcommand comes second.
// A bare "docker compose" is refused.
bool docker_reads(const Words& words, bool compose_program) {
  const auto plain = non_options(words);
  if (plain.empty()) return false;
  if (compose_program) return in(plain[0], {"ps", "top", "logs", "port", "config", "images"});
  if (in(plain[0], {"ps", "top", "logs", "info", "port", "images", "inspect", "version"}))
    return true;
  return plain[0] == "compose" && plain.size() > 1 &&
         in(plain[1], {"ps", "ls", "logs", "port", "top", "config", "images"});
}

// The rules by program name; a program in no rule and not among the reading
// programs never reads.
bool program_reads(std::string_view name, const SimpleCommand& command) {
  // The rules for single programs must come before the general list at the end, which would pass
  // "sort -o out.txt" by its name alone.
  const Words& w = command.args;
  if (name == "sed")
    return !any_word(w, [](const std::string& a) {
      return starts_with_any(a, {"-i", "--in-place"});
    });
  if (in(name, {"awk", "gawk", "mawk", "nawk"})) return awk_reads(w);
  if (name == "git") return git_reads(w);
  // The "-fprint" prefix also takes in "-fprint0" and "-fprintf", which write to a file as well.
  if (name == "find")
    return !any_word(w, [](const std::string& a) {
      return in(a, {"-ok", "-exec", "-okdir", "-delete", "-fprint", "-execdir", "-fls"}) ||
             a.starts_with("-fprint");
    });
  if (name == "sort")
    return !any_word(w, [](const std::string& a) {
      return starts_with_any(a, {"-o", "--output"});
    });
  // The second plain word of uniq names its output file, so "uniq in.txt out.txt" is refused.
  if (name == "uniq") return non_options(w).size() < 2;
  if (name == "curl") return curl_reads(w);
  // The test is the other way round here: unzip extracts unless an option asks it to list, test or
  // print, so one of these must be present as a word of its own.
  if (name == "unzip")
    return any_word(w, [](const std::string& a) { return in(a, {"-l", "-t", "-v", "-Z", "-p"}); });
  if (name == "docker" || name == "podman") return docker_reads(w, false);
  if (name == "docker-compose") return docker_reads(w, true);
  return is_reading_program(name);
}

// python with -c PROGRAM, or with the marker of a checked here-document.
bool python_reads(const SimpleCommand& command) {
  const Words& w = command.args;
  // Words that xargs adds come from its input and stand nowhere in the line, so they could not be
  // checked.
  if (w.empty() || command.via_xargs) return false;
  bool marker = false;
  for (size_t i = 0; i < w.size(); ++i) {
    const std::string& word = w[i];
    // Takes "-c" alone or at the end of a cluster: "-Bc" is cut to "-B", which is harmless. A
    // plain "-c" needs its own test, because the cut leaves "-", too short for a cluster.
    if (word == "-c" ||
        (word.ends_with('c') &&
         is_harmless_python_cluster(std::string_view(word).substr(0, word.size() - 1)))) {
      // Python ends its options at -c, so the next word is the program and the rest are its
      // arguments. A "-c" with nothing after it is refused.
      return i + 1 < w.size() && python_source_only_reads(w[i + 1]);
    }
    if (word == kHeredocMarker) {
      // The walk goes on after the marker, so a script name behind it still refuses the command.
      marker = true;
    } else if (word == "-X" || word == "-W") {
      // The value is skipped, or "utf8" in "-X utf8" would be taken for a script file.
      ++i;
    } else if (word != "-" && !is_harmless_python_cluster(word)) {
      // A script file or a module after -m runs code whose text is not in the line.
      return false;
    }
  }
  // Without a marker, a bare "python3" would take its program from an input that was not tested.
  return marker;
}

bool posix_command_reads(const SimpleCommand& command) {
  const std::string& p = command.program;
  const auto plain = non_options(command.args);
  // The test for an empty list is needed because all_scratch passes one, and "rm -rf" alone would
  // count as reading.
  if (p == "rm") return !plain.empty() && all_scratch(plain);
  if (p == "cp") {
    // -t names the target folder before the sources.
    const bool target_first = any_word(command.args, [](const std::string& a) {
      return short_cluster_has(a, "t") || a.starts_with("--target");
    });
    // The last plain word is where cp writes; the ones before it are only read and may lie
    // anywhere.
    return !plain.empty() && is_scratch_path(plain.back()) && !target_first;
  }
  // The value of an option counts as a path here: "mkdir -m 755 /tmp/x" is refused for "755". A
  // bare "tee" passes, as it only copies its input to its output.
  if (in(p, {"tee", "mkdir", "touch", "mktemp"})) return all_scratch(plain);
  if (is_python(p)) return python_reads(command);
  return program_reads(p, command);
}

// --- Python here-documents ---

bool is_space(char c) {
  // The newline is left out because the here-document scan works within single lines.
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

template <class Strings>
std::string join_lines(const Strings& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// Each `python - <<DELIM` here-document whose body passes the source test is
// replaced by the marker word; none when any here-document cannot be read so.
std::optional<std::string> rewrite_python_heredocs(std::string_view command) {
  // The walk either copies a line to `out` or takes in a whole here-document, from its opening
  // line to its closing one. Giving up anywhere drops the rewrites done so far too, and
  // posix_only_reads then parses the command as written.
  const std::vector<std::string_view> lines = collect_split(command, '\n');
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t at = line.find("<<");
    if (at == std::string_view::npos) {
      out.emplace_back(line);
      continue;
    }
    // "<<<" is a here-string and has no body on the next lines. Two here-documents on one line
    // would have their bodies one after the other, and this reads one.
    if (line.substr(at + 2).starts_with('<') || line.find("<<", at + 2) != std::string_view::npos)
      return std::nullopt;
    size_t pos = at + 2;
    // After "<<-" the shell drops leading tabs from the body and the closing line. The body keeps
    // them here, since the source test finds its words wherever they stand.
    const bool strip_tabs = pos < line.size() && line[pos] == '-';
    if (strip_tabs) ++pos;
    while (pos < line.size() && is_space(line[pos])) ++pos;
    // The delimiter ends at a blank or a shell operator, so "<<EOF|head" gives "EOF" and leaves
    // "|head" for the rewritten line.
    const size_t word_start = pos;
    while (pos < line.size() && !is_space(line[pos]) &&
           !std::string_view("&);<>|").contains(line[pos]))
      ++pos;
    const std::string_view raw = line.substr(word_start, pos - word_start);
    // Quoting any part of the delimiter stops the shell from expanding the body; the quotes are
    // not part of the closing line, so they are taken off below.
    const bool quoted = raw.find_first_of("\"'\\") != std::string_view::npos;
    std::string delimiter;
    for (char c : raw)
      if (c != '"' && c != '\'' && c != '\\') delimiter += c;
    if (delimiter.empty()) return std::nullopt;

    const std::string_view before = line.substr(0, at);
    // Only the command that receives the here-document matters: in "cd src && python3 - <<EOF" the
    // text after the last '&' is " python3 - ".
    const size_t cut = before.find_last_of(";|&()");
    const ParsedCommand head =
        danger::parse_sh_new(cut == std::string_view::npos ? before : before.substr(cut + 1));
    if (head.commands.empty() || !is_python(head.commands.back().program)) return std::nullopt;

    size_t end = i + 1;
    for (; end < lines.size(); ++end) {
      std::string_view closing = lines[end];
      if (strip_tabs)
        while (closing.starts_with('\t')) closing.remove_prefix(1);
      // The whole line must equal the delimiter; "EOF " with a blank after it does not close the
      // document.
      if (closing == delimiter) break;
    }
    // The closing line never came, so where the body ends is unknown.
    if (end == lines.size()) return std::nullopt;
    const std::string body =
        join_lines(std::vector<std::string_view>(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                                 lines.begin() + static_cast<std::ptrdiff_t>(end)));
    // The shell would replace these before Python sees the body, and the text tested would not be
    // the text that runs.
    if (!quoted && body.find_first_of("$`") != std::string::npos) return std::nullopt;
    if (!python_source_only_reads(body)) return std::nullopt;
    // "python3 - <<EOF | head" becomes python3 with "-" and the marker as its words, still piped
    // to head. What follows the delimiter must be kept so that it is checked as well; the quotes
    // hold the marker together as one word.
    out.push_back(std::string(before) + " '" + std::string(kHeredocMarker) + "' " +
                  std::string(line.substr(pos)));
    // Moves to the closing line; the loop's own step then goes past it.
    i = end;
  }
  return join_lines(out);
}

bool posix_only_reads(std::string_view command) {
  std::string text(command);
  if (command.contains("<<")) {
    if (auto rewritten = rewrite_python_heredocs(command)) text = std::move(*rewritten);
  }
  const ParsedCommand model = danger::parse_sh_new(text);
  // all_of passes an empty list, so a line without commands has to be refused first.
  if (model.commands.empty()) return false;
  if (!std::ranges::all_of(model.redirect_targets, is_scratch_path)) return false;
  return std::ranges::all_of(model.commands, posix_command_reads);
}

// --- PowerShell and cmd.exe ---

bool windows_lists_accept(const SimpleCommand& command) {
  // The tests before the list return on their own, so its entries for get-content, select-object
  // and sort-object are not reached. Parameter names are lowered because PowerShell ignores their
  // case.
  const std::string& p = command.program;
  const auto has_word = [&](std::string_view word) {
    return any_word(command.args,
                    [&](const std::string& a) { return utf8::ascii_lower(a) == word; });
  };
  if (p == "select-object" || p == "sort-object") return !has_word("-outfile");
  // With -Wait, Get-Content keeps following the file instead of ending.
  if (p == "get-content") return !has_word("-wait");
  return in(p, {"get-childitem",  "get-content",   "select-string",
                "test-path",      "get-item",      "get-itemproperty",
                "resolve-path",   "get-location",  "measure-object",
                "sort-object",    "select-object", "where-object",
                "foreach-object", "format-table",  "format-list",
                "out-string",     "write-output",  "write-host",
                "get-process",    "get-service",   "get-command",
                "get-date",       "get-filehash",  "get-nettcpconnection",
                "set-location",   "get-help",      "get-member",
                "split-path",     "join-path",     "convertfrom-json",
                "convertto-json", "group-object",  "compare-object",
                "get-variable",   "ver",           "tree",
                "more",           "where",         "whoami",
                "findstr",        "hostname"});
}

bool windows_command_reads(const SimpleCommand& command) {
  // These words can mean a cmdlet or a program of the same name, so both must read: "sort CPU"
  // passes the cmdlet list and the sort rule. "where" has no rule in program_reads and rests on
  // the list alone.
  if (command.alias_of && in(*command.alias_of, {"sc", "where", "curl", "wget", "sort"})) {
    if (!windows_lists_accept(command)) return false;
    return *command.alias_of == "where" || program_reads(*command.alias_of, command);
  }
  const std::string& p = command.program;
  // In PowerShell a leading bracket opens a type expression such as [IO.File]::ReadAllText('a'),
  // which can call any method.
  if (p.starts_with('[')) return false;
  if (p.contains('-') && !command.alias_of && !command.written.empty())
    return windows_lists_accept(command);
  return windows_lists_accept(command) || program_reads(p, command);
}

bool windows_only_reads(std::string_view command, Shell shell) {
  const ParsedCommand model =
      shell == Shell::PowerShell ? ps::parse(command) : cmdexe::parse_new(command);
  // A line its parser marks as dynamic is refused before its commands are looked at, and so is one
  // without commands, which all_of would pass.
  if (model.dynamic || model.commands.empty()) return false;
  for (const std::string& target : model.redirect_targets) {
    // Quotes are peeled off both ends, so "NUL" in quotes is lowered to nul and accepted. Scratch
    // folders do not count here, only null devices.
    std::string_view t = target;
    while (!t.empty() && (t.front() == '"' || t.front() == '\'')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == '"' || t.back() == '\'')) t.remove_suffix(1);
    if (!in(utf8::ascii_lower(t), {"nul", "/dev/null", "$null"})) return false;
  }
  return std::ranges::all_of(model.commands, windows_command_reads);
}

// --- The Python source test ---

bool is_identifier_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_identifier_char(char c) {
  return is_identifier_start(c) || (c >= '0' && c <= '9');
}

// The text inside a pair of equal quotes, or none.
std::optional<std::string_view> quoted_text(std::string_view arg) {
  // The length test keeps a single quote mark from serving as both ends. Quotes within the text
  // are not looked at.
  if (arg.size() < 2 || (arg.front() != '"' && arg.front() != '\'') || arg.back() != arg.front())
    return std::nullopt;
  return arg.substr(1, arg.size() - 2);
}

bool only_letters(std::string_view text, std::string_view letters) {
  return text.find_first_not_of(letters) == std::string_view::npos;
}

// The arguments of the call whose list starts at `from`, split at top-level
// commas; none when the list never closes.
std::optional<std::vector<std::string_view>> call_arguments(std::string_view text, size_t from) {
  // `from` is the place just after the call's opening parenthesis. For open(os.path.join('a',
  // 'b'), 'r') the comma inside join is at depth 1, so the result is two views, untrimmed; an
  // empty call gives one empty argument.
  std::vector<std::string_view> args;
  int depth = 0;
  char quote = 0;
  size_t start = from;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      // Skips the escaped character, so that \' does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ')') {
      // At depth 0 this closes the call itself. In "open('x', (1, 2)" the only ')' closes the
      // inner pair, so the end is reached and there is no result.
      args.push_back(text.substr(start, i - start));
      return args;
    } else if (c == ',' && depth == 0) {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return std::nullopt;
}

// open(file), open(file, "rb"), open(file, mode="r", encoding="utf-8").
bool open_call_reads(const std::vector<std::string_view>& args) {
  bool have_file = false;
  for (std::string_view raw : args) {
    const std::string_view arg = utf8::trim(raw);
    if (arg.empty()) continue;
    // `n` is the length of a leading name and `eq` the place of the first character after it that
    // is not a space: for "mode = 'rt'" they are 4 and 5. A "==" there is a comparison, not a
    // keyword argument.
    size_t n = 0;
    if (is_identifier_start(arg[0]))
      while (n < arg.size() && is_identifier_char(arg[n])) ++n;
    size_t eq = n;
    while (eq < arg.size() && arg[eq] == ' ') ++eq;
    if (n > 0 && eq < arg.size() && arg[eq] == '=' && !arg.substr(eq).starts_with("==")) {
      const std::string_view name = arg.substr(0, n);
      if (in(name, {"errors", "newline", "encoding"})) continue;
      const auto mode = quoted_text(utf8::trim(arg.substr(eq + 1)));
      if (name == "mode" && mode && only_letters(*mode, "brt")) continue;
      // Any other keyword ends here, "buffering=1" included, and so does a mode that is not a
      // plain quoted text.
      return false;
    }
    if (const auto text = quoted_text(arg)) {
      if (text->empty()) return false;
      // A text made only of mode letters is taken for the mode wherever it stands: 'rb' reads,
      // while 'r+' and 'w' do not.
      if (only_letters(*text, "abrtwx+")) {
        if (!only_letters(*text, "brt")) return false;
        continue;
      }
    }
    // A second argument that is neither a keyword nor a quoted mode, such as the variable in
    // open('x', m), could hold any mode.
    if (have_file) return false;
    have_file = true;
  }
  return true;
}

}  // namespace

bool python_source_only_reads(std::string_view source) {
  std::vector<std::string_view> kept;
  for (std::string_view line : collect_split(source, '\n')) {
    const size_t first = line.find_first_not_of(" \t\r\v\f");
    // Only lines that start with '#' are dropped; a comment behind code stays and is searched like
    // the code. Joining the rest again lets an open call run over several lines.
    if (first == std::string_view::npos || line[first] != '#') kept.push_back(line);
  }
  const std::string text = join_lines(kept);
  // Entries are looked for in lowered text, so a new one must be in lower case or it would never
  // match. They match inside longer words and strings too: "evaluate" is refused for "eval".
  static constexpr std::string_view kWriterWords[] = {
      "write",           "dump(",          "to_csv",     "to_excel", "to_json",     "to_parquet",
      "to_pickle",       "to_sql",         "to_feather", "to_hdf",   "to_markdown", "to_html",
      "to_latex",        "to_xml",         "save",       "tofile",   "os.remove",   "unlink",
      "rename",          "os.replace",     "rmdir",      "rmtree",   "mkdir",       "makedirs",
      "removedirs",      "touch(",         "chmod",      "chown",    "symlink",     "os.link",
      "hardlink",        "truncate",       "utime",      "copyfile", "extract",     "inplace",
      "file=",           "from os import", "import *",   "shutil",   "subprocess",  "system",
      "popen",           "spawn",          "fork",       "os.kill",  "exec",        "eval",
      "__import__",      "importlib",      "runpy",      "ctypes",   "getattr",     "setattr",
      "__builtins__",    "__dict__",       "requests",   "urllib",   "http",        "socket",
      "ftplib",          "smtplib",        "paramiko",   "sqlite",   "psycopg",     "mysql",
      "sqlalchemy",      "oracle",         "pymongo",    "redis",    "commit",      "tempfile",
      "multiprocessing", "os.open",        "pickle",     "shelve",   "dbm",         "webbrowser"};
  const std::string lower = utf8::ascii_lower(text);
  for (std::string_view word : kWriterWords)
    if (lower.contains(word)) return false;
  // The 5 is the length of "open(". The next search starts one character on, inside the arguments,
  // so an open call nested in another is checked too. The text as written is used, because letter
  // case matters in a mode.
  for (size_t at = text.find("open("); at != std::string::npos; at = text.find("open(", at + 1)) {
    const auto args = call_arguments(text, at + 5);
    if (!args || !open_call_reads(*args)) return false;
  }
  return true;
}

bool command_only_reads(std::string_view command, Shell shell) {
  // The here-document marker must come from the rewrite alone: a command that
  // spells it could run a script file of that name.
  if (command.contains('\x01')) return false;
  // PowerShell and cmd.exe share the other path, which picks the parser by `shell`.
  if (shell == Shell::Sh) return posix_only_reads(command);
  return windows_only_reads(command, shell);
}

}  // namespace remote
