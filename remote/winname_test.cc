#include "remote/winname.h"

#include <gtest/gtest.h>

namespace remote::winname {
namespace {

TEST(WindowsNames, ReservedStemsAndBadNames) {
  struct Case {
    const char* part;
    bool reserved, bad;
  };
  const Case cases[] = {
      {"CON", true, true},
      {"con.txt", true, true},
      {"Nul .log", true, true},
      {"AUX ", true, true},
      {"CONIN$", true, true},
      {"conout$.x.y", true, true},
      {"COM0", true, true},
      {"lpt9.log", true, true},
      {"COM\xc2\xb9", true, true},
      {"LPT\xc2\xb3.txt", true, true},
      {"COM\xe2\x81\xb4", false, false},  // superscript four
      {"COM10", false, false},
      {"COMX", false, false},
      {"CONSOLE", false, false},
      {" CON", false, false},
      {"ok.txt", false, false},
      {"a:b", false, true},
      {"name.", false, true},
      {"name ", false, true},
      {"", false, false},
      {".", false, true},
  };
  for (const auto& [part, reserved, bad] : cases) {
    EXPECT_EQ(is_reserved_stem(part), reserved) << part;
    EXPECT_EQ(is_bad_name(part), bad) << part;
  }
}

}  // namespace
}  // namespace remote::winname
