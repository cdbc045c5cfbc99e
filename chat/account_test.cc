/*
 * Checks that a name, even an empty one, is fixed by the first read of its once-value.
 */
#include "chat/account.h"

#include <gtest/gtest.h>

#include "client/session.h"
#include "os/test_env.h"
#include "testing/process.h"

namespace orvo::chat {
namespace {

client::Session session_of(std::string user) {
  client::Session s;
  s.server = "https://orvo.example";
  s.cookie = "orvo_session=t";
  s.user = std::move(user);
  return s;
}

TEST(AccountName, ReadFromTheSessionOnceAndKeptThroughALaterLogin) {
  testing_support::TempDir config;
  // Must come before the first read, so that the sessions used here live in the temporary
  // directory.
  os::test_support::ScopedEnv env({{"ORVO_CONFIG_DIR", config.path()}});
  os::OnceValue<std::string> without;
  EXPECT_EQ(account_name_once(without), "");
  ASSERT_TRUE(client::save_session(session_of("kim")).has_value());
  // The empty name was kept as a result, not as a reason to retry.
  EXPECT_EQ(account_name_once(without), "");

  os::OnceValue<std::string> with;
  EXPECT_EQ(account_name_once(with), "kim");
  ASSERT_TRUE(client::save_session(session_of("lee")).has_value());
  EXPECT_EQ(account_name_once(with), "kim");
}

}  // namespace
}  // namespace orvo::chat
