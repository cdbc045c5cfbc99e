#include "mask/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace mask {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct Case {
  std::string in;
  std::string out;
  std::vector<std::string> kinds;
  size_t count;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const Masked m = mask_text(c.in);
    EXPECT_EQ(m.text, c.out);
    EXPECT_THAT(m.kinds, ElementsAreArray(c.kinds));
    EXPECT_EQ(m.count, c.count);
    // Masking the result again finds nothing more.
    const Masked again = mask_text(m.text);
    EXPECT_EQ(again.text, m.text);
    EXPECT_EQ(again.count, 0u);
  }
}

const std::string kRsaKey =
    "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA1x\nq0ZaH7bQ==\n-----END RSA PRIVATE "
    "KEY-----";

void expect_unchanged(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    const Masked m = mask_text(text);
    EXPECT_EQ(m.text, text);
    EXPECT_THAT(m.kinds, IsEmpty()) << text;
    EXPECT_EQ(m.count, 0u) << text;
  }
}

TEST(MaskText, NothingToMask) {
  expect_unchanged({
      "",
      "int main() { return 0; }\n",
      "한글 텍스트와 숫자 12345\r\n",
      "commit 3f786850e387550fdab836ed7e6dc881de23001b\n",
      "see https://example.com/path?q=1 and user:pass@host\n",
      "-----BEGIN CERTIFICATE-----\nMIIBkTCB+wIJAKHBfpeg\n-----END CERTIFICATE-----\n",
  });
}

TEST(MaskOwnedText, MasksLikeTheViewedForm) {
  const Case cases[] = {
      {"plain text", "plain text", {}, 0},
      {"key AKIAIOSFODNN7EXAMPLE \xff end",
       "key [MASKED:aws_key] \xef\xbf\xbd end",
       {"aws_key"},
       1},
  };
  for (const Case& c : cases) {
    const Masked m = mask_owned_text(c.in);
    EXPECT_EQ(m.text, c.out);
    EXPECT_EQ(m.kinds, c.kinds);
    EXPECT_EQ(m.count, c.count);
  }
}

// A key keeps its lines, each shown as its indent and a marker, so that the
// masked text has the lines of the text it stands for.
TEST(MaskText, PrivateKeyBlocks) {
  const std::string k = "[MASKED:private_key]";
  expect_cases({
      {"a\n" + kRsaKey + "\nb",
       "a\n" + k + "\n" + k + "\n" + k + "\n" + k + "\nb",
       {"private_key"},
       1},
      {"-----BEGIN PRIVATE KEY-----\r\n\tAAAA\r\n\r\n  -----END PRIVATE KEY-----",
       k + "\r\n\t" + k + "\r\n\r\n  " + k,
       {"private_key"},
       1},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----\n"
       "-----BEGIN EC PRIVATE KEY-----\nMHcC\n-----END EC PRIVATE KEY-----\n",
       k + "\n" + k + "\n" + k + "\n" + k + "\n" + k + "\n" + k + "\n",
       {"private_key"},
       2},
      // No closing boundary: the block runs to the end of the text.
      {"x\n-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\nmore",
       "x\n" + k + "\n" + k + "\n" + k,
       {"private_key"},
       1},
      // A certificate boundary does not close a key block.
      {"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END CERTIFICATE-----\ntail",
       k + "\n" + k + "\n" + k + "\n" + k,
       {"private_key"},
       1},
      // Code that names the frame: the line between stays.
      {"a = \"-----BEGIN RSA PRIVATE KEY-----\"\nb = \"-----END RSA PRIVATE KEY-----\"\nc\n",
       "a = \"" + k + "\n" + k + "\"\nc\n",
       {"private_key"},
       1},
      {"-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----",
       "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----",
       {},
       0},
  });
}

TEST(MaskText, BearerTokens) {
  expect_cases({
      {"Authorization: Bearer abcdefg", "Authorization: Bearer abcdefg", {}, 0},
      {"Authorization: Bearer abcdefgh", "Authorization: Bearer [MASKED:bearer]", {"bearer"}, 1},
      {"BEARER\t\tab.cd~ef+gh/ij=kl-mn rest", "BEARER\t\t[MASKED:bearer] rest", {"bearer"}, 1},
      // The word must start at a word boundary; letters of any script count.
      {"xbearer abcdefghijk", "xbearer abcdefghijk", {}, 0},
      {"한bearer abcdefghijk", "한bearer abcdefghijk", {}, 0},
      {"(bearer abcdefghijk)", "(bearer [MASKED:bearer])", {"bearer"}, 1},
  });
}

TEST(MaskText, UrlPasswords) {
  expect_cases({
      {"git clone https://alice:hunter2@git.example.com/r.git",
       "git clone https://alice:[MASKED:url_password]@git.example.com/r.git",
       {"url_password"},
       1},
      {"postgres://app:${DB_PASS}@db:5432/x", "postgres://app:${DB_PASS}@db:5432/x", {}, 0},
      {"alice:hunter2@host", "alice:hunter2@host", {}, 0},
      {"a://u:p1@h b://v:p2@h",
       "a://u:[MASKED:url_password]@h b://v:[MASKED:url_password]@h",
       {"url_password"},
       2},
  });
}

