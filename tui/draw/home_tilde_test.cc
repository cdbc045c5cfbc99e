/*
 * Checks the overload that takes the home folder as an argument, so the results do not depend on
 * the machine's own.
 */
#include "tui/draw/home_tilde.h"

#include <gtest/gtest.h>

namespace tui::draw {
namespace {

TEST(HomeTilde, OnlyWholeFolderNames) {
  const std::optional<std::string> home = "/home/kim";
  EXPECT_EQ(home_tilde("/home/kim/work", home), "~/work");
  EXPECT_EQ(home_tilde("/home/kim", home), "~");
  EXPECT_EQ(home_tilde("/home/kim2/work", home), "/home/kim2/work");
  EXPECT_EQ(home_tilde("/data", home), "/data");
  // The home folder is converted to forward slashes before comparing, the path is not.
  EXPECT_EQ(home_tilde("C:/Users/kim/work", std::string("C:\\Users\\kim")), "~/work");
  EXPECT_EQ(home_tilde("D:/data", std::string("C:\\Users\\kim")), "D:/data");
  EXPECT_EQ(home_tilde("/home/kim/work", std::nullopt), "/home/kim/work");
}

}  // namespace
}  // namespace tui::draw
