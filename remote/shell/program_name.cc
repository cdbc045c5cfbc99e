/*
 * Reduces a command word to its bare name, lower-casing before the suffix test so that ".EXE" is
 * cut as well.
 */
#include "remote/shell/program_name.h"

#include "base/utf8.h"

namespace remote::danger {

std::string program_name(std::string_view word) {
  const size_t slash = word.find_last_of("/\\");
  if (slash != std::string_view::npos) word.remove_prefix(slash + 1);
  std::string name = utf8::ascii_lower(word);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

}  // namespace remote::danger