TEST(MaskText, SecretNamedValues) {
  expect_cases({
      {"<password>hunter2</password>", "<password>[MASKED:secret]</password>", {"secret"}, 1},
      {"<DbPassword>${X}</DbPassword>", "<DbPassword>${X}</DbPassword>", {}, 0},
      {"<add key=\"DbPassword\" value=\"s3cr3t\" />",
       "<add key=\"DbPassword\" value=\"[MASKED:secret]\" />",
       {"secret"},
       1},
      {"<add name='ApiKey' myvalue='a' value='b'/>",
       "<add name='ApiKey' myvalue='a' value='[MASKED:secret]'/>",
       {"secret"},
       1},
      {"password = hunter2; // old", "password = [MASKED:secret]; // old", {"secret"}, 1},
      {"{'api_key': 'abc', 'ok': 1}", "{'api_key': '[MASKED:secret]', 'ok': 1}", {"secret"}, 1},
      {"export DB_PASSWORD=abc123", "export DB_PASSWORD=[MASKED:secret]", {"secret"}, 1},
      {"PWD=/home/user", "PWD=[MASKED:secret]", {"secret"}, 1},
      {"x.apiKey:\"v\",tokenizer=bpe",
       "x.apiKey:\"[MASKED:secret]\",tokenizer=[MASKED:secret]",
       {"secret"},
       2},
      {"password\u3000=\u3000hunter2", "password\u3000=\u3000[MASKED:secret]", {"secret"}, 1},
      {"machine h login alice password hunter2",
       "machine h login alice password [MASKED:secret]",
       {"secret"},
       1},
      {"netrc: login bob password hunter2\ndb.example.com:5432:app:alice:pw#1\n",
       "netrc: login bob password [MASKED:secret]\ndb.example.com:5432:app:alice:[MASKED:secret]\n",
       {"secret"},
       2},
      {"*:*:*:postgres:x y", "*:*:*:postgres:x y", {}, 0},
      // Lines ending in "\r\n", and a last one in "\r".
      {"db:5432:app:alice:pw1\r\ndb:*:app:bob:pw2\r",
       "db:5432:app:alice:[MASKED:secret]\r\ndb:*:app:bob:[MASKED:secret]\r",
       {"secret"},
       2},
      {"db:5432:app:alice:pw1\r\r\n", "db:5432:app:alice:pw1\r\r\n", {}, 0},
  });
}

// A value on the line after its name is one only where that line is not a
// name with its own separator: such a line is masked by its own name, or
// left as it is.
TEST(MaskText, ANextLineIsTheValueOnlyWhenItHoldsNoNameOfItsOwn) {
  expect_cases({
      {"token:\napi_key = \"Zx9Qw8Er7Ty6Ui5Op4As\"",
       "token:\napi_key = \"[MASKED:secret]\"",
       {"secret"},
       1},
      {"auth:\n  password:\n  client_secret: Zx9Qw8Er7Ty6\n",
       "auth:\n  password:\n  client_secret: [MASKED:secret]\n",
       {"secret"},
       1},
      {"if password:\n    password = \"hunter2-Very\"\n",
       "if password:\n    password = \"[MASKED:secret]\"\n",
       {"secret"},
       1},
      // Values that are no names stay values.
      {"password:\n  hunter2-Very-Secret-9\n", "password:\n  [MASKED:secret]\n", {"secret"}, 1},
      {"token:\n\n  dGVzdGluZzEyMw==\n", "token:\n\n  [MASKED:secret]\n", {"secret"}, 1},
      {"{\"client_secret\":\n \"abcdefghijklmnopqrstuv\"}",
       "{\"client_secret\":\n \"[MASKED:secret]\"}",
       {"secret"},
       1},
      {"password:\n  https://example.com/x\n", "password:\n  [MASKED:secret]\n", {"secret"}, 1},
      // After a YAML key an "=" is part of a plain value, never a separator;
      // nor is one that ends base64 before a comment.
      {"db:\n  password:\n    Q7w=Zx9Qw8Er7Ty6Ui5Op4As\n",
       "db:\n  password:\n    [MASKED:secret]\n",
       {"secret"},
       1},
      {"secret:\n  c2VjcmV0LXZhbHVlLTE= # rotated\n",
       "secret:\n  [MASKED:secret] # rotated\n",
       {"secret"},
       1},
      // Nor is "word=rest" without blanks a name of its own: only code's
      // "name = value" is.
      {"password:\n  user=Zx9Qw8Er7Ty6\n", "password:\n  [MASKED:secret]\n", {"secret"}, 1},
  });
  expect_unchanged({
      "if path == \"/latest/api/token\":\n    body = \"fake-imdsv2-token\"\n",
      "if password:\n    user = self.distribution.password\n",
      "credentials:\n  user:\n    name: bob\n",
      "- password:\n  - name: x\n",
      "export TOKEN=\nexport HOST=example.com\n",
      "\"password\":\n  \"user\": 1\n",
  });
}

