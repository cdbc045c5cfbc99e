/*
 * Pins down what the list reader totals, what it refuses and with which message. Accepted lists
 * are checked for member count and byte sum, up to the 64-bit ceiling; refused ones run through a
 * table that tells a kind not allowed from a line that cannot be read.
 */
#include "os/tar_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvo::os {
namespace {

// Both texts must match the reader's word for word, since the cases compare the whole rendered
// error.
const std::string kRefused = "받은 묶음에 보통 파일, 폴더, 링크가 아닌 항목이 있어 풀지 않았습니다";
const std::string kUnreadable = "받은 묶음의 목록을 읽지 못했습니다";

TEST(TarListing, CountsMembersAndTheBytesOfRegularFiles) {
  // Blanks, an escaped newline and a link arrow in the names do not matter to a reader that stops
  // after the size field.
  const std::string listing =
      "drwxr-xr-x 0/0               0 2024-01-02 03:04 ./\n"
      "-rwxr-xr-x 1000/1000      1234 2024-01-02 03:04 ./bin/chrome\n"
      "-rw-r--r-- 0/0               6 2024-01-02 03:04 ./a b\\nc\n"
      "lrwxrwxrwx 0/0               0 2024-01-02 03:04 ./lnk -> /etc\n"
      "hrw-r--r-- 0/0               0 2024-01-02 03:04 ./hard link to ./a b\\nc\n"
      "-rwsr-sr-x 0/0        99999999 2024-01-02 03:04 ./big\n";
  const auto read = read_tar_listing(listing);
  ASSERT_TRUE(read.has_value()) << read.error().render();
  EXPECT_EQ(read->members, 6u);
  // Only the three '-' lines add bytes, 100001239 in all.
  EXPECT_EQ(read->file_bytes, 1234u + 6u + 99999999u);

  EXPECT_EQ(read_tar_listing("").value().members, 0u);
  // Sizes past what 64 bits hold stop at the largest.
  const std::string huge = "-rw-r--r-- 0/0 18446744073709551615 2024-01-02 03:04 a\n";
  // The first member fills the total, the second finds no room left, and the third's size already
  // saturates while its digits are read.
  EXPECT_EQ(read_tar_listing(huge + huge + "-rw-r--r-- 0/0 99999999999999999999999 x y b")
                .value()
                .file_bytes,
            UINT64_MAX);
}

TEST(TarListing, RefusesSpecialMembersAndWhatItCannotRead) {
  // Device lines carry 1,3 in place of a size yet give the kind error, as sizes are parsed for
  // regular files only. The "tar:" line fails because its first field is shorter than ten
  // characters.
  const struct {
    const char* listing;
    const std::string& error;
  } cases[] = {
      {"crw-rw-rw- 0/0             1,3 2024-01-02 03:04 dev/null\n", kRefused},
      {"brw-rw---- 0/6             8,0 2024-01-02 03:04 sda\n", kRefused},
      {"prw-r--r-- 0/0               0 2024-01-02 03:04 fifo\n", kRefused},
      {"V--------- 0/0               0 2024-01-02 03:04 label--Volume Header--\n", kRefused},
      // A special member after good ones refuses the whole archive.
      {"-rw-r--r-- 0/0 1 2024-01-02 03:04 a\nc--------- 0/0 1,3 2024-01-02 03:04 b\n", kRefused},
      {"tar: something went wrong\n", kUnreadable},
      {"-rw-r--r-- 0/0 12x 2024-01-02 03:04 a\n", kUnreadable},
      {"-rw-r--r-- 0/0 -1 2024-01-02 03:04 a\n", kUnreadable},
      {"-rw-r--r--\n", kUnreadable},
      {" -rw-r--r-- 0/0 1 2024-01-02 03:04 a\n", kUnreadable},
      {"-rw-r--r-- 0/0 1 2024-01-02 03:04 a\n\n-rw-r--r-- 0/0 1 2024-01-02 03:04 b\n", kUnreadable},
  };
  for (const auto& c : cases) {
    const auto read = read_tar_listing(c.listing);
    ASSERT_FALSE(read.has_value()) << c.listing;
    EXPECT_EQ(read.error().render(), c.error) << c.listing;
  }
}

}  // namespace
}  // namespace orvo::os
