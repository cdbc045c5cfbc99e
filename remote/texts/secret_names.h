// Names that hint at a secret: files that may hold credentials, and
// environment variables whose values are secrets. Only names are read, never
// contents; lower-casing here is ASCII only.
//
//   is_secret_file      the write guard, the skill scan and the upload leave the
//                       file alone: key and credential files, secret-sounding
//                       names, .ssh/.aws/... folders, anything inside .git
//   is_secret_path      file reads and snapshots treat the file as secret: the
//                       same test, but never a path inside .git (that is refused
//                       elsewhere) and never a source-code file
//   has_git_component   a path part is ".git" (any case)
//   is_secret_env_name  a variable that is kept out of every command's environment
//
// The lower-level tests take SecretOptions: `git_folder` makes a ".git" part by
// itself secret; `loose` adds the word rules (names starting with
// "credentials", containing "secret", or credential words before a text
// extension). A path is tested in its written form and in its normalised form
// (".", ".." and empty parts resolved); either one matching is enough.
//
// command_secret_reason and its wrappers give a Korean reason when a command
// line names a secret file or reads a secret variable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

struct SecretOptions {
  bool git_folder = true;
  bool loose = true;
};

bool is_secret_file(std::string_view path);
bool is_secret_path(std::string_view path);
bool matches_secret_pattern(std::string_view path, SecretOptions options);
// One form of a path, split at '/'.
bool secret_pattern_test(std::string_view form, SecretOptions options);
// The file name after the last '/' or '\'.
bool is_secret_file_name(std::string_view name, bool loose);
// `lowered_name` is an ASCII-lower-cased file name: a credential word in its
// stem ("password", "계정", ...) before a text-like extension.
bool has_credential_word(std::string_view lowered_name);
bool is_source_code_file(std::string_view path);
bool has_git_component(std::string_view path);
bool is_secret_env_name(std::string_view name);

std::optional<std::string> command_secret_reason(std::string_view command, bool git_folder);
std::optional<std::string> secret_reason(std::string_view command);  // git folder off
bool touches_secret(std::string_view command);                       // git folder on
std::optional<std::string> secret_file_reason(std::string_view name);
bool is_secret_name(std::string_view name);  // is_secret_file_name, loose

// The leading run of A-Z, a-z, 0-9 and '_'.
std::string_view take_identifier_chars(std::string_view text);
// Words split at white space and at " & ' ( ) , ; < = > ` |.
std::vector<std::string> split_command_words(std::string_view command);
// The first secret name between an odd and the next even '%' ("%TOKEN%").
std::optional<std::string> find_secret_percent_var(std::string_view command);

}  // namespace remote