// A value that runs on past its line is taken whole: a YAML block scalar's
// lines, a continued line, a quote never closed (to the line's end), a
// quoted value with escaped quotes inside.
TEST(MaskText, ValuesThatRunOnAreTakenWhole) {
  expect_cases({
      {"secret: |\n  QZJXline-one\n\n  line two\nnext: 1\n",
       "secret: |\n  [MASKED:secret]\n\n  [MASKED:secret]\nnext: 1\n",
       {"secret"},
       1},
      {"db:\n  client_secret: >-\n    QZJXaaa\n      bbb\n  user: x\n",
       "db:\n  client_secret: >-\n    [MASKED:secret]\n      [MASKED:secret]\n  user: x\n",
       {"secret"},
       1},
      // A list item's key is indented past its dash.
      {"- password: |+2 # the key\n    QZJXabc\n  user: x\n",
       "- password: |+2 # the key\n    [MASKED:secret]\n  user: x\n",
       {"secret"},
       1},
      // A tag or an anchor may stand before the header.
      {"password: !!binary |\n  QZJXc2VjcmV0LXZhbHVl\n",
       "password: !!binary |\n  [MASKED:secret]\n",
       {"secret"},
       1},
      {"secret: &db |\n  QZJXhunter2Wq9\n", "secret: &db |\n  [MASKED:secret]\n", {"secret"}, 1},
      // A "\\" that ends a quoted value's line continues it on the next
      // line, which keeps its own marker.
      {"password = \"QZJXhunter\\\n2Wq9\" # x\nnext = 1\n",
       "password = \"[MASKED:secret]\\\n[MASKED:secret]\" # x\nnext = 1\n",
       {"secret"},
       1},
      {"token: 'QZJXab\\\r\ncd\r\n",
       "token: '[MASKED:secret]\\\r\n[MASKED:secret]\r\n",
       {"secret"},
       1},
      {"db_password: !vault |\n  $ANSIBLE_VAULT;1.1;AES256\n  6162636465\nuser: x\n",
       "db_password: !vault |\n  [MASKED:secret]\n  [MASKED:secret]\nuser: x\n",
       {"secret"},
       1},
      {"token: |\r\n  QZJXabc\r\n  def\r\n",
       "token: |\r\n  [MASKED:secret]\r\n  [MASKED:secret]\r\n",
       {"secret"},
       1},
      {"password = \\\n  \"QZJXhunter2Wq9\"\n",
       "password = \\\n  \"[MASKED:secret]\"\n",
       {"secret"},
       1},
      {"export API_TOKEN=\\\r\nQZJXabc123 rest",
       "export API_TOKEN=\\\r\n[MASKED:secret] rest",
       {"secret"},
       1},
      // In a chain of continued names each line is a name of its own.
      {"password = \\\npassword = \\\n\"QZJXhunter2Wq9\"\n",
       "password = \\\npassword = \\\n\"[MASKED:secret]\"\n",
       {"secret"},
       1},
      {"token: \"QZJXbbbbbbbbbbbbbbbbbbbbbbb0987\nnext: 1",
       "token: \"[MASKED:secret]\nnext: 1",
       {"secret"},
       1},
      {"token: 'QZJXbbbb\r\nnext", "token: '[MASKED:secret]\r\nnext", {"secret"}, 1},
      {"access_token: \"QZJX5Bc6\\\"QZJX91abc\" # note",
       "access_token: \"[MASKED:secret]\" # note",
       {"secret"},
       1},
      {"{\"client_secret\": \"x\\\"y\", \"n\": 1}",
       "{\"client_secret\": \"[MASKED:secret]\", \"n\": 1}",
       {"secret"},
       1},
      {"password = \"C:\\\\\", next", "password = \"[MASKED:secret]\", next", {"secret"}, 1},
      {"password = 'it\\'s QZJX' ; x", "password = '[MASKED:secret]' ; x", {"secret"}, 1},
      // Escaped quotes around the value, inside a quoted string.
      {"run(\"api_key = \\\"QZJXv1\\\"; x\")",
       "run(\"api_key = \\\"[MASKED:secret]\\\"; x\")",
       {"secret"},
       1},
      {"x = \"a, api_key = \\\"QZJXv2\nnext",
       "x = \"a, api_key = \\\"[MASKED:secret]\nnext",
       {"secret"},
       1},
  });
  expect_unchanged({
      // A header with no lines under it, a continuation with none after it.
      "secret: |\nnext: 1\n",
      "secret: |",
      "password = \\",
      "password = \\\n\nnext\n",
      "secret: |\n  ${FROM_THE_ENVIRONMENT}\n",
      // Not a header: a pipe, an arrow, prose before the name.
      ":password => \"x\"",
      "Turn it on for the \"pub\" token: >\n    let g:rust_conceal_pub = 1\n<\n",
      // A quote that closes the string the name stands in opens no value.
      "pw = getpass.getpass('Password: ')",
      "print(\"shlex: token=\" + repr(tok))",
  });
}

// One or two prefix letters before a quote belong to the quoted value; a
// format string that only reads a name is no value.
TEST(MaskText, AStringPrefixGoesWithItsValue) {
  expect_cases({
      {"SECRET_KEY = b'QZJX-django-insecure-9'\n",
       "SECRET_KEY = b'[MASKED:secret]'\n",
       {"secret"},
       1},
      {"api_key = rb\"QZJX\\d+\" # raw", "api_key = rb\"[MASKED:secret]\" # raw", {"secret"}, 1},
      {"token = f\"{prefix}-{suffix}\"", "token = f\"[MASKED:secret]\"", {"secret"}, 1},
      {"token = f\"{'QZJXhunter2'}\"", "token = f\"[MASKED:secret]\"", {"secret"}, 1},
      {"token = F'{x}QZJX'", "token = F'[MASKED:secret]'", {"secret"}, 1},
      {"password = u'QZJXhunter2'", "password = u'[MASKED:secret]'", {"secret"}, 1},
      {"TOKEN = B'QZJX'", "TOKEN = B'[MASKED:secret]'", {"secret"}, 1},
      {"call(password=Rb'QZJX', x=1)", "call(password=Rb'[MASKED:secret]', x=1)", {"secret"}, 1},
      // Letters that are no prefix are a bare value, as before.
      {"password = bob", "password = [MASKED:secret]", {"secret"}, 1},
      {"password = abc'x'", "password = [MASKED:secret]'x'", {"secret"}, 1},
  });
  expect_unchanged({
      "token = f\"{x}\"\n",
      "headers = {'token': f'{cfg.token!r}'}\n",
      "password = b''\n",
  });
}

