#include "web/html/sniff.h"

#include <gtest/gtest.h>

namespace web::html {
namespace {

TEST(SniffCharset, Declarations) {
  const struct {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {R"(<meta charset="EUC-KR">)", "euc-kr"},
      {R"(<meta CharSet='Shift_JIS'>)", "shift_jis"},
      {R"(<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">)",
       "windows-1252"},
      {R"(<meta charset=""utf-8"">)", "utf-8"},
      {"<meta charset= utf-8>", std::nullopt},
      {"<meta charset=>", std::nullopt},
      {"<title>no declaration</title>", std::nullopt},
      {"charset=", std::nullopt},
      // The first occurrence counts, wherever it stands.
      {"<script>var s='charset=x-user-defined'</script><meta charset=utf-8>", "x-user-defined"},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_charset(c.in), c.out) << c.in;
}

TEST(SniffCharset, BodyWindowIsTheFirst2048Bytes) {
  const std::string decl = "<meta charset=euc-kr";
  const std::string early = std::string(2048 - decl.size(), ' ') + decl + ">";
  EXPECT_EQ(sniff_body_charset(early + "<p>\xB0\xA1</p>"), "euc-kr");
  // One byte later the window cuts the name short.
  EXPECT_EQ(sniff_body_charset(" " + early), "euc-k");
  EXPECT_EQ(sniff_body_charset(std::string(2048, ' ') + decl), std::nullopt);
  // Bytes that are not UTF-8 end a name as their replacement would.
  EXPECT_EQ(sniff_body_charset("<meta charset=euc\xB0kr>"), "euc");
}

}  // namespace
}  // namespace web::html
