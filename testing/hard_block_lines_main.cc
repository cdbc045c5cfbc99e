// Reads POSIX command lines, one a line, from standard input and writes each
// line the hard blocks refuse as "reason<TAB>line": the same input given to
// two builds shows what a change to the blocks refuses more or less.
// Lines are read as they come (a here-document's body is its own line);
// blank lines and lines past 16384 bytes (what the runner refuses itself)
// are passed over.
#include <iostream>
#include <string>

#include "remote/danger/hard_block.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos || line.size() > 16384) continue;
    if (auto reason = remote::hard_block_reason(line, remote::Shell::Sh, {}))
      std::cout << *reason << '\t' << line << '\n';
  }
  return 0;
}
