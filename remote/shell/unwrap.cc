/*
 * Finds the command text inside a call to another shell and hands it to that shell's parser, which
 * adds to the same model. unwrap_shell_call chooses a reader by program name, and the reader
 * passes over switches until the command begins. Parsers and readers can thus call each other in
 * turn, with `depth` counting the levels. unwrap_variable_shell joins the same path once a word
 * shows a shell's name, and otherwise tries the cmd.exe reader.
 */
#include "remote/shell/unwrap.h"

#include <algorithm>

#include "base/codecs.h"
#include "base/utf8.h"
#include "remote/shell/parse_cmd.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/program_name.h"

namespace remote::ps {

namespace {

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

// The arguments from `from` on, joined with single spaces.
std::string join_from(const std::vector<std::string>& args, size_t from) {
  std::string out;
  for (size_t k = from; k < args.size(); ++k) {
    if (k > from) out += ' ';
    out += args[k];
  }
  return out;
}

// PowerShell accepts shortened parameter names. min_size counts the dash, so with 3 "-co" and
// "-comm" both match "-command", while "-c" needs its own comparison.
bool is_prefix_of(std::string_view word, std::string_view full, size_t min_size) {
  return word.size() >= min_size && full.starts_with(word);
}

bool unwrap_powershell(const std::vector<std::string>& args, int depth, ParsedCommand& model) {
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string a = utf8::ascii_lower(args[k]);
    // The first word that is no switch begins the command, and all that follows belongs to it. A
    // .ps1 file is a script whose text is not in the arguments, so there is nothing to parse.
    if (a.empty() || a[0] != '-') {
      if (a.ends_with(".ps1")) return false;
      parse_text(join_from(args, k), depth + 1, model);
      return true;
    }
    if (a == "-c" || is_prefix_of(a, "-command", 3)) {
      parse_text(join_from(args, k + 1), depth + 1, model);
      return true;
    }
    if (a == "-e" || a == "-ec" || is_prefix_of(a, "-encodedcommand", 4)) {
      if (k + 1 < args.size()) {
        if (auto bytes = decode_base64(args[k + 1])) {
          if (auto text = decode_utf16le(*bytes)) {
            parse_text(*text, depth + 1, model);
            return true;
          }
        }
      }
      // Reached when the value is absent, is no Base64 or is no UTF-16: a command is given but
      // cannot be read, so the model is marked and the outer call is left to be recorded.
      model.dynamic = true;
      return false;
    }
    if (is_one_of(a, {"-f", "-fi", "-fil", "-file"})) return false;
    // These switches take a value, which must be skipped or it would pass for the start of the
    // command: in "-w hidden iex x" the command begins at iex.
    if (is_one_of(a,
                  {"-w", "-o", "-v", "-ex", "-ep", "-of", "-if", "-wd", "-version", "-windowstyle",
                   "-inputformat", "-outputformat", "-settingsfile", "-executionpolicy",
                   "-workingdirectory", "-configurationname", "-custompipename", "-psconsolefile"}))
      ++k;
  }
  return false;
}

bool unwrap_cmd(const std::vector<std::string>& args, int depth, ParsedCommand& model) {
  const auto sw = std::find_if(args.begin(), args.end(), [](const std::string& a) {
    return is_one_of(utf8::ascii_lower(a), {"/c", "/k", "/r"});
  });
  if (sw == args.end()) return false;
  // With nothing after the switch the text is empty and the answer is still true, so "cmd /k"
  // leaves no command in the model.
  const std::string joined = join_from(args, static_cast<size_t>(sw - args.begin()) + 1);
  std::string_view text = utf8::trim(joined);
  // Only the outermost quotes go: ""del a" & del b" becomes "del a" & del b. The size check stops
  // a lone quote from counting as both ends.
  if (text.size() > 1 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  cmdexe::parse(text, depth + 1, model);
  return true;
}

bool unwrap_wsl(const std::vector<std::string>& args, int depth, ParsedCommand& model) {
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    // The value is skipped with its option, or "Ubuntu" in "-d Ubuntu -- rm x" would be read as
    // the program.
    if (is_one_of(a, {"-d", "-u", "--cd", "--user", "--shell-type", "--distribution"})) {
      ++k;
    } else if (is_one_of(a, {"-e", "--exec", "--"})) {
      danger::parse_sh(join_from(args, k + 1), depth + 1, model);
      return true;
    } else if (a.empty() || a[0] != '-') {
      danger::parse_sh(join_from(args, k), depth + 1, model);
      return true;
    }
  }
  return false;
}

int base64_value(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

}  // namespace

bool unwrap_shell_call(std::string_view program, const std::vector<std::string>& args, int depth,
                       ParsedCommand& model) {
  if (program == "pwsh" || program == "powershell") return unwrap_powershell(args, depth, model);
  if (program == "cmd") return unwrap_cmd(args, depth, model);
  if (program == "wsl") return unwrap_wsl(args, depth, model);
  // `depth` is passed on unchanged here, whereas the readers above add the level themselves.
  if (is_one_of(program, {"sh", "zsh", "ksh", "bash", "dash"}))
    return danger::parse_shell_script(args, depth, model);
  return false;
}

bool unwrap_variable_shell(std::string_view word, const std::vector<std::string>& args, int depth,
                           ParsedCommand& model) {
  const std::string name = danger::program_name(word);
  if (is_one_of(name, {"pwsh", "powershell", "cmd", "wsl", "sh", "zsh", "ksh", "bash", "dash"}))
    return unwrap_shell_call(name, args, depth, model);
  // Without a known name a /c, /k or /r switch must show that this is a shell; if there is none,
  // the answer is false.
  return unwrap_cmd(args, depth, model);
}

std::optional<std::string> decode_base64(std::string_view text) {
  text = utf8::trim(text);
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char ch : text) {
    if (ch == '=') break;
    const int v = base64_value(ch);
    if (v < 0) return std::nullopt;
    // Each character brings six bits, and a byte leaves once eight are held. For "aGk", 'a' is 26
    // and 'G' is 6: twelve bits, of which 0x68 ('h') goes out and four stay.
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
      // Dropping the bits already written keeps `bits` small, so the shift loses nothing however
      // long the text is.
      bits &= (1u << count) - 1;
    }
  }
  // Fewer than eight bits left over are dropped and padding is not required: "aG" gives "h".
  return out;
}

std::optional<std::string> decode_utf16le(std::string_view bytes) {
  return codecs::decode_utf16_exact(bytes, false);
}

}  // namespace remote::ps