// A continuation takes every continued line, however many: the lines of a
// quoted value, and strings a "\\" at the line's end chains to it.
TEST(MaskText, AChainIsReadToItsEnd) {
  expect_cases({
      {"DB_PASSWORD=\"QZJXa\\\nQZJXb\\\nQZJXc\\\r\nQZJXd\"\nnext=1\n",
       "DB_PASSWORD=\"[MASKED:secret]\\\n[MASKED:secret]\\\n[MASKED:secret]\\\r\n"
       "[MASKED:secret]\"\nnext=1\n",
       {"secret"},
       1},
      {"password = \\\n  \"QZJXv1\" \\\n  \"QZJXv2\" \\\r\n  'QZJX''v3'\nx = 1\n",
       "password = \\\n  \"[MASKED:secret]\" \\\n  \"[MASKED:secret]\" \\\r\n  "
       "'[MASKED:secret]'\nx = 1\n",
       {"secret"},
       1},
      {"token = \"QZJXa\" \\\n    b\"QZJXb\\\"c\");",
       "token = \"[MASKED:secret]\" \\\n    b\"[MASKED:secret]\");",
       {"secret"},
       1},
      {"token = \"QZJXa\" \\\n\"QZJXb",
       "token = \"[MASKED:secret]\" \\\n\"[MASKED:secret]",
       {"secret"},
       1},
      // A continued line that is no string is the command going on.
      {"run --token=\"QZJXa\" \\\n  --verbose\n",
       "run --token=\"[MASKED:secret]\" \\\n  --verbose\n",
       {"secret"},
       1},
  });
}

// Quotes are read as each form writes them: YAML doubles a quote inside
// single quotes. A "\\'" in single quotes is an escape in code, and in a
// shell a backslash before the closing quote, where the word goes on past
// that quote: the value reaches as far as either reading takes it, to the
// line's end when the quote never closes.
TEST(MaskText, QuotesAsEachFormWritesThem) {
  expect_cases({
      {"password: 'it''s-QZJX'\nuser: x\n",
       "password: '[MASKED:secret]'\nuser: x\n",
       {"secret"},
       1},
      {"password: '''QZJX'''", "password: '''[MASKED:secret]'''", {"secret"}, 1},
      {"export PASSWORD='QZJXabc\\' ; echo text\n",
       "export PASSWORD='[MASKED:secret]\n",
       {"secret"},
       1},
      {"PASSWORD='a\\'b\\' ; echo text", "PASSWORD='[MASKED:secret]", {"secret"}, 1},
      {"cmd = \"mysql --password='p4ss\\'w0rdQZJX -u root\"\nx = 1\n",
       "cmd = \"mysql --password='[MASKED:secret]\nx = 1\n",
       {"secret"},
       1},
      {"PASSWORD='p4ss\\'w0rd'QZJX y\n", "PASSWORD='[MASKED:secret] y\n", {"secret"}, 1},
      {"PASSWORD='p4ss\\\\' ; echo text\n",
       "PASSWORD='[MASKED:secret]' ; echo text\n",
       {"secret"},
       1},
      // Where an escape closes nothing, it is one.
      {"password = 'it\\'s QZJX' ; x", "password = '[MASKED:secret]' ; x", {"secret"}, 1},
  });
}

