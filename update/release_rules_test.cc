/*
 * Checks the release rules with two tables of cases, one for the file names per computer and one
 * for accepted and refused records. Each row is run through the real function and its values are
 * printed when it fails.
 */
#include "update/release_rules.h"

#include <gtest/gtest.h>

namespace remote::update {
namespace {

using Names = std::vector<std::string>;

TEST(AssetNames, ByKindSystemAndProcessor) {
  struct Case {
    ClientKind kind;
    const char* system;
    const char* processor;
    bool package;
    // An empty list stands for a computer no file is made for, such as windows on arm64 or any
    // system on riscv64.
    Names names;
  };
  const Case cases[] = {
      {ClientKind::Cli, "windows", "x86_64", false, {"orvo-windows-x86_64.zip"}},
      {ClientKind::Cli, "windows", "amd64", false, {"orvo-windows-x86_64.zip"}},
      {ClientKind::Cli, "windows", "arm64", false, {}},
      {ClientKind::Cli, "linux", "x86_64", false, {"orvo-linux-x86_64.tar.gz"}},
      {ClientKind::Cli, "macos", "aarch64", false, {"orvo-macos-arm64.tar.gz"}},
      {ClientKind::Cli, "linux", "riscv64", false, {}},
      {ClientKind::Cli, "freebsd", "x86_64", false, {}},
      {ClientKind::Desktop,
       "windows",
       "x86_64",
       false,
       {"orvo-desktop-windows-x86_64.exe", "orvo-desktop-windows-x86_64.zip"}},
      {ClientKind::Desktop,
       "macos",
       "x86_64",
       false,
       {"orvo-desktop-macos-universal.dmg", "orvo-desktop-macos-x86_64.dmg"}},
      {ClientKind::Desktop, "linux", "amd64", true, {"orvo-desktop-linux-x86_64.deb"}},
      {ClientKind::Desktop, "linux", "arm64", false, {"orvo-desktop-linux-arm64.tar.gz"}},
  };
  for (const Case& c : cases) {
    // The vectors are compared element by element, so the order of the names counts too: the
    // desktop .exe must come before the .zip.
    EXPECT_EQ(asset_names(c.kind, c.system, c.processor, c.package), c.names)
        << c.system << " " << c.processor;
  }
}

TEST(CheckRelease, RefusesBadHashSizeOrName) {
  const std::string hash(64, 'a');
  const std::string hash_msg =
      "서버가 SHA-256 값을 제공하지 않았거나 서버 폴더의 해시 목록과 파일이 일치하지 않아 "
      "업데이트하지 않았습니다. 관리자에게 문의하십시오.";
  const std::string name_msg = "서버가 알려 준 파일 이름을 쓸 수 없습니다.";
  struct Case {
    std::string sha;
    uint64_t size;
    std::string file;
    std::string error;  // empty: accepted
  };
  // The rows sit on both sides of each limit: 63, 64 and 65 digits, 'g' as the first letter past
  // the hexadecimal ones, and sizes 0, 1, 209715200 and 209715201. The bare "orvo-" is the
  // shortest accepted name.
  const Case cases[] = {
      {hash, 1, "orvo-linux-x86_64.tar.gz", ""},
      {std::string(64, 'F'), 209715200, "orvo-", ""},
      {std::string(63, 'a'), 10, "orvo-a", hash_msg},
      {std::string(65, 'a'), 10, "orvo-a", hash_msg},
      {std::string(63, 'a') + "g", 10, "orvo-a", hash_msg},
      {hash, 0, "orvo-a", "서버가 알려 준 파일 크기(0 바이트)가 받을 수 있는 범위 밖입니다."},
      {hash, 209715201, "orvo-a",
       "서버가 알려 준 파일 크기(209715201 바이트)가 받을 수 있는 범위 밖입니다."},
      {hash, 10, "orvo-../x", name_msg},
      {hash, 10, "orvo-a\\b", name_msg},
      {hash, 10, "orvo-a b", name_msg},
      {hash, 10, "my-orvo-a", name_msg},
      {hash, 10, "orvo", name_msg},
      {"", 0, "", hash_msg},  // the first failure wins
  };
  for (const Case& c : cases) {
    wire::Release r;
    // check_release does not read the version, so one fixed value serves all rows.
    r.version = "1.0";
    r.file = c.file;
    r.size = c.size;
    r.sha256 = c.sha;
    const auto checked = check_release(r);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.has_value()) << c.file << " " << c.size;
    } else {
      // Must be an ASSERT: the next line reads the error, which exists only after a refusal.
      ASSERT_FALSE(checked.has_value()) << c.file << " " << c.size;
      EXPECT_EQ(checked.error().render(), c.error);
    }
  }
}

}  // namespace
}  // namespace remote::update
