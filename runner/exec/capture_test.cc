#include "runner/exec/capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "mask/text.h"
#include "remote/texts/clip.h"

namespace orvo::os {
namespace {

std::string middle_note(uint64_t left_out) {
  return remote::clip::clip_middle(left_out, std::nullopt, "");
}

std::shared_ptr<OutputCapture> capture_of(size_t cap) {
  auto c = new_capture(cap);
  EXPECT_TRUE(c.has_value());
  return *c;
}

// What a capture of `cap` must give for `stream`, for ASCII streams.
CollectedOutput expected_for(const std::string& stream, size_t cap) {
  const size_t half = cap / 2;
  if (stream.size() <= 2 * half) return {stream, false};
  return {stream.substr(0, half) + middle_note(stream.size() - 2 * half) +
              stream.substr(stream.size() - half),
          true};
}

std::string ascii_stream(size_t n, unsigned seed) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('!' + (i * 7 + seed) % 90);
  return s;
}

TEST(OutputCapture, RefusesCapsBelowTwo) {
  EXPECT_FALSE(new_capture(0).has_value());
  EXPECT_FALSE(new_capture(1).has_value());
  EXPECT_TRUE(new_capture(2).has_value());
}

TEST(OutputCapture, KeepsHeadAndTailWhateverTheWriteSizes) {
  std::mt19937 rng(7);
  for (size_t cap : {2u, 3u, 10u, 17u, 262144u}) {
    for (size_t len : {size_t{0}, cap / 2, cap - 1, cap, cap + 1, 3 * cap + 5, 10 * cap}) {
      const std::string stream = ascii_stream(len, static_cast<unsigned>(cap));
      auto c = capture_of(cap);
      for (size_t at = 0; at < len;) {
        const size_t n = std::min(len - at, size_t{1} + rng() % (cap + 3));
        capture_output_write(*c, std::string_view(stream).substr(at, n));
        at += n;
      }
      const CollectedOutput got = collect_child_output(*c);
      const CollectedOutput want = expected_for(stream, cap);
      EXPECT_EQ(got.truncated, want.truncated) << "cap " << cap << " len " << len;
      EXPECT_EQ(got.text, want.text) << "cap " << cap << " len " << len;
    }
  }
}

TEST(OutputCapture, OddCapDropsTheRemainder) {
  auto c = capture_of(5);  // two bytes each side
  capture_output_write(*c, "abcde");
  EXPECT_EQ(collect_child_output(*c).text, "ab" + middle_note(1) + "de");
}

TEST(OutputCapture, KoreanOverTheCapStaysKorean) {
  // 9 bytes per side cut "가나다라마" (3 bytes each) inside characters.
  std::string stream;
  for (int i = 0; i < 20; ++i) stream += "가나다라마";
  auto c = capture_of(20);
  capture_output_write(*c, stream);
  const CollectedOutput got = collect_child_output(*c);
  EXPECT_TRUE(got.truncated);
  // Head: 가나다 and the first byte of 라; tail: the last byte of 나, 다라마.
  EXPECT_EQ(got.text, "가나다\uFFFD" + middle_note(stream.size() - 20) + "\uFFFD다라마");
}

TEST(OutputCapture, CharacterAcrossHeadAndTailWithNothingLeftOut) {
  // 8 bytes: the head (4 bytes) ends inside "가".
  auto c = capture_of(8);
  capture_output_write(*c, "ab가나");
  EXPECT_EQ(collect_child_output(*c).text, "ab가나");
}

TEST(OutputCapture, EucKrOverTheCap) {
  std::string stream;
  for (int i = 0; i < 50; ++i) stream += "\xC7\xD1\xB1\xB9";  // 한국
  auto c = capture_of(16);
  capture_output_write(*c, stream);
  EXPECT_EQ(collect_child_output(*c).text,
            "한국한국" + middle_note(stream.size() - 16) + "한국한국");
}

TEST(OutputCapture, Utf16MarkCarriesPastTheGap) {
  std::string stream = "\xFF\xFE";
  for (int i = 0; i < 40; ++i) stream += std::string("\x00\xAC\x41\x00", 4);  // 가A
  // Half 9: the tail starts at an odd offset, inside a code unit.
  auto c = capture_of(18);
  capture_output_write(*c, stream);
  const uint64_t left_out = stream.size() - 18;
  EXPECT_EQ(collect_child_output(*c).text, "가A가\uFFFD" + middle_note(left_out) + "\uFFFD가A가A");
}

// A secret across the end of the head or the start of the tail is left out
// whole with the middle, never shown in part where the masker cannot tell it.
TEST(OutputCapture, NoSideEndsOrBeginsInsideASecret) {
  struct Case {
    std::string secret;
    std::string fragment;  // what must never be seen
  };
  const std::vector<Case> cases = {
      {"ghp_0123456789abcdefghijABCDEFGHIJ", "0123456789"},
      {"password = \"hunter2-and-more\"", "hunter2"},
      {"git clone https://admin:s3cr3tpass@example.com/r.git", "s3cr3t"},
  };
  constexpr size_t kCap = 4096, kHalf = kCap / 2, kTotal = 20000;
  for (const Case& c : cases) {
    for (const size_t at : {kHalf - 20, kHalf - 5, kTotal - kHalf - 10, kTotal - kHalf - 3}) {
      SCOPED_TRACE(c.secret + " at " + std::to_string(at));
      std::string stream;
      while (stream.size() + 16 <= at)
        stream += "output line " + std::to_string(stream.size() % 10) + "\n";
      stream.append(at - stream.size(), '.');
      stream += c.secret;
      while (stream.size() < kTotal) stream += " more output\n";
      auto capture = capture_of(kCap);
      capture_output_write(*capture, stream);
      const CollectedOutput got = collect_child_output(*capture);
      EXPECT_TRUE(got.truncated);
      EXPECT_EQ(mask::mask_text(got.text).text.find(c.fragment), std::string::npos);
    }
  }
}

TEST(OutputCapture, PipeReaderTakesEverythingAndClosesThePipe) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const std::string stream = ascii_stream(100000, 3);
  std::thread writer([&] {
    size_t at = 0;
    while (at < stream.size()) {
      const ssize_t n =
          write(fds[1], stream.data() + at, std::min<size_t>(3000, stream.size() - at));
      ASSERT_GT(n, 0);
      at += static_cast<size_t>(n);
    }
    close(fds[1]);
  });
  auto c = capture_of(1000);
  pipe_reader(*c, fds[0]);
  writer.join();
  EXPECT_EQ(collect_child_output(*c).text, expected_for(stream, 1000).text);
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
}

}  // namespace
}  // namespace orvo::os