// Values over several lines that open with a mark and close with one: a
// heredoc, triple quotes, a double quote that ends its line; and a list of
// values under a secret name. A closing mark that never comes leaves the
// value as before.
TEST(MaskText, ValuesThatOpenAndCloseWithAMark) {
  expect_cases({
      {"password = <<EOT\nQZJXline1\n  QZJXline2\nEOT\nuser = \"x\"\n",
       "password = <<EOT\n[MASKED:secret]\n  [MASKED:secret]\nEOT\nuser = \"x\"\n",
       {"secret"},
       1},
      {"  client_secret = <<-EOF\r\n    QZJX\r\n  EOF\r\n",
       "  client_secret = <<-EOF\r\n    [MASKED:secret]\r\n  EOF\r\n",
       {"secret"},
       1},
      {"password = \"\"\"\nQZJXone\n\n  QZJXtwo\"\"\"\nx = 1\n",
       "password = \"\"\"\n[MASKED:secret]\n\n  [MASKED:secret]\"\"\"\nx = 1\n",
       {"secret"},
       1},
      {"token = '''QZJXa\nQZJXb\n'''\n",
       "token = '''[MASKED:secret]\n[MASKED:secret]\n'''\n",
       {"secret"},
       1},
      {"API_TOKEN = rb\"\"\"QZJX\"\"\"",
       "API_TOKEN = rb\"\"\"[MASKED:secret]\"\"\"",
       {"secret"},
       1},
      {"A=1\nPRIVATE_KEY=\"\nQZJX-1\\\"x\nQZJX-2\n\"\nB=2\n",
       "A=1\nPRIVATE_KEY=\"\n[MASKED:secret]\n[MASKED:secret]\n\"\nB=2\n",
       {"secret"},
       1},
      {"passwords:\n  - QZJXv1\n  - \"QZJXv2\"\r\n  - name: x\n",
       "passwords:\n  - [MASKED:secret]\n  - [MASKED:secret]\r\n  - name: x\n",
       {"secret"},
       1},
      {"tokens:\n- QZJXa\n- QZJXb\nnext: 1\n",
       "tokens:\n- [MASKED:secret]\n- [MASKED:secret]\nnext: 1\n",
       {"secret"},
       1},
      // Each item that reads as a value, one word or one quoted scalar, in
      // a list that prose and references stand in too; under "secrets:",
      // a word that is no plain identifier.
      {"passwords:\n  - QZJXa\n  - a long phrase\n  - ${X}\n  - QZJXb   # old\n  - 'QZJX c'\n"
       "next: 1\n",
       "passwords:\n  - [MASKED:secret]\n  - a long phrase\n  - ${X}\n  - [MASKED:secret]\n"
       "  - [MASKED:secret]\nnext: 1\n",
       {"secret"},
       1},
      {"secrets:\n  - app_config\n  - QZJX/x+y=\n",
       "secrets:\n  - app_config\n  - [MASKED:secret]\n",
       {"secret"},
       1},
  });
  expect_unchanged({
      // Ends that never come.
      "password = <<EOT\nline\n",
      "password = <<EOT\nline\nEOTX\n",
      "password = \"\"\"\nline\n",
      "token = '''\nline\n",
      "PRIVATE_KEY=\"\nline\n",
      // Lists that are no values.
      "passwords:\n  - name: x\n    value: y\n",
      "- password:\n  - name: x\n",
      "secrets:\n  db: x\n",
  });
  // What only looks like one: a shell word's next line, a prompt's closing
  // quote, a list of the names of secrets.
  expect_cases({
      // Letters before a quote that never closes are a bare value.
      {"'?tokena=A&amp;tokenb=B\">name.tar.gz')",
       "'?tokena=[MASKED:secret]&amp;tokenb=[MASKED:secret]\">name.tar.gz')",
       {"secret"},
       2},
      {"docker run -e PASSWORD=\"QZJX\" \\\n  \"image:tag\"\n",
       "docker run -e PASSWORD=\"[MASKED:secret]\" \\\n  \"image:tag\"\n",
       {"secret"},
       1},
  });
  expect_unchanged({
      "prompt = \"Password: \"\nuser = input(prompt)\nprint(\"hello\")\n",
      "    secrets:\n      - db_password\n      - api_token\n",
      // A docstring after a name and ":" on the line before, or after one
      // on its line; a list under prose that ends in a name and ":"; a
      // name inside a string.
      "def f() -> PRIVATE_KEY_TYPES:\n    \"\"\"\n    Return it.\n    \"\"\"\n",
      "class Credential:\n    \"\"\"A pair.\"\"\"\n",
      ":param refresh_token:\n\"\"\"\nreturn x\n\n\ndef g():\n    \"\"\"\n",
      "def k() -> PRIVATE_KEY: \"\"\"doc\nmore\"\"\"\n",
      "Used by grants issuing Bearer tokens:\n    - Authorization Code Grant\n",
      "s := s + ' password=''' + Password + '''';\n",
  });
}

// A backslash at the end of a line inside a quoted value continues the
// string (C, Python, the shell): the continued line is the rest of the value,
// and none of it is shown.
TEST(MaskText, AQuotedValueContinuedByABackslashIsHiddenOnBothLines) {
  struct Row {
    std::string text, part;
  };
  for (const Row& row : std::vector<Row>{
           {"password = \"QZJXhunter\\\n2Wq9Zx8Cv7\"\nnext = 1\n", "2Wq9Zx8Cv7"},
           {"export API_TOKEN=\"QZJXabc\\\r\nDEF456ghi789\"\n", "DEF456ghi789"},
       }) {
    SCOPED_TRACE(row.text);
    const Masked m = mask_text(row.text);
    EXPECT_EQ(m.text.find(row.part), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("QZJX"), std::string::npos) << m.text;
  }
}

