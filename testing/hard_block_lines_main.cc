// Reads POSIX command lines, one a line, from standard input and writes each
// line the hard blocks refuse as "reason<TAB>line": the same input given to
// two builds shows what a change to the blocks refuses more or less.
// Lines are read as they come (a here-document's body is its own line);
// blank lines and lines past 16384 bytes (what the runner refuses itself)
// are passed over. With "-0", records end at a NUL byte instead, so a whole
// script may be judged as one line, and a refused one is written as its
// number (from 1) in place of its text. With "-t" (after "-0" when both are
// given), each record's number, the microseconds its verdict took, the
// units of work it drew, whether it was read whole (0: past the budget or
// a bound, so asked about) and whether auto mode runs it without asking go
// to standard error, "number<TAB>microseconds<TAB>units<TAB>read<TAB>auto",
// for finding the slow ones and the ones asked about. With "-l", longer lines are judged
// too, for timing how a verdict grows with its line.
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>

#include "remote/approval/decide.h"
#include "remote/danger/hard_block.h"
#include "remote/shell/reading_budget.h"

int main(int argc, char** argv) {
  bool nul = false, timed = false, long_lines = false;
  for (int i = 1; i < argc; ++i) {
    nul = nul || std::string_view(argv[i]) == "-0";
    timed = timed || std::string_view(argv[i]) == "-t";
    long_lines = long_lines || std::string_view(argv[i]) == "-l";
  }
  const char end = nul ? '\0' : '\n';
  std::string line;
  for (size_t number = 1; std::getline(std::cin, line, end); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos ||
        (line.size() > 16384 && !long_lines))
      continue;
    const auto start = std::chrono::steady_clock::now();
    const remote::danger::ShVerdict verdict = remote::danger::sh_danger_verdict(line);
    const auto& reason = verdict.reason;
    if (timed) {
      const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start);
      const size_t units = remote::danger::drawn();
      const bool runs =
          remote::runs_without_asking(remote::Mode::Auto, remote::Shell::Sh, {}, {}, line);
      std::cerr << number << '\t' << took.count() << '\t' << units << '\t' << !verdict.past_budget
                << '\t' << runs << '\n';
    }
    if (reason) std::cout << *reason << '\t' << (nul ? std::to_string(number) : line) << '\n';
  }
  return 0;
}
