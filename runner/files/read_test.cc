#include "runner/files/read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/sha256.h"
#include "runner/files/test_folder.h"

namespace orvo::files {
namespace {

namespace wire = remote::wire;

// "한글" in EUC-KR.
const std::string kEucHangul = "\xc7\xd1\xb1\xdb";

TEST(ReadText, LimitsAndDecoding) {
  TestFolder f;
  f.write("empty", "");
  f.write("abc", "abc");
  f.write("utf8", "ab\xea\xb0\x80");  // "ab가"
  f.write("euc", "x " + kEucHangul + " y");
  f.write("latin1", "caf\xe9 cr\xe8me");
  struct Case {
    const char* name;
    uint64_t max;
    std::string text;
    bool truncated;
  };
  const Case cases[] = {
      {"abc", 0, "", true},
      {"empty", 0, "", false},
      {"abc", 3, "abc", false},
      {"utf8", 4, "ab\xef\xbf\xbd", true},  // the cut split 가: one U+FFFD
      {"euc", 100, "x 한글 y", false},
      {"euc", 5, "x 한", true},  // the cut fell inside 글: decoded without its lead byte
      {"latin1", 100, "caf\xef\xbf\xbd cr\xef\xbf\xbdme", false},  // no Hangul: not EUC-KR
  };
  for (const auto& [name, max, text, truncated] : cases) {
    const auto t = reply_as<wire::reply::Text>(read_text(f.paths, {name, max}));
    EXPECT_EQ(t.text, text) << name << " " << max;
    EXPECT_EQ(t.truncated, truncated) << name << " " << max;
  }
}

// A file in UTF-16 is read, line by line too, as the text its mark says it
// holds, and masked as such: no secret shows between its NUL bytes.
TEST(ReadText, Utf16IsReadAndMaskedAsItsText) {
  TestFolder f;
  const std::string plain = "MODE=dev\r\npassword=QZJXsecret1234\r\n";
  for (const bool big : {false, true}) {
    for (const char* name : {"settings.txt", ".env"}) {
      const std::string bytes = utf16_with_mark(plain, big);
      f.write(name, bytes);
      const std::string what = std::string(name) + (big ? " BE" : " LE");
      for (uint64_t max = 0; max <= bytes.size() + 1; ++max) {
        const auto t = reply_as<wire::reply::Text>(read_text(f.paths, {name, max}));
        EXPECT_EQ(t.text.find("QZJXsec"), std::string::npos) << what << " " << max << t.text;
        EXPECT_EQ(t.text.find('\0'), std::string::npos) << what << " " << max;
      }
      const auto whole = reply_as<wire::reply::Text>(read_text(f.paths, {name, 1000}));
      EXPECT_NE(whole.text.find("password="), std::string::npos) << what << ": " << whole.text;
      const auto line = std::get<wire::reply::Line>(read_lines(f.paths, {name, 2}));
      EXPECT_EQ(line.total, 2u) << what;
      ASSERT_TRUE(line.text) << what;
      EXPECT_TRUE(line.text->starts_with("password=")) << what << ": " << *line.text;
      EXPECT_EQ(line.text->find("QZJX"), std::string::npos) << what << ": " << *line.text;
      EXPECT_EQ(line.sha256, orvo::util::sha256_hex(bytes));
    }
  }
  // Plain text read as it stands.
  f.write("plain.txt", utf16_with_mark("x = 1\n\xE9", false));
  EXPECT_EQ(reply_as<wire::reply::Text>(read_text(f.paths, {"plain.txt", 100})).text,
            "x = 1\n\xC3\xA9");
}

// The bytes a text in UTF-16 (little end first) is made of: each character
// of the UTF-8 text as its code unit(s).
std::string utf16le_bytes(std::string_view utf8) {
  std::string out;
  const auto unit = [&](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    if (cp < 0x10000) {
      unit(cp);
    } else {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// A mark the bytes after it do not follow: 8-bit text behind "\xFF\xFE"
// read as UTF-16 pairs its bytes into characters that masking sees no name
// in, while each character still carries two of the secret's bytes.
// Nothing read, whole or as a line, gives the secret back in any form.
TEST(ReadText, TextBehindAForeignMarkKeepsItsSecretMasked) {
  TestFolder f;
  const std::string plain = "password=QZJXsecret1234abcd\n";
  for (const std::string lead : {"", "x"}) {  // both pairings of the bytes
    for (const char* name : {"notes.txt", ".env"}) {
      const std::string bytes = "\xFF\xFE" + lead + plain;
      f.write(name, bytes);
      const std::string what = std::string(name) + " lead '" + lead + "'";
      std::vector<std::string> shown;
      shown.push_back(reply_as<wire::reply::Text>(read_text(f.paths, {name, 1000})).text);
      const auto line = std::get<wire::reply::Line>(read_lines(f.paths, {name, 1}));
      if (line.text) shown.push_back(*line.text);
      for (const std::string& text : shown) {
        EXPECT_EQ(text.find("QZJXsec"), std::string::npos) << what << ": " << text;
        for (const std::string& behind : {utf16le_bytes(text), utf16le_bytes("x" + text)})
          EXPECT_EQ(behind.find("QZJXsec"), std::string::npos) << what << ": " << text;
      }
    }
  }
}

// A folder swapped back and forth for a link to a folder outside while reads
// run: the check passes on the real folder, the open must not then follow
// the link. No read returns what lies outside.
TEST(ReadText, AFolderSwappedForALinkNeverLeadsOutside) {
  TestFolder f;
  testing_support::TempDir outside;
  outside.write("f.txt", "outside");
  f.write("sub/f.txt", "inside");
  int leaked = 0;
  {
    FolderSwapper swapping(f, "sub", outside.path());
    for (int i = 0; i < 2000; ++i) {
      const wire::Reply r = read_text(f.paths, {"sub/f.txt", 100});
      const auto* text = std::get_if<wire::reply::Text>(&r);
      if (text != nullptr && text->text != "inside") ++leaked;
    }
  }
  EXPECT_EQ(leaked, 0);
  EXPECT_EQ(reply_as<wire::reply::Text>(read_text(f.paths, {"sub/f.txt", 100})).text, "inside");
}

TEST(DecodeEucKr, OnlyCleanKoreanWithoutNul) {
  EXPECT_EQ(decode_euc_kr(kEucHangul), "한글");
  EXPECT_EQ(decode_euc_kr("한글"), std::nullopt);         // valid UTF-8
  EXPECT_EQ(decode_euc_kr("ok \xea\xb0"), std::nullopt);  // UTF-8 cut at the end
  EXPECT_EQ(decode_euc_kr(kEucHangul + std::string(1, '\0')), std::nullopt);
  EXPECT_EQ(decode_euc_kr("\xc7\xd1\x80"), std::nullopt);  // malformed EUC-KR
  EXPECT_EQ(decode_euc_kr("\xa1\xa2"), std::nullopt);      // EUC-KR, no Hangul
}

TEST(ReadText, SecretsAreMasked) {
  TestFolder f;
  const std::string key = "AKIAIOSFODNN7EXAMPLE";
  f.write(".env", "DB_PASSWORD=hunter2-very-secret\nMODE=dev\n");
  f.write("notes.txt", "prefix " + key + " after\n");
  const auto env = reply_as<wire::reply::Text>(read_text(f.paths, {".env", 1000}));
  EXPECT_EQ(env.text.find("hunter2"), std::string::npos) << env.text;
  EXPECT_NE(env.text.find("DB_PASSWORD"), std::string::npos) << env.text;
  // A limit that cuts the key in half must not let its first half out.
  for (uint64_t max = 8; max < 7 + key.size(); ++max) {
    const auto cut = reply_as<wire::reply::Text>(read_text(f.paths, {"notes.txt", max}));
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.text.find("AKIAIOSF"), std::string::npos) << max << ": " << cut.text;
  }
  EXPECT_EQ(reply_as<wire::reply::Text>(read_text(f.paths, {"notes.txt", 1000})).text.find(key),
            std::string::npos);
}

// A long file cut inside a secret far from its start: the text before the
// secret comes back as it is, the secret as markers, none of it in clear.
TEST(ReadText, ASecretTheCutSplitsFarIntoALongFileIsMaskedWhole) {
  std::string filler;
  for (int i = 0; filler.size() < 100000; ++i) filler += "filler line " + std::to_string(i) + "\n";
  std::string body;  // a private key whose block starts far before the cut
  for (int i = 0; body.size() < 70000; ++i)
    body += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY" + std::to_string(i) + "\n";
  const std::string key = "-----BEGIN RSA PRIVATE KEY-----\n" + body;
  // Each line of the key before the cut, one the cut splits too, is a marker.
  const std::string before_cut = key.substr(0, 69000);
  std::string key_masked;
  for (size_t n = std::ranges::count(before_cut, '\n'); n > 0; --n)
    key_masked += "[MASKED:private_key]\n";
  if (!before_cut.ends_with('\n')) key_masked += "[MASKED:private_key]";
  struct Case {
    std::string name, text, secret;
    size_t cut_into;  // bytes of the secret before the cut
    std::string want;
  };
  const Case cases[] = {
      {"key.txt", filler + "prefix AKIAIOSFODNN7EXAMPLE after\n", "AKIAIOSFODNN7EXAMPLE", 10,
       filler + "prefix [MASKED:aws_key]"},
      {"pem.txt", filler + key + "-----END RSA PRIVATE KEY-----\nend\n", key, 69000,
       filler + key_masked},
  };
  for (const Case& c : cases) {
    TestFolder f;
    f.write(c.name, c.text);
    const uint64_t max = c.text.find(c.secret) + c.cut_into;
    const auto t = reply_as<wire::reply::Text>(read_text(f.paths, {c.name, max}));
    EXPECT_TRUE(t.truncated) << c.name;
    EXPECT_EQ(t.text, c.want) << c.name;
  }
}

TEST(ReadText, FoldersMissingPathsAndOddFiles) {
  TestFolder f;
  f.write("docs/b.md", "b");
  f.write("docs/a.md", "a");
  ASSERT_EQ(::mkfifo(f.dir.file("pipe").c_str(), 0600), 0);
  const auto folder = err_of(read_text(f.paths, {"docs", 10}));
  EXPECT_EQ(folder.code, ErrCode::NotFound);
  EXPECT_TRUE(folder.message.starts_with("파일이 아닙니다\n- 폴더입니다(파일이 아님): "))
      << folder.message;
  const auto missing = err_of(read_text(f.paths, {"docs/c.md", 10}));
  EXPECT_TRUE(missing.message.starts_with("없는 경로입니다: docs/c.md\n- 가장 가까운 있는 폴더: "))
      << missing.message;
  // A FIFO is refused at once instead of waiting for a writer.
  const auto pipe = err_of(read_text(f.paths, {"pipe", 10}));
  EXPECT_EQ(pipe.message, "파일이 아닙니다");
  EXPECT_EQ(err_of(read_media(f.paths, {"pipe", 0})).message, "파일이 아닙니다");
  EXPECT_EQ(err_of(read_lines(f.paths, {"pipe", 1})).message, "읽을 수 없는 파일입니다");
  EXPECT_EQ(err_of(read_text(f.paths, {"../x", 10})).code, ErrCode::Outside);
}

TEST(ReadMedia, ImagesAndPdfInChunks) {
  TestFolder f;
  const std::string png_head = "\x89PNG\r\n\x1a\n";
  // The limit is 20 MiB: a file of exactly that passes, one byte more is refused.
  constexpr uint64_t kLimit = 20 * 1024 * 1024;
  std::string png = png_head + std::string(kLimit - png_head.size(), 'p');
  f.write("big.png", png);
  f.write("small.pdf", "%PDF-1.4 hi");
  f.write("fake.png", "just text");
  f.write(".env", png_head);
  const wire::Reply whole = read_media(f.paths, {"big.png", 0});
  const auto& bytes = std::get<wire::reply::Bytes>(whole);
  EXPECT_EQ(bytes.total, kLimit);
  EXPECT_EQ(bytes.b64.size(), kMediaChunk / 3 * 4);
  EXPECT_TRUE(bytes.b64.starts_with("iVBORw0K")) << bytes.b64.substr(0, 16);
  const wire::Reply tail = read_media(f.paths, {"big.png", kLimit - 1});
  EXPECT_EQ(std::get<wire::reply::Bytes>(tail).b64, "cA==");
  EXPECT_EQ(std::get<wire::reply::Bytes>(read_media(f.paths, {"big.png", kLimit})).b64, "");
  EXPECT_EQ(std::get<wire::reply::Bytes>(read_media(f.paths, {"small.pdf", 0})).b64,
            "JVBERi0xLjQgaGk=");
  f.write("big.png", png + "p");
  const std::string refused = "그림·PDF 가 아니거나 20MB 를 넘습니다";
  EXPECT_EQ(err_of(read_media(f.paths, {"big.png", 0})).message, refused);
  EXPECT_EQ(err_of(read_media(f.paths, {"fake.png", 0})).message, refused);
  const auto secret = err_of(read_media(f.paths, {".env", 0}));
  EXPECT_EQ(secret.code, ErrCode::Refused);
  EXPECT_EQ(secret.message, "비밀 파일은 그림이나 PDF 로 읽지 않습니다");
}

TEST(ReadLines, CountsLinesAndMasksTheLine) {
  TestFolder f;
  struct Case {
    std::string content;
    uint64_t line;
    std::optional<std::string> text;
    uint64_t total;
  };
  const Case cases[] = {
      {"a\r\nb", 1, "a", 2},
      {"a\r\nb", 2, "b", 2},
      {"a\n", 1, "a", 1},
      {"a\n", 2, std::nullopt, 1},
      {"", 1, std::nullopt, 0},
      {"a\rb\n", 1, "a\rb", 1},  // a lone CR stays
      {"x\ny", 0, std::nullopt, 2},
      {std::string("a\0\nb", 4), 2, std::nullopt, 2},  // NUL: no text
      {"k\ntoken AKIAIOSFODNN7EXAMPLE\n", 2, "token [MASKED:aws_key]", 2},
  };
  for (const auto& [content, line, text, total] : cases) {
    f.write("f.txt", content);
    const wire::Reply r = read_lines(f.paths, {"f.txt", line});
    const auto& got = std::get<wire::reply::Line>(r);
    EXPECT_EQ(got.text, text) << content;
    EXPECT_EQ(got.total, total) << content;
    EXPECT_EQ(got.sha256, orvo::util::sha256_hex(content));
  }
}

// A line is masked as it stands in the whole file: a secret that runs across
// lines comes back masked whichever of its lines is asked for, and the lines
// keep the file's numbering.
TEST(ReadLines, ASecretAcrossLinesIsMaskedAsInTheWholeFile) {
  TestFolder f;
  const std::string body = "MIIEowIBAAKCAQEA1xq0ZaH7bQ";
  const std::string bundle(kKeyAndCertificateBlock);
  struct Case {
    std::string name, content;
    uint64_t line;
    std::string text;
    uint64_t total;
  };
  const Case cases[] = {
      {"config.yaml", "db:\n  password:\n    hunter2-Very-Secret-9\n  host: x\n", 3,
       "    [MASKED:secret]", 4},
      {"config.yaml", "db:\n  password:\n    hunter2-Very-Secret-9\n  host: x\n", 4, "  host: x",
       4},
      {"app.json", "{\"client_secret\":\n \"abcdefghijklmnopqrstuv\"}\n", 2,
       " \"[MASKED:secret]\"}", 2},
      // The last, short line of a key's body, and a long one.
      {"deploy.txt",
       "key:\n-----BEGIN RSA PRIVATE KEY-----\n" + body + body +
           "\nq0ZaH7bQ==\n"
           "-----END RSA PRIVATE KEY-----\nend\n",
       4, "[MASKED:private_key]", 6},
      {"deploy.txt",
       "key:\n-----BEGIN RSA PRIVATE KEY-----\n" + body + body +
           "\nq0ZaH7bQ==\n"
           "-----END RSA PRIVATE KEY-----\nend\n",
       3, "[MASKED:private_key]", 6},
      {"deploy.txt",
       "key:\n-----BEGIN RSA PRIVATE KEY-----\n" + body + body +
           "\nq0ZaH7bQ==\n"
           "-----END RSA PRIVATE KEY-----\nend\n",
       6, "end", 6},
      // A key and a certificate in one block: the key's body shows the line
      // of its marker, and the blank line after it is blank.
      {"tls.yaml", bundle, 4, "    [MASKED:secret]", 10},
      {"tls.yaml", bundle, 6, "", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content + " line " + std::to_string(c.line));
    f.write(c.name, c.content);
    const auto got = std::get<wire::reply::Line>(read_lines(f.paths, {c.name, c.line}));
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.total, c.total);
    EXPECT_EQ(got.sha256, orvo::util::sha256_hex(c.content));
  }
}

// The n-th line of a read is the line `line` n gives: a masked stretch keeps
// the line ends it covers, in a plain file and in one masked whole.
TEST(ReadText, KeepsTheLinesThatLineNumbers) {
  TestFolder f;
  const std::string body = "MIIEowIBAAKCAQEA1xq0ZaH7bQ";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"deploy.yaml", "tls:\n  key: |\n    -----BEGIN RSA PRIVATE KEY-----\n    " + body +
                          "\n    " + body +
                          "\n    q0ZaH7bQ==\n    -----END RSA PRIVATE KEY-----\n"
                          "  host: db.example.com\nport: 5432\n"},
      {"pem.py",
       "BEGIN = \"-----BEGIN RSA PRIVATE KEY-----\"\r\n"
       "END = \"-----END RSA PRIVATE KEY-----\"\r\nprint(BEGIN)\r\n"},
      {"notes.txt", "<password>one\ntwo\n</password>\n<add key=\"ApiKey\" value=\"a\nb\" />\nz\n"},
      {"tls.yaml", std::string(kKeyAndCertificateBlock)},
      {".env",
       "A=1\nKEY=\"-----BEGIN PRIVATE KEY-----\n" + body + "\n-----END PRIVATE KEY-----\"\nB=2\n"},
  };
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    f.write(name, content);
    read_agrees_with_line_reads(f, name);
  }
}

