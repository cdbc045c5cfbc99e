#include "mask/file.h"

#include <gtest/gtest.h>

namespace mask {
namespace {

using namespace std::string_literals;

std::string binary(size_t size) {
  return "[MASKED:secret] 비밀 파일이라 내용을 가렸습니다(이진 파일, 크기 " + std::to_string(size) +
         "바이트)\n";
}

TEST(MaskFile, ByForm) {
  std::string late_nul = "k=v\n" + std::string(8188, 'x');
  late_nul += '\0';
  const struct {
    std::string path;
    std::string content;
    std::string want;
  } cases[] = {
      {"certs\\Store.P12", "plain text", binary(10)},
      {"a/keys.keystore", "", binary(0)},
      {"vault.KDBX", "{\"a\":1}", binary(7)},
      {"x.env", "a=1\n\0b=2"s, binary(8)},
      // The probe reads the first 8192 bytes only.
      {"x.env", late_nul, "k=[MASKED:secret]\n[MASKED:secret]"},
      {"x.env", "PASS=\xB0\xA1\xB3\xAA\n",
       "[MASKED:secret] 비밀 파일이라 내용을 가렸습니다(글자 코드를 알 수 없음, 크기 10바이트)\n"},
      {"empty.json", "", ""},
      {"empty.env", "", ""},
      {"id_rsa",
       "-----BEGIN OPENSSH PRIVATE KEY-----\r\nb3Bl\r\n-----END OPENSSH PRIVATE KEY-----\r\n",
       "-----BEGIN OPENSSH PRIVATE KEY-----\n[MASKED:secret]\n-----END OPENSSH PRIVATE KEY-----\n"},
      {".env", "A=1\n-----BEGIN PRIVATE KEY-----\nx\n-----END PRIVATE KEY-----\nB=2\n",
       "[MASKED:secret]\n-----BEGIN PRIVATE KEY-----\n[MASKED:secret]\n-----END PRIVATE KEY-----\n"
       "[MASKED:secret]\n"},
      {"config.json",
       "{\n  \"db\": {\"user\": \"app\", \"pass\": \"x\\\"y\"},\n  \"ports\": [1, -2.5e3],\n"
       "  \"on\": true, \"off\": false, \"none\": null, \"e\": {}, \"l\": []\n}\n",
       "{\n  \"db\": {\"user\": \"[MASKED:secret]\", \"pass\": \"[MASKED:secret]\"},\n"
       "  \"ports\": [\"[MASKED:secret]\", \"[MASKED:secret]\"],\n"
       "  \"on\": \"[MASKED:secret]\", \"off\": \"[MASKED:secret]\", \"none\": "
       "\"[MASKED:secret]\", "
       "\"e\": {}, \"l\": []\n}\n"},
      // Whatever the name, text that opens with a bracket is tried as JSON.
      {"settings.txt", " \u3000[\"a\", 2]", " \u3000[\"[MASKED:secret]\", \"[MASKED:secret]\"]"},
      {"top.json", "\"alone\"", "\"[MASKED:secret]\""},
      // A key that is itself a secret does not go out.
      {"k.json", "{\"ghp_0123456789abcdefghijABCDEFGHIJ\": 1}",
       "{\"[MASKED:token]\": \"[MASKED:secret]\"}"},
      // Not JSON: a comment where a key belongs, a word after the end.
      {"c.json", "{\n  // note\n  \"a\": 1\n}\n",
       "[MASKED:secret]\n  // [MASKED:secret]\n  \"a\": [MASKED:secret]\n[MASKED:secret]\n"},
      {"d.json", "{\"a\":1} extra", "[MASKED:secret]"},
      {"e.json", "[1, 2}", "[MASKED:secret]"},
      {"f.json", "{\"a\": \"open", "[MASKED:secret]"},
      {"g.json", "{\"a\": [1]", "[MASKED:secret]"},
      {"web.config",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
       "<?xml-stylesheet href=\"https://u:pw@h.example/s.xsl\"?>\n"
       "<configuration>\n"
       "  <!-- prod\n  db -->\n"
       "  <add key='Db' value='pw'/>\n"
       "  <pass><![CDATA[x]]></pass>\n"
       "  <name>[MASKED:secret]</name>\n"
       "  <host>db.internal</host><empty></empty>\n"
       "</configuration>\n",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
       "<?xml-stylesheet href=\"https://u:[MASKED:url_password]@h.example/s.xsl\"?>\n"
       "<configuration>\n"
       "  <!--[MASKED:secret]-->\n"
       "  <add key=\"[MASKED:secret]\" value=\"[MASKED:secret]\"/>\n"
       "  <pass><![CDATA[[MASKED:secret]]]></pass>\n"
       "  <name>[MASKED:secret]</name>\n"
       "  <host>[MASKED:secret]</host><empty></empty>\n"
       "</configuration>\n"},
      // Text outside the elements is not shown either.
      {"plain.xml", "hunter2\n<a>x</a>\n tail \n",
       "[MASKED:secret]\n<a>[MASKED:secret]</a>\n [MASKED:secret] \n"},
      {"only.xml", "  hunter2", "  [MASKED:secret]"},
      {"app.ini", "[main]\nname = demo\n; comment\n",
       "[main]\nname = [MASKED:secret]\n; [MASKED:secret]\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_file(c.path, c.content), c.want) << c.path;
}

TEST(MaskJson, FailsOnMalformedInput) {
  for (const std::string text : {"{", "]", "{\"a\" 1}", "1", "{\"a\":1}}", "[\"a]"})
    EXPECT_FALSE(mask_json(text).has_value()) << text;
  EXPECT_EQ(mask_json("{} {}"), "{} {}");
}

}  // namespace
}  // namespace mask
