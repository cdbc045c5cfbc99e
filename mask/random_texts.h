// Random texts for the masker's tests: made of the pieces secrets are made
// of, the same each run.
//   RandomTexts texts(pieces, seed, longest); texts.next()
//   secret_pieces(): names, separators, quotes, calls, line ends, values,
//     the shapes of keys and tokens, block scalar headers, escapes and
//     continuations.
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace mask {

// Texts of 1 to `longest` pieces picked at random, the same each run.
class RandomTexts {
 public:
  RandomTexts(std::vector<std::string> pieces, unsigned seed, int longest)
      : pieces_(std::move(pieces)),
        random_(seed),
        pick_(0, pieces_.size() - 1),
        length_(1, longest) {}
  std::string next() {
    std::string text;
    for (int n = length_(random_); n > 0; --n) text += pieces_[pick_(random_)];
    return text;
  }

 private:
  std::vector<std::string> pieces_;
  std::mt19937 random_;
  std::uniform_int_distribution<size_t> pick_;
  std::uniform_int_distribution<int> length_;
};

inline std::vector<std::string> secret_pieces() {
  return {
      "password",
      "passwd",
      "pwd",
      "secret",
      "api_key",
      "ACCESS-KEY",
      "token",
      "credential",
      "Bearer",
      "login",
      "alice",
      "=",
      ":",
      " = ",
      "\"",
      "'",
      "<",
      ">",
      "</",
      "(",
      ")",
      ",",
      "setenv",
      "define",
      "cfg.set",
      "'Credentials'",
      "section",
      "True",
      "1",
      "name",
      "key",
      "value",
      "add ",
      "\n",
      "\n\n",
      "\r\n",
      "  ",
      "\t",
      "hunter2xyz",
      "s3cr3t-value",
      "-----BEGIN RSA PRIVATE KEY-----",
      "-----END RSA PRIVATE KEY-----",
      "MIIBOgIBAAJBAKj34",
      "https://u:p@h",
      "h:1:d:u:pw",
      "AKIAIOSFODNN7EXAMPLE",
      "ghp_0123456789abcdefghij01",
      "sk-0123456789abcdefABCD",
      "xoxb-0123456789ab",
      "glpat-0123456789abcdefgh",
      "QmFzZTY0IGVuY29kZWQgdGV4dCB0aGF0IGlzIGxvbmcgZW5vdWdo",
      "${X}",
      "null",
      "**",
      "`",
      "x",
      "int f();",
      "// note",
      "|",
      ">-",
      " # c",
      "\\",
      "\\\"",
      "- ",
      "if ",
      "export ",
      "Q7w=Zx9",
      ": !!binary |\n  ",
      "secret: &db\xC2\xA0>-\n\t",
      "=\"ab\\\n",
      ": 'cd\\\r\n",
      "b'",
      "rb\"",
      "f\"{x}\"",
      "''",
      " \\\n  \"",
      "\"\"\"",
      "\'\'\'",
      " = <<EOT\n",
      "\nEOT\n",
      "=\"\n",
      ":\n  - ",
      "\n- ",
      "\xC5\xBF"
      "ecret",
      "to\xE2\x84\xAA"
      "en",
  };
}

}  // namespace mask
