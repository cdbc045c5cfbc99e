#include "mask/pem.h"

#include <gtest/gtest.h>

namespace mask {
namespace {

const std::string kKeyFile =
    "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\nBKcwggSjAgEAAoIBAQC7\n"
    "-----END PRIVATE KEY-----\n";

TEST(MaskPemLines, Blocks) {
  const std::pair<std::string, std::string> cases[] = {
      {kKeyFile, "-----BEGIN PRIVATE KEY-----\n[MASKED:secret]\n-----END PRIVATE KEY-----\n"},
      // Certificate and key, CRLF, blank lines inside and between blocks.
      {"-----BEGIN CERTIFICATE-----\r\nMIIC\r\n\r\nMIID\r\n-----END CERTIFICATE-----\r\n\r\n"
       "-----BEGIN RSA PRIVATE KEY-----\r\nProc-Type: 4,ENCRYPTED\r\n\r\nMIIE\r\n"
       "-----END RSA PRIVATE KEY-----",
       "-----BEGIN CERTIFICATE-----\n[MASKED:secret]\n-----END CERTIFICATE-----\n"
       "-----BEGIN RSA PRIVATE KEY-----\n[MASKED:secret]\n-----END RSA PRIVATE KEY-----\n"},
      // Attribute lines before the block and text after it are one stretch each.
      {"Bag Attributes\n    localKeyID: 01 02\nsubject=/CN=x\n  -----BEGIN PRIVATE KEY-----  \n"
       "AAAA\n-----END PRIVATE KEY-----\ntrailer\n",
       "[MASKED:secret]\n-----BEGIN PRIVATE KEY-----\n[MASKED:secret]\n"
       "-----END PRIVATE KEY-----\n[MASKED:secret]\n"},
      {"", ""},
      // A body on the boundary line goes like any body line; a secret in a
      // label does not pass either.
      {"-----BEGIN OPENSSH PRIVATE KEY----- b3BlbnNzaC1rZXktdjEAAAAA -----END OPENSSH PRIVATE "
       "KEY-----\n",
       "-----BEGIN OPENSSH PRIVATE KEY-----\n[MASKED:secret]\n-----END OPENSSH PRIVATE KEY-----\n"},
      {"-----BEGIN CERTIFICATE----- MIIC\nMIID\n-----END CERTIFICATE-----MIIE\n",
       "-----BEGIN CERTIFICATE-----\n[MASKED:secret]\n-----END CERTIFICATE-----\n"
       "[MASKED:secret]\n"},
      {"-----BEGIN ghp_abcdefghijklmnopqrstuvwxyz0123456789\n", "-----BEGIN [MASKED:token]\n"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(mask_pem_lines(in), want) << in;
  EXPECT_TRUE(has_pem_begin("x\n-----BEGIN X"));
  EXPECT_FALSE(has_pem_begin("-----BEGIN-----"));
}

TEST(MaskConfigLine, Cases) {
  const std::string long_key(120, 'k');
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"   ", "   "},
      {"---", "---"},
      {"  ...", "  ..."},
      {"# database settings", "# [MASKED:secret]"},
      {"#!/bin/sh", "# [MASKED:secret]"},
      {"  ; old value", "  ; [MASKED:secret]"},
      {"! note", "! [MASKED:secret]"},
      {"\t// todo", "\t// [MASKED:secret]"},
      {"#", "#"},
      {"  //  ", "  //  "},
      {"[database]", "[database]"},
      {"[a=b]", "[a=[MASKED:secret]"},
      {"export API_KEY=\"abc def\" # prod", "export API_KEY=[MASKED:secret]"},
      {"DB_HOST = db.internal", "DB_HOST = [MASKED:secret]"},
      {"  - name: admin", "  - name: [MASKED:secret]"},
      {"  - just an item", "  - [MASKED:secret]"},
      {"    continuation of a block scalar", "    [MASKED:secret]"},
      {"key : value", "key : [MASKED:secret]"},
      {"key:", "key:"},
      {"key =   ", "key =   "},
      {"https://example.com/path", "[MASKED:secret]"},
      {"url=https://example.com/path", "url=[MASKED:secret]"},
      {"this is a sentence: yes", "[MASKED:secret]"},
      {"\"this is quoted\": yes", "\"this is quoted\": [MASKED:secret]"},
      {"'': x", "[MASKED:secret]"},
      {"export FOO", "[MASKED:secret]"},
      {"한글키=값", "한글키=[MASKED:secret]"},
      {"user@host.name/$x=1", "user@host.name/$x=[MASKED:secret]"},
      {long_key + "=1", long_key + "=[MASKED:secret]"},
      {long_key + "k=1", "[MASKED:secret]"},
      // What stays is still masked for secrets of its own.
      {"[url \"https://oauth2:glpat-abcdefghij012345@gitlab.example.com/\"]",
       "[url \"https://oauth2:[MASKED:url_password]@gitlab.example.com/\"]"},
      {"\"ghp_0123456789abcdefghijABCDEFGHIJ\": 1", "\"[MASKED:token]\": [MASKED:secret]"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(mask_config_line(in), want) << in;
}

TEST(MaskConfigText, LinesAndEndings) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a=1\r\n\r\n[s]\r\nb: 2\r\n", "a=[MASKED:secret]\r\n\r\n[s]\r\nb: [MASKED:secret]\r\n"},
      {"a=1\nb=2", "a=[MASKED:secret]\nb=[MASKED:secret]"},
      {"a=1\n\n", "a=[MASKED:secret]\n\n"},
      // A PEM block anywhere makes the whole text PEM lines.
      {"NAME=x\n" + kKeyFile + "OTHER=y\n",
       "[MASKED:secret]\n-----BEGIN PRIVATE KEY-----\n[MASKED:secret]\n"
       "-----END PRIVATE KEY-----\n[MASKED:secret]\n"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(mask_config_text(in), want) << in;
}

}  // namespace
}  // namespace mask
