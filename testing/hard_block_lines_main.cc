// Reads POSIX command lines, one a line, from standard input and writes each
// line the hard blocks refuse as "reason<TAB>line": the same input given to
// two builds shows what a change to the blocks refuses more or less.
// Lines are read as they come (a here-document's body is its own line);
// blank lines and lines past 16384 bytes (what the runner refuses itself)
// are passed over. With "-0", records end at a NUL byte instead, so a whole
// script may be judged as one line, and a refused one is written as its
// number (from 1) in place of its text.
#include <iostream>
#include <string>
#include <string_view>

#include "remote/danger/hard_block.h"

int main(int argc, char** argv) {
  const char end = argc > 1 && std::string_view(argv[1]) == "-0" ? '\0' : '\n';
  std::string line;
  for (size_t number = 1; std::getline(std::cin, line, end); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos || line.size() > 16384) continue;
    if (auto reason = remote::hard_block_reason(line, remote::Shell::Sh, {}))
      std::cout << *reason << '\t' << (end == '\0' ? std::to_string(number) : line) << '\n';
  }
  return 0;
}
