#include "remote/texts/winname.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(WindowsNames, SafeFileName) {
  struct Case {
    const char* path;
    const char* safe;
  };
  const Case cases[] = {
      {"dir/sub\\report.txt", "report.txt"},
      {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
      {"tab\there", "tab_here"},
      {"zero\xe2\x80\x8bwidth", "zero_width"},
      {"name. . ", "name"},
      {"...", "file"},
      {"dir/", "file"},
      {"con.txt", "_con.txt"},
      {"LPT1", "_LPT1"},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(safe_file_name(path), safe) << path;
  EXPECT_EQ(safe_file_name(std::string(300, 'x')), std::string(200, 'x'));
  // Two hundred characters, not bytes.
  std::string korean;
  for (int i = 0; i < 250; ++i) korean += "\xea\xb0\x80";
  EXPECT_EQ(safe_file_name(korean).size(), 600u);
}

}  // namespace
}  // namespace remote::winname
