/*
 * Runs join_url over a table covering an empty path, kept characters, and encoded punctuation,
 * control bytes and multi-byte text; "한" is three bytes in UTF-8 and so becomes three escapes.
 */
#include "folders/svn/join_url.h"

#include <gtest/gtest.h>

namespace orvo::svn {
namespace {

TEST(JoinUrl, TrailingSlashesAndEncoding) {
  struct Case {
    std::string base, path, url;
  } cases[] = {
      {"svn://srv/r///", "", "svn://srv/r"},
      {"svn://srv/repos/", "trunk/a b/c%d", "svn://srv/repos/trunk/a%20b/c%25d"},
      {"svn://srv/r", "-._~/+@!$&'()*,;=:", "svn://srv/r/-._~/+@!$&'()*,;=:"},
      {"svn://srv/r", "#?\"<>[]\\^`{|}", "svn://srv/r/%23%3F%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
      {"svn://srv/r", "한/\x01\x7f", "svn://srv/r/%ED%95%9C/%01%7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_url(c.base, c.path), c.url) << c.path;
}

}  // namespace
}  // namespace orvo::svn