TEST(ReadLines, SizeLimitAndOddPaths) {
  TestFolder f;
  f.write("limit.txt", std::string(kLineFileLimit, 'a'));
  f.write("over.txt", std::string(kLineFileLimit + 1, 'a'));
  f.mkdir("dir");
  EXPECT_EQ(std::get<wire::reply::Line>(read_lines(f.paths, {"limit.txt", 0})).total, 1u);
  EXPECT_EQ(err_of(read_lines(f.paths, {"over.txt", 1})).message, "읽을 수 없는 파일입니다");
  EXPECT_EQ(err_of(read_lines(f.paths, {"dir", 1})).message, "읽을 수 없는 파일입니다");
  EXPECT_EQ(err_of(read_lines(f.paths, {"nope", 1})).message, "없는 경로입니다: nope");
}

}  // namespace
}  // namespace orvo::files

namespace orvo::files {
namespace {

// A read cut inside a value whose closing mark lies past all the read looks
// at: the lines of the value before the cut stay masked.
TEST(ReadText, AValueWhoseEndLiesPastTheCutIsMaskedToTheCut) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += "SEKRET-" + std::to_string(i) + "-line-of-the-value\n";
  const std::pair<std::string, std::string> files[] = {
      {"main.tf", "password = <<EOT\n" + body + "EOT\nx = 1\n"},
      {"cfg.py", "password = \"\"\"\n" + body + "\"\"\"\nx = 1\n"},
      {"app.env", "PASSWORD=\"\n" + body + "\"\nX=1\n"},
      {"run.sh", "export PASSWORD='p4ss\\'" + body.substr(0, 20) + "\n"},
  };
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    TestFolder f;
    f.write(name, content);
    const auto got = reply_as<wire::reply::Text>(read_text(f.paths, {name, 300}));
    EXPECT_FALSE(got.text.contains("SEKRET")) << got.text;
  }
  // The same opener under an ordinary name is no value: the text reads as
  // it is.
  TestFolder f;
  const std::string doc = "doc = \"\"\"\n" + body;
  f.write("doc.py", doc);
  EXPECT_EQ(reply_as<wire::reply::Text>(read_text(f.paths, {"doc.py", 300})).text,
            doc.substr(0, 300));
}

}  // namespace
}  // namespace orvo::files

