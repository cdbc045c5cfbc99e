#include "remote/shell/input_copies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remote::danger {
namespace {

// A copy writes on what it reads; a file it reads, an output it writes
// elsewhere or lines it numbers or marks make it something else.
TEST(InputCopies, WhatWritesItsInputOn) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    bool copies;
  };
  const Case cases[] = {
      {"cat", {}, true},
      {"cat", {"-"}, true},
      {"cat", {"-u", "-s"}, true},
      {"cat", {"notes.txt", "-"}, true},
      {"cat", {"notes.txt"}, false},
      {"cat", {"--", "-n"}, false},
      {"cat", {"-n"}, false},
      {"cat", {"-vE"}, false},
      {"cat", {"--number-n"}, false},
      {"cat", {"--show-all"}, false},
      {"tee", {}, true},
      {"tee", {"-a", "/dev/null", "log"}, true},
      {"sponge", {}, true},
      {"sponge", {"-a", "out.txt"}, false},
      {"sponge", {"out.txt"}, false},
      {"pv", {"-L", "1m"}, true},
      {"pv", {"big.iso"}, false},
      {"dd", {"bs=1M", "status=none"}, true},
      {"dd", {"of=/dev/stdout"}, true},
      {"dd", {"if=disk.img"}, false},
      {"dd", {"of=out.img"}, false},
      {"head", {}, false},
      {"sh", {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(copies_input(c.program, c.args), c.copies) << c.program << ' ' << c.args.size();
}

}  // namespace
}  // namespace remote::danger