// Markdown (a fetched page, a README) wraps the name in marks and may close
// them between the separator and the value.
TEST(MaskText, SecretNamesInMarkdownMarks) {
  expect_cases({
      {"**Password:** Hunter2Hunter2!x", "**Password:** [MASKED:secret]", {"secret"}, 1},
      {"- **DB password**: v", "- **DB password**: [MASKED:secret]", {"secret"}, 1},
      {"***Password***: Hunter2", "***Password***: [MASKED:secret]", {"secret"}, 1},
      {"__token:__ v", "__token:__ [MASKED:secret]", {"secret"}, 1},
      {"`__token__` = v", "`__token__` = [MASKED:secret]", {"secret"}, 1},
      {"`password`: `hunter2`", "`password`: [MASKED:secret]", {"secret"}, 1},
      {"**Password:** \"hunter2\"", "**Password:** \"[MASKED:secret]\"", {"secret"}, 1},
      {"**Password:**\u00A0hunter2", "**Password:**\u00A0[MASKED:secret]", {"secret"}, 1},
      // Marks that begin the value itself go with it, as before.
      {"password = __init__", "password = [MASKED:secret]", {"secret"}, 1},
      {"password=*secret*", "password=[MASKED:secret]", {"secret"}, 1},
      {"**Password:**Hunter2", "**Password:[MASKED:secret]", {"secret"}, 1},
      // A list item on a later line is no mark before a value.
      {"Values of `token_type_hint`:\n\n* refresh_token: a refresh token",
       "Values of `token_type_hint`:\n\n* refresh_token: [MASKED:secret] refresh token",
       {"secret"},
       1},
  });
  // Marks are never taken for the value.
  expect_unchanged({
      "**Password:** ",
      "**Password:**\n\nAsk the administrator.",
      "password: ****",
      "Reset your **password** today.",
      "**Password** must be 12 characters or more",
      "the password field",
      // Marks after a name do not carry it to a separator on a later line.
      "Call `get_id_token`\n\n:param request: the request",
      // A separator after the separator is no value.
      "Set it to ``password``::",
      "The ``api_key``:: setting",
      "**Password:** ::",
      "**Token**: =",
      "`secret` := 1",
  });
  // Without marks a name and its separator are read as before; with them a
  // value is still a value.
  expect_cases({
      {"password::", "password:[MASKED:secret]", {"secret"}, 1},
      {"token = :=", "token = [MASKED:secret]", {"secret"}, 1},
      {"``password``: x", "``password``: [MASKED:secret]", {"secret"}, 1},
  });
}

// A call that sets a named value (a PHP constant, an environment variable,
// a property) with a quoted secret name and a quoted value is a name and
// value.
TEST(MaskText, SetterCallWithASecretName) {
  expect_cases({
      {"define('DB_PASSWORD', 'v');", "define('DB_PASSWORD', '[MASKED:secret]');", {"secret"}, 1},
      {"define( \"DB_PASSWORD\" , \"v\" );",
       "define( \"DB_PASSWORD\" , \"[MASKED:secret]\" );",
       {"secret"},
       1},
      {"define(\n  'DB_PASSWORD',\n  'x y'\n);",
       "define(\n  'DB_PASSWORD',\n  '[MASKED:secret]'\n);",
       {"secret"},
       1},
      {"os.environ.setdefault(\"AWS_SECRET_ACCESS_KEY\", \"dev-only\")",
       "os.environ.setdefault(\"AWS_SECRET_ACCESS_KEY\", \"[MASKED:secret]\")",
       {"secret"},
       1},
      {"setenv(\"API_TOKEN\", \"v\", 1);",
       "setenv(\"API_TOKEN\", \"[MASKED:secret]\", 1);",
       {"secret"},
       1},
      {"os.putenv('PGPASSWORD', 'v')", "os.putenv('PGPASSWORD', '[MASKED:secret]')", {"secret"}, 1},
      {"os.Setenv(\"GITHUB_TOKEN\", \"v\")",
       "os.Setenv(\"GITHUB_TOKEN\", \"[MASKED:secret]\")",
       {"secret"},
       1},
      {"System.setProperty(\"db.password\", \"v\");",
       "System.setProperty(\"db.password\", \"[MASKED:secret]\");",
       {"secret"},
       1},
      {"localStorage.setItem('access_token', 'v')",
       "localStorage.setItem('access_token', '[MASKED:secret]')",
       {"secret"},
       1},
      {"\u2192define('DB_PASSWORD', 'v')",
       "\u2192define('DB_PASSWORD', '[MASKED:secret]')",
       {"secret"},
       1},
      // A flag after the value: a number or a boolean.
      {"setenv(\"API_TOKEN\", \"v\", 0)",
       "setenv(\"API_TOKEN\", \"[MASKED:secret]\", 0)",
       {"secret"},
       1},
      {"os.setenv('API_TOKEN', 'v', True)",
       "os.setenv('API_TOKEN', '[MASKED:secret]', True)",
       {"secret"},
       1},
      // A section before the option's name; the value is the last argument.
      {"cfg.set('mysql', 'password', 'v')",
       "cfg.set('mysql', 'password', '[MASKED:secret]')",
       {"secret"},
       1},
      {"config.set(SECTION,\n    \"db_password\", \"v\")",
       "config.set(SECTION,\n    \"db_password\", \"[MASKED:secret]\")",
       {"secret"},
       1},
      {"cfg.set('Credentials', 'aws_secret_access_key', 'v')",
       "cfg.set('Credentials', 'aws_secret_access_key', '[MASKED:secret]')",
       {"secret"},
       1},
  });
  expect_unchanged({
      "define('DB_HOST', 'localhost');",
      "define('DB_PASSWORD', '');",
      "define('DB_PASSWORD', getenv('DB_PASSWORD'));",
      "define('DB_PASSWORD_LENGTH', 12);",
      "define('DB_PASSWORD');",
      "undefine('DB_PASSWORD', 'v')",
      "setenv(\"API_TOKEN\", \"v\", \"x\")",
      // The value is the last argument: a section's name is no secret name's
      // value, nor an option's name the section's.
      "cfg.set('Credentials', 'aws_access_key_id', aws_access_key_id)",
      "boto.config.set(\"Credentials\", \"aws_secret_access_key\", secret_key)",
      "self.config.set('Credentials', 'gs_oauth2_refresh_token', refresh_token, 1)",
      "cfg.set('Credentials', 'region', 'us-east-1')",
      // Calls that only read, log or compute, and tuples.
      "config.get('Credentials', 'gs_json_port')",
      "boto.config.set('Credentials', 'gs_json_port', '8080')",
      "log.info('token', 'creating')",
      "open('keycert.passwd.pem', 'a+')",
      "crypt.crypt('mypassword', 'ab')",
      "scrypt('password', 'salt', 64)",
      "check(user, 'password', 'v')",
      "for name in ('access_token', 'refresh_token'):",
      "TokenInfo = namedtuple('TokenInfo', 'type string start end line')",
      "flag(\"password_stdin\", \"password-stdin\", \"read it from standard input\")",
  });
}

