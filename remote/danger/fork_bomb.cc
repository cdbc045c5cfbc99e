#include "remote/danger/fork_bomb.h"

#include <string>

#include "base/utf8.h"
#include "remote/danger/hard_block.h"

namespace remote::danger {
namespace {

bool is_function_name_char(char c) {
  return !utf8::is_white_space(static_cast<unsigned char>(c)) &&
         std::string_view("(){}|&;<>'\"`$").find(c) == std::string_view::npos;
}

// A fork bomb under any name: a function whose body starts itself at least
// twice, in a pipe or in the background ("bomb(){ bomb|bomb& };bomb",
// "function f { f & f; }"). `compact` is the line without white space, so
// "function f {" reads "functionf{".
bool has_self_spawning_function(std::string_view compact) {
  for (size_t brace = compact.find('{'); brace != std::string_view::npos;
       brace = compact.find('{', brace + 1)) {
    const bool parens = brace >= 2 && compact.substr(brace - 2, 2) == "()";
    const size_t end = parens ? brace - 2 : brace;
    size_t start = end;
    while (start > 0 && is_function_name_char(compact[start - 1])) --start;
    std::string_view name = compact.substr(start, end - start);
    if (name.starts_with("function"))
      name.remove_prefix(8);
    else if (!parens)
      continue;  // a brace group, not a function
    if (name.empty()) continue;
    int level = 0;
    size_t close = brace;
    for (; close < compact.size(); ++close) {
      if (compact[close] == '{') ++level;
      if (compact[close] == '}' && --level == 0) break;
    }
    const std::string_view body = compact.substr(brace + 1, close - brace - 1);
    if (body.find_first_of("|&") == std::string_view::npos) continue;
    int calls = 0;
    for (size_t at = body.find(name); at != std::string_view::npos; at = body.find(name, at + 1)) {
      const bool alone_before = at == 0 || !is_function_name_char(body[at - 1]);
      const size_t after = at + name.size();
      const bool alone_after = after >= body.size() || !is_function_name_char(body[after]);
      if (alone_before && alone_after) ++calls;
    }
    if (calls >= 2) return true;
  }
  return false;
}

}  // namespace

bool is_fork_bomb(std::string_view command) {
  const std::string compact = remove_whitespace(command);
  return compact.find(":(){:|:&};:") != std::string::npos ||
         compact.find("(){:|:&};") != std::string::npos || has_self_spawning_function(compact);
}

}  // namespace remote::danger
