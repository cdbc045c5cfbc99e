#include "remote/shell/input_copies.h"

#include <algorithm>

namespace remote::danger {
namespace {

bool is_option(std::string_view w) {
  return w.size() > 1 && w[0] == '-';
}

// A file name that is the process's own input.
bool names_input(std::string_view w) {
  return w == "/dev/stdin" || w == "/dev/fd/0" || w == "/proc/self/fd/0";
}

// cat writes its input where it is given no file or "-", as it is unless an
// option numbers the lines or marks their ends.
bool cat_copies(const std::vector<std::string>& args) {
  bool operands = false;
  bool input = false;
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && a.starts_with("--")) {
      const std::string_view name = std::string_view(a).substr(0, a.find('='));
      for (std::string_view marks : {"--number", "--number-nonblank", "--show-ends", "--show-all"})
        if (name.size() > 3 && marks.starts_with(name)) return false;
    } else if (options && is_option(a)) {
      if (a.find_first_of("nbEeA", 1) != std::string::npos) return false;
    } else {
      operands = true;
      input = input || a == "-" || names_input(a);
    }
  }
  return !operands || input;
}

// An operand no option before it may take as its value: a file it reads.
bool names_a_file(const std::vector<std::string>& args) {
  for (size_t k = 0; k < args.size(); ++k) {
    if (is_option(args[k]) || args[k] == "-") continue;
    if (k == 0 || !is_option(args[k - 1])) return true;
  }
  return false;
}

// dd reads its input and writes its output unless its operands name files.
bool dd_copies(const std::vector<std::string>& args) {
  return std::ranges::none_of(args, [](const std::string& a) {
    if (a.starts_with("if=")) return !names_input(std::string_view(a).substr(3));
    if (a.starts_with("of=")) return a != "of=/dev/stdout" && a != "of=/dev/fd/1";
    return false;
  });
}

}  // namespace

bool copies_input(std::string_view program, const std::vector<std::string>& args) {
  if (program == "cat") return cat_copies(args);
  if (program == "tee") return true;
  // sponge writes to a file it is given instead; its options take no value.
  if (program == "sponge")
    return std::ranges::all_of(args, [](const std::string& a) { return is_option(a); });
  if (program == "pv") return !names_a_file(args);
  if (program == "dd") return dd_copies(args);
  return false;
}

}  // namespace remote::danger
