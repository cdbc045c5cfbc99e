/*
 * Parses whole command lines and compares a summary of the resulting model, so the outer parser,
 * the unwrapping and the inner parser are tested together. Encoded commands are built by
 * encode_command instead of being written out, which also lets one be nested in another. The two
 * decoders are then tested alone, on broken input as well.
 */
#include "remote/shell/unwrap.h"

#include <gtest/gtest.h>

#include "remote/shell/parse_cmd.h"
#include "remote/shell/parse_ps.h"

namespace remote::ps {
namespace {

// The Base64 form of a text's UTF-16LE bytes, as -EncodedCommand takes it.
std::string encode_command(std::u16string_view text) {
  std::string bytes;
  for (char16_t u : text) {
    // Low byte first: 'h' is written as 68 00.
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes make four characters. A last group of one byte gives two characters and "==", a
  // group of two gives three and "=".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// `line` is written in the syntax of `shell`, the outer one. `want` lists the recorded commands as
// program(arguments) joined by " ; ", with " !dyn" at the end when the model is marked dynamic.
struct Case {
  Shell shell;
  std::string line;
  std::string want;
};

TEST(UnwrapShellCall, NestedShellsAreReadWithTheirOwnParser) {
  // These 23 characters make 46 bytes, one more than a multiple of three, so the Base64 form ends
  // in "==" by itself. The "==junk" added in one case therefore lies after the first '=' and is
  // not read.
  const std::string encoded = encode_command(u"Remove-Item x; Get-Date");
  const Case cases[] = {
      {Shell::PowerShell, "pwsh -NoProfile -Command 'Remove-Item x'", "remove-item(x)"},
      {Shell::PowerShell, "powershell -enc " + encoded, "remove-item(x) ; get-date()"},
      {Shell::PowerShell, "powershell -EncodedCommand " + encoded + "==junk",
       "remove-item(x) ; get-date()"},
      {Shell::Cmd, "powershell.exe -NoP -ec " + encoded, "remove-item(x) ; get-date()"},
      {Shell::PowerShell, "powershell -enc %%%", "powershell(-enc,%%%) !dyn"},
      {Shell::PowerShell, "powershell -enc", "powershell(-enc) !dyn"},
      {Shell::PowerShell, "pwsh -File x.ps1", "pwsh(-file,x.ps1)"},
      {Shell::PowerShell, "pwsh x.ps1", "pwsh(x.ps1)"},
      {Shell::PowerShell, "pwsh -NoLogo", "pwsh(-nologo)"},
      {Shell::PowerShell, "pwsh Get-Date", "get-date()"},
      {Shell::Cmd, "powershell -ExecutionPolicy Bypass -w hidden iex x",
       "invoke-expression(x)@iex !dyn"},
      {Shell::Cmd, "pwsh -wd C:\\ -Comm Remove-Item a", "remove-item(a)"},
      {Shell::PowerShell, "cmd /c 'del a'", "del(a)"},
      {Shell::PowerShell, "cmd.exe /C \"rd /s /q x\"", "rd(/s,/q,x)"},
      {Shell::Cmd, "cmd /c \"del a\"", "del(a)"},
      {Shell::Cmd, "cmd /d /s /c \"\"del a\" & del b\"", "del(a) ; del(b)"},
      {Shell::Cmd, "cmd /k", ""},
      {Shell::Cmd, "cmd /q", "cmd(/q)"},
      {Shell::PowerShell, "bash -lc 'rm -rf b'", "rm(-rf,b)"},
      {Shell::Cmd, "bash -c \"rm -rf b\"", "rm(-rf,b)"},
      {Shell::Cmd, "bash -c", "bash(-c)"},
      {Shell::Cmd, "sh script.sh", "sh(script.sh)"},
      {Shell::PowerShell, "wsl -d Ubuntu -- rm -rf x", "rm(-rf,x)"},
      {Shell::PowerShell, "wsl -u root --cd /tmp ls -la", "ls(-la)"},
      {Shell::Cmd, "wsl -e sudo rm x", "rm(x)"},
      {Shell::PowerShell, "wsl --help", "wsl(--help)"},
      {Shell::Sh, "bash -c 'pwsh -c Remove-Item x'", "pwsh(-c,Remove-Item,x)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(summarize(parse_command(c.line, c.shell)), c.want)
        << shell_wire_name(c.shell) << ": " << c.line;
}

// Each nested shell is one level deeper; the fifth level is not read.
TEST(UnwrapShellCall, NestingStopsAtTheDepthLimit) {
  EXPECT_EQ(summarize(cmdexe::parse_new("cmd /c cmd /c cmd /c cmd /c del a")), "del(a)");
  // One call more than above: the innermost text is not read, so del is not recorded and only the
  // mark remains. The outer cmd calls leave no command either, as they count as unwrapped.
  EXPECT_EQ(summarize(cmdexe::parse_new("cmd /c cmd /c cmd /c cmd /c cmd /c del a")), " !dyn");
  // PowerShell -> cmd.exe -> bash -> sh, each read by its own parser.
  EXPECT_EQ(summarize(parse("cmd /c 'bash -c \"sh -c x\"'")), "x()");
  std::string line = "rm x";
  // Each round wraps the whole line in one more encoded call, five in all. Copying char by char
  // into UTF-16 is right only because the line stays plain ASCII.
  for (int k = 0; k < 5; ++k)
    line = "pwsh -enc " + encode_command(std::u16string(line.begin(), line.end()));
  EXPECT_EQ(summarize(parse(line)), " !dyn");
}

TEST(DecodeBase64, Cases) {
  EXPECT_EQ(decode_base64("aGk="), "hi");
  EXPECT_EQ(decode_base64("  aGk=  "), "hi");
  EXPECT_EQ(decode_base64("aGk=%%%"), "hi");  // what follows '=' is ignored
  EXPECT_EQ(decode_base64("aGkh"), "hi!");
  EXPECT_EQ(decode_base64("aG"), "h");  // leftover bits dropped
  // '+' is 62 and '/' is 63, so the bits 111110 111111 111110 111111 regroup into fb ff bf.
  EXPECT_EQ(decode_base64("+/+/"), std::string("\xfb\xff\xbf", 3));
  EXPECT_EQ(decode_base64(""), "");
  // Only the ends are trimmed, so a blank inside fails, and so does '-', which belongs to the
  // URL-safe alphabet.
  EXPECT_EQ(decode_base64("aG k="), std::nullopt);
  EXPECT_EQ(decode_base64("aGk-"), std::nullopt);
}

TEST(DecodeUtf16le, Cases) {
  // The explicit lengths keep the zero bytes, at which a plain literal would end.
  EXPECT_EQ(decode_utf16le(std::string("h\0i\0", 4)), "hi");
  EXPECT_EQ(decode_utf16le(std::string("\x5c\xd5", 2)), "\xED\x95\x9C");              // U+D55C
  // The surrogates D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(decode_utf16le(std::string("\x3d\xd8\x00\xde", 4)), "\xF0\x9F\x98\x80");  // U+1F600
  // Half a unit, a high surrogate at the end, a pair in the wrong order and a high surrogate
  // before a letter each fail the whole text; no replacement character is put in.
  EXPECT_EQ(decode_utf16le(std::string("h\0i", 3)), std::nullopt);
  EXPECT_EQ(decode_utf16le(std::string("\x3d\xd8", 2)), std::nullopt);
  EXPECT_EQ(decode_utf16le(std::string("\x00\xde\x3d\xd8", 4)), std::nullopt);
  EXPECT_EQ(decode_utf16le(std::string("\x3d\xd8h\0", 4)), std::nullopt);
  EXPECT_EQ(decode_utf16le(""), "");
}

}  // namespace
}  // namespace remote::ps