TEST(MaskText, ValuesThatStay) {
  expect_unchanged({
      "password: null",
      "password=?",
      "password = :pw_1",
      "password=${DB PASS}",
      "password=#{a b}",
      "secret: {{ vault secret }}",
      "password=$(cat_file)",
      "password=%(pw)s",
      "password = getenv(\"DB\")",
      "api_key: os.environ[\"KEY\"]",
      "token = process.env.TOKEN",
      "secret = config.get(\"s\")",
      "token = self._cache[key]",
      "password=\"\"",
  });
  expect_cases({
      // Only ${…}, #{…} and {{…}} may hold blanks; the others are cut there.
      {"password=$(cat f)", "password=[MASKED:secret] f)", {"secret"}, 1},
      {"password=%(p w)s", "password=[MASKED:secret] w)s", {"secret"}, 1},
      {"secret = 1abc(x)", "secret = [MASKED:secret]", {"secret"}, 1},
      {"password = :", "password = [MASKED:secret]", {"secret"}, 1},
      {"password = x", "password = [MASKED:secret]", {"secret"}, 1},
  });
}

TEST(MaskText, KeyIdsAndVendorTokens) {
  expect_cases({
      {"id=AKIAIOSFODNN7EXAMPLE.", "id=[MASKED:aws_key].", {"aws_key"}, 1},
      {"ASIAY34FZKBOKMUTVV7A", "[MASKED:aws_key]", {"aws_key"}, 1},
      {"xAKIAIOSFODNN7EXAMPLE AKIAIOSFODNN7EXAMPLEX",
       "xAKIAIOSFODNN7EXAMPLE AKIAIOSFODNN7EXAMPLEX",
       {},
       0},
      {"key sk-proj-abcdEFGH1234_-xy done", "key [MASKED:token] done", {"token"}, 1},
      {"ghp_0123456789abcdefghijABCDEFGHIJ", "[MASKED:token]", {"token"}, 1},
      {"glpat-abcdefghij012345", "[MASKED:token]", {"token"}, 1},
      {"xoxb-1234-5678-abcd and xoxp-0000000000",
       "[MASKED:token] and [MASKED:token]",
       {"token"},
       2},
      {"risk-abcdefghijklmnopqrs xoxa-1234567890 ghp_short",
       "risk-abcdefghijklmnopqrs xoxa-1234567890 ghp_short",
       {},
       0},
  });
}

TEST(MaskText, HighEntropy) {
  const std::string hex40 = "3f786850e387550fdab836ed7e6dc881de23001b";
  const std::string hex64 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  const std::string mixed = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
  const std::string temp = "/var/folders/zz/zyxvpxvq6csfxvn0n0000000000000/T/";
  expect_cases({
      {"commit " + hex40 + "\n", "commit " + hex40 + "\n", {}, 0},
      {"sha256 " + hex64, "sha256 [MASKED:high_entropy]", {"high_entropy"}, 1},
      {hex40 + "=", "[MASKED:high_entropy]", {"high_entropy"}, 1},
      {"aws_secret " + mixed, "aws_secret [MASKED:high_entropy]", {"high_entropy"}, 1},
      {"c2VjcmV0IHNlY3JldCBzZWNyZXQgc2VjcmV0IHNlY3JldA==",
       "[MASKED:high_entropy]",
       {"high_entropy"},
       1},
      // Ordinary words separated by "/" read as a path.
      {"src/components/navigation/sidebar/collapsible/index",
       "src/components/navigation/sidebar/collapsible/index",
       {},
       0},
      // Random-looking words before a file extension are a file name.
      {"assets/Xk9qLm2Pz7/Rt4Vb8Nc1/Qw3Er6Ty0Ui5Op2As.png",
       "assets/Xk9qLm2Pz7/Rt4Vb8Nc1/Qw3Er6Ty0Ui5Op2As.png",
       {},
       0},
      {"assets/Xk9qLm2Pz7/Rt4Vb8Nc1/Qw3Er6Ty0Ui5Op2As png",
       "[MASKED:high_entropy] png",
       {"high_entropy"},
       1},
      // Consonant runs are not words.
      {"bcdfghjklmnpqrstvwxzbcdfghjklmnpqrstvwxzAB1", "[MASKED:high_entropy]", {"high_entropy"}, 1},
      // Only lower-case letters and digits: not every class, stays.
      {"abcdefghij0123456789abcdefghij0123456789xyz",
       "abcdefghij0123456789abcdefghij0123456789xyz",
       {},
       0},
      {temp + "Xk9qLm2Pz7Rt4Vb8Nc1Qw3Er6Ty0Ui5Op2AsDf7Gh",
       temp + "[MASKED:high_entropy]",
       {"high_entropy"},
       1},
      {temp + "Xk9qLm2Pz7", temp + "Xk9qLm2Pz7", {}, 0},
  });
}

