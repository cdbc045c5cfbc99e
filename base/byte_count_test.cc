#include "base/byte_count.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvo {
namespace {

TEST(CountByte, CountsEveryPlaceWhateverTheLengthAndWhereItBegins) {
  // Lengths about the 32-byte blocks, and texts begun at each offset in a
  // block, with the byte at the ends and in a block's last place.
  std::mt19937 random(11);
  std::string pool(200, 'a');
  for (char& c : pool) c = "\n\nab\xFF\x8A"[random() % 6];
  for (size_t from = 0; from < 33; ++from)
    for (size_t size : {0, 1, 31, 32, 33, 63, 64, 65, 100, 160}) {
      if (from + size > pool.size()) continue;
      const std::string_view text = std::string_view(pool).substr(from, size);
      size_t wanted = 0;
      for (char c : text) wanted += c == '\n';
      EXPECT_EQ(count_byte(text, '\n'), wanted) << from << " " << size;
      size_t high = 0;
      for (char c : text) high += c == '\xFF';
      EXPECT_EQ(count_byte(text, '\xFF'), high) << from << " " << size;
    }
  EXPECT_EQ(count_byte(std::string(96, '\n'), '\n'), 96u);
  EXPECT_EQ(count_byte("", '\n'), 0u);
}

}  // namespace
}  // namespace orvo