namespace orvo::files {
namespace {

// A read cut inside a value that opens with an interpolation ("${a}") and
// whose lines end in "}", at a line end, with the value's end further on
// than the read looks: what the read holds of it reads as a placeholder, but
// the whole value does not. Its lines before the cut stay masked.
TEST(ReadText, AValueThatLooksLikeAPlaceholderUpToTheCutIsMaskedToTheCut) {
  std::string body = "${a}\n";
  // Lines of 17 bytes: the 4097 bytes read past the cut end at a line end.
  for (int i = 0; i < 2000; ++i) body += "SEKRET-" + std::to_string(10000000 + i) + "}\n";
  body += "SEKRET-last\n";
  const std::pair<std::string, std::string> files[] = {
      {"main.tf", "password = <<EOT\n"},
      {"cfg.py", "password = \"\"\"\n"},
      {"app.env", "PASSWORD=\"\n"},
  };
  const std::pair<std::string, std::string> ends[] = {
      {"main.tf", "EOT\nx = 1\n"}, {"cfg.py", "\"\"\"\nx = 1\n"}, {"app.env", "\"\nX=1\n"}};
  for (size_t k = 0; k < std::size(files); ++k) {
    const auto& [name, opener] = files[k];
    SCOPED_TRACE(name);
    TestFolder f;
    f.write(name, opener + body + ends[k].second);
    // Read whole, the value is masked.
    ASSERT_FALSE(
        reply_as<wire::reply::Text>(read_text(f.paths, {name, 1 << 20})).text.contains("SEKRET"));
    // The opener, "${a}" and fifty lines of the value.
    const uint64_t limit = opener.size() + 5 + 50 * 17;
    const auto got = reply_as<wire::reply::Text>(read_text(f.paths, {name, limit}));
    EXPECT_TRUE(got.truncated);
    EXPECT_FALSE(got.text.contains("SEKRET")) << got.text.substr(0, 200);
  }
}

}  // namespace
}  // namespace orvo::files
