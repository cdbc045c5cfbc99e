#include "remote/texts/secret_names.h"

#include <algorithm>
#include <initializer_list>

#include "base/utf8.h"
#include "remote/shell/text_lists.h"
#include "remote/texts/display.h"

namespace remote {
namespace {

using Words = std::initializer_list<std::string_view>;

bool equals_any(std::string_view text, Words words) {
  return std::ranges::find(words, text) != words.end();
}

bool ends_with_any(std::string_view text, Words suffixes) {
  return std::ranges::any_of(suffixes, [&](std::string_view s) { return text.ends_with(s); });
}

bool starts_with_any(std::string_view text, Words prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view p) { return text.starts_with(p); });
}

bool contains_any(std::string_view text, Words parts) {
  return std::ranges::any_of(parts, [&](std::string_view p) { return text.contains(p); });
}

// The text after the last '/' or '\'.
std::string_view base_name(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool is_git_part(std::string_view part) {
  return part.size() == 4 && part[0] == '.' && (part[1] | 0x20) == 'g' && (part[2] | 0x20) == 'i' &&
         (part[3] | 0x20) == 't';
}

// Form B: empty and "." parts dropped, ".." removing the part before it.
std::string normalised_form(std::string_view slashed) {
  std::vector<std::string_view> kept;
  for (std::string_view part : collect_split(slashed, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (std::string_view part : kept) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::string file_message(std::string_view word) {
  return "자격 증명이 들 수 있는 파일(" + clean_display_text(word) + ")을 다룹니다";
}

std::string variable_message(std::string_view name) {
  return "비밀값 환경 변수(" + clean_display_text(name) + ")를 읽습니다";
}

bool is_identifier_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_word_edge(char c) {
  return std::string_view("\t\n &;<>|").contains(c);
}

// The occurrence at [at, at + size) has a word edge (or the text's end) on both sides.
bool edges_around(std::string_view text, size_t at, size_t size) {
  const bool before = at == 0 || is_word_edge(text[at - 1]);
  const bool after = at + size >= text.size() || is_word_edge(text[at + size]);
  return before && after;
}

// Every occurrence of word in command stands alone: between word edges, or
// inside a pair of the same quotes that stands between word edges.
bool every_occurrence_alone(std::string_view command, std::string_view word) {
  for (size_t at = command.find(word); at != std::string_view::npos;
       at = command.find(word, at + 1)) {
    if (edges_around(command, at, word.size())) continue;
    const size_t end = at + word.size();
    const bool quoted = at > 0 && end < command.size() && command[at - 1] == command[end] &&
                        (command[end] == '"' || command[end] == '\'');
    if (quoted && edges_around(command, at - 1, word.size() + 2)) continue;
    return false;
  }
  return true;
}

std::optional<std::string> secret_file_word(std::string_view command, bool git_folder) {
  const bool has_expansion = contains_any(command, {"$", "\\", "`", "{", "}"});
  for (const std::string& word : split_command_words(command)) {
    if (!matches_secret_pattern(word, {.git_folder = git_folder, .loose = true})) continue;
    if (has_expansion) return file_message(word);
    const bool only_loose_source_name =
        !has_git_component(word) && !contains_any(word, {"*", "?", "["}) &&
        is_source_code_file(word) &&
        !matches_secret_pattern(word, {.git_folder = git_folder, .loose = false});
    if (only_loose_source_name && every_occurrence_alone(command, word)) continue;
    return file_message(word);
  }
  return std::nullopt;
}

std::optional<std::string> printenv_variable(const std::vector<std::string>& words) {
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "printenv" && is_secret_env_name(words[i + 1]))
      return variable_message(words[i + 1]);
  return std::nullopt;
}

// $NAME, ${NAME}, ${#NAME}, $!NAME and the PowerShell $env:NAME, ${env:NAME}.
std::optional<std::string> dollar_variable(std::string_view command) {
  for (size_t at = command.find('$'); at != std::string_view::npos;
       at = command.find('$', at + 1)) {
    size_t i = at + 1;
    while (i < command.size() && std::string_view("!#{").contains(command[i])) ++i;
    std::string_view name = take_identifier_chars(command.substr(i));
    const size_t after = i + name.size();
    if (utf8::ascii_lower(name) == "env" && after < command.size() && command[after] == ':')
      name = take_identifier_chars(command.substr(after + 1));
    if (name.empty() || utf8::ascii_lower(name) == "orvo_out") continue;
    if (is_secret_env_name(name)) return variable_message(name);
  }
  return std::nullopt;
}

}  // namespace

bool is_secret_file(std::string_view path) {
  return matches_secret_pattern(path, {.git_folder = true, .loose = true});
}

bool is_secret_path(std::string_view path) {
  // The cheap tests first: a search asks this of every file it reads.
  return !is_source_code_file(path) && !has_git_component(path) && is_secret_file(path);
}

bool matches_secret_pattern(std::string_view path, SecretOptions options) {
  std::string written(path);
  std::ranges::replace(written, '\\', '/');
  return secret_pattern_test(written, options) ||
         secret_pattern_test(normalised_form(written), options);
}

bool secret_pattern_test(std::string_view form, SecretOptions options) {
  const std::vector<std::string_view> parts = collect_split(form, '/');
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    const std::string lower = utf8::ascii_lower(part);
    if (options.git_folder && lower == ".git") return true;
    if (equals_any(lower, {".ssh", ".aws", ".kube", ".gnupg", ".docker", "secrets", ".secrets"}))
      return true;
  }
  const std::string last = utf8::ascii_lower(parts.back());
  const auto git = std::ranges::find_if(parts, is_git_part);
  if (git != parts.end() && git + 1 != parts.end() &&
      equals_any(last, {"config", "credentials", "config.worktree"}))
    return true;
  if (is_secret_file_name(last, options.loose)) return true;
  return last == "settings.xml" || ends_with_any(last, {".tfvars", ".tfstate"});
}

bool is_secret_file_name(std::string_view name, bool loose) {
  const std::string n = utf8::ascii_lower(base_name(name));
  if (equals_any(n, {".env", ".npmrc", ".netrc", ".pypirc", ".pgpass", ".htpasswd", ".dockercfg",
                     ".git-credentials"}))
    return true;
  if (n.starts_with(".env.")) return true;
  if (ends_with_any(n, {".pem", ".key", ".p12", ".pfx", ".jks", ".keystore", ".kdbx", ".ppk",
                        ".asc", ".gpg"}))
    return true;
  if (starts_with_any(n, {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519"})) return true;
  if (!loose) return false;
  return n.starts_with("credentials") || n.contains("secret") || has_credential_word(n);
}

bool has_credential_word(std::string_view lowered_name) {
  const size_t dot = lowered_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view stem = lowered_name.substr(0, dot);
  const std::string_view ext = lowered_name.substr(dot + 1);
  if (!equals_any(ext, {"txt", "csv", "tsv", "yml", "ini", "cfg", "json", "yaml", "conf", "toml",
                        "properties"}))
    return false;
  if (contains_any(stem, {"password", "passwd", "credential", "비밀번호", "계정"})) return true;
  return ext == "txt" && stem.contains("account");
}

bool is_source_code_file(std::string_view path) {
  const std::string_view name = base_name(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return equals_any(
      utf8::ascii_lower(name.substr(dot + 1)),
      {"java", "kt",     "kts",   "scala", "groovy", "js",   "jsx", "mjs", "cjs",  "ts",  "tsx",
       "vue",  "svelte", "py",    "rb",    "go",     "rs",   "c",   "h",   "cc",   "cpp", "hpp",
       "cs",   "php",    "swift", "jsp",   "jspx",   "html", "htm", "css", "scss", "sql", "md"});
}

bool has_git_component(std::string_view path) {
  // Parts end at '/' or '\\'.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (is_git_part(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

bool is_secret_env_name(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (contains_any(upper,
                   {"TOKEN", "SECRET", "PASSWORD", "PASSWD", "PASSPHRASE", "API_KEY", "APIKEY",
                    "PRIVATE_KEY", "ACCESS_KEY", "CREDENTIAL", "SESSION", "COOKIE", "AUTH"}))
    return true;
  if (upper.size() < 4) return false;
  return starts_with_any(upper, {"AWS_", "AZURE_", "GCP_", "GOOGLE_APPLICATION", "ORVO_"}) ||
         upper.ends_with("_KEY");
}

std::optional<std::string> command_secret_reason(std::string_view command, bool git_folder) {
  if (auto reason = secret_file_word(command, git_folder)) return reason;
  if (auto reason = printenv_variable(split_command_words(command))) return reason;
  if (auto reason = dollar_variable(command)) return reason;
  if (auto name = find_secret_percent_var(command)) return variable_message(*name);
  return std::nullopt;
}

std::optional<std::string> secret_reason(std::string_view command) {
  return command_secret_reason(command, false);
}

bool touches_secret(std::string_view command) {
  return command_secret_reason(command, true).has_value();
}

std::optional<std::string> secret_file_reason(std::string_view name) {
  const std::string_view trimmed = utf8::trim(name);
  if (matches_secret_pattern(trimmed, {.git_folder = false, .loose = true}) &&
      !is_source_code_file(trimmed))
    return file_message(trimmed);
  return std::nullopt;
}

bool is_secret_name(std::string_view name) {
  return is_secret_file_name(name, true);
}

std::string_view take_identifier_chars(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && is_identifier_char(text[n])) ++n;
  return text.substr(0, n);
}

std::vector<std::string> split_command_words(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < command.size();) {
    const size_t at = i;
    const char32_t c = utf8::next(command, i);
    const bool separator =
        utf8::is_white_space(c) ||
        (c < 0x80 && std::string_view("\"&'(),;<=>`|").contains(static_cast<char>(c)));
    if (!separator) {
      word.append(command.substr(at, i - at));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::optional<std::string> find_secret_percent_var(std::string_view command) {
  size_t index = 0;
  size_t start = 0;
  while (true) {
    const size_t cut = command.find('%', start);
    const std::string_view piece =
        command.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (index % 2 == 1 && !piece.empty() && take_identifier_chars(piece).size() == piece.size() &&
        is_secret_env_name(piece))
      return std::string(piece);
    if (cut == std::string_view::npos) return std::nullopt;
    start = cut + 1;
    ++index;
  }
}

}  // namespace remote