TEST(MaskText, KindsFollowPassOrder) {
  for (const std::string& text :
       {kRsaKey + "\nBearer abcdefghij", "Bearer abcdefghij\n" + kRsaKey}) {
    const Masked m = mask_text(text);
    EXPECT_THAT(m.kinds, ElementsAre("private_key", "bearer"));
    EXPECT_EQ(m.count, 2u);
  }
}

TEST(MaskText, MixedDocumentIsStable) {
  const std::string doc =
      "[core]\n\turl = https://ci:glpat-abcdefghij012345@gitlab.example.com/g/r.git\n"
      "DATABASE_URL=postgres://u:p%40ss@db/app\n"
      "<add key=\"StoragePassword\" value=\"${STORE}\" />\n"
      "curl -H 'Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig' x\n" +
      kRsaKey + "\nAKIAIOSFODNN7EXAMPLE\n";
  const Masked m = mask_text(doc);
  EXPECT_EQ(m.text,
            "[core]\n\turl = https://ci:[MASKED:url_password]@gitlab.example.com/g/r.git\n"
            "DATABASE_URL=postgres://u:[MASKED:url_password]@db/app\n"
            "<add key=\"StoragePassword\" value=\"${STORE}\" />\n"
            "curl -H 'Authorization: Bearer [MASKED:bearer]' x\n"
            "[MASKED:private_key]\n[MASKED:private_key]\n[MASKED:private_key]\n"
            "[MASKED:private_key]\n[MASKED:aws_key]\n");
  EXPECT_THAT(m.kinds, ElementsAre("private_key", "bearer", "url_password", "aws_key"));
  EXPECT_EQ(m.count, 5u);
  EXPECT_EQ(mask_text(m.text).text, m.text);
}

// Many places that look like the start of a match but are not at a word
// start, each followed by a long stretch the match would cover: masking stays
// one pass over the text instead of one per place.
TEST(MaskText, RejectedStartsDoNotRescanTheText) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "xkey='token' xlogin u password ";
  text += "value='v' p";
  const Masked m = mask_text(text);
  EXPECT_EQ(m.text, text);
  EXPECT_EQ(m.count, 0u);
}

TEST(MaskText, InvalidUtf8CannotCutAValueShort) {
  const Masked m = mask_text(
      "password=ab\xff"
      "cd");
  EXPECT_EQ(m.text, "password=[MASKED:secret]");
}

TEST(MaskText, ConcurrentCallersAgree) {
  const std::string text = "token: abc123 and Bearer abcdefghijkl\n" + kRsaKey;
  const std::string want = mask_text(text).text;
  std::vector<std::thread> threads;
  std::vector<std::string> got(8);
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 50; ++k) got[i] = mask_text(text).text;
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& g : got) EXPECT_EQ(g, want);
}

TEST(IsPlaceholderValue, Cases) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},        {"  ", true},
      {"NuLl", true},    {"?", true},
      {"[MASKED", true}, {"[MASKE", false},
      {"${X}", true},    {"${}", true},
      {"#{a}", true},    {"${", false},
      {"$()", true},     {"$(x", false},
      {"{{x}}", true},   {"{{}", false},
      {"%(pw)s", true},  {"%(pw)", false},
      {":name_1", true}, {":1name", false},
      {":", false},      {":a-b", false},
      {"x", false},      {" \u00A0null\u3000", true},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(is_placeholder_value(value), want) << value;
}

TEST(Markers, EveryWholeMarkerIsFound) {
  std::vector<Marker> found = {{0, 1}};
  add_markers_in("x [MASKED:secret] [MASKED:token]y [MASKED:cut", 10, found);
  EXPECT_EQ(found, (std::vector<Marker>{{0, 1}, {12, 27}, {28, 42}}));
}

}  // namespace
}  // namespace mask

namespace mask {
namespace {

// Every part of a value hides, however its form runs it on: a shell word
// that goes on after a closing single quote, a list item that happens to
// hold a secret word.
TEST(MaskText, NoPartOfAValueShows) {
  const std::string values[] = {
      "PASSWORD='p4ss\\'w0rdQZJX\n",
      "password = 'it\\'sQZJX\n",
      "passwords:\n  - a1QZJX\n  - MySecret2024QZJX\n  - c3QZJX\nx: 1\n",
      "passwords:\n  - \"Secret123QZJX\"\n  - otherQZJX\nx: 1\n",
      "password = <<EOT\n${a}\nhunter2QZJX}\nEOT\n",
  };
  for (const std::string& text : values) {
    const Masked m = mask_text(text);
    EXPECT_FALSE(m.text.contains("QZJX")) << text << "\n->\n" << m.text;
  }
}

// Ordinary text under a secret name's list stays: rules for passwords in
// prose, and the names of secrets a service is given.
TEST(MaskText, ListsOfProseAndNamesStay) {
  expect_unchanged({
      "Passwords:\n- must be at least 12 characters long\n- must contain a digit\n",
      "services:\n  web:\n    secrets:\n      - app_config\n      - server-cert\n",
  });
}

}  // namespace
}  // namespace mask
