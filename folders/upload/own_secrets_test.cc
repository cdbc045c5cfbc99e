#include "folders/upload/own_secrets.h"

#include <gtest/gtest.h>

#include "mask/literal.h"

namespace orvo::upload {
namespace {

const std::vector<std::string> kOwn = {"orvo_session=s3cr3t-cookie", "s3cr3t-cookie",
                                       "0123456789abcdef0123456789abcdef", "short"};

TEST(OwnSecrets, MaskTheWholeTextAsTheRunnersRepliesAre) {
  const std::string text =
      "{\"cookie\":\"orvo_session=s3cr3t-cookie\"}\nvalue s3cr3t-cookie\nshort stays\n";
  std::string masked = text;
  EXPECT_TRUE(OwnSecrets(kOwn).mask(masked));
  EXPECT_EQ(masked, mask::mask_values(text, kOwn));
  EXPECT_EQ(masked.find("s3cr3t"), std::string::npos) << masked;
  EXPECT_NE(masked.find("short stays"), std::string::npos) << masked;

  std::string plain = "nothing of ours here\n";
  EXPECT_FALSE(OwnSecrets(kOwn).mask(plain));
  EXPECT_EQ(plain, "nothing of ours here\n");
}

// Cut anywhere, even inside a value or a character, the pieces mask to what
// the whole text masks to.
TEST(OwnSecrets, PiecesMaskAsTheWholeText) {
  const std::string text =
      "한글 orvo_session=s3cr3t-cookie; s3cr3t-cookie s3cr3t-cooki "
      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef 끝";
  const std::string whole = mask::mask_values(text, kOwn);
  for (size_t step = 1; step <= text.size(); ++step) {
    OwnSecrets own(kOwn);
    std::string out;
    for (size_t at = 0; at < text.size(); at += step)
      own.push(std::string_view(text).substr(at, step), out);
    own.finish(out);
    EXPECT_EQ(out, whole) << "pieces of " << step;
    EXPECT_TRUE(own.changed()) << "pieces of " << step;
  }
  OwnSecrets none(kOwn);
  std::string out;
  none.push("no secret of ours in this one", out);
  none.finish(out);
  EXPECT_EQ(out, "no secret of ours in this one");
  EXPECT_FALSE(none.changed());
}

}  // namespace
}  // namespace orvo::upload
