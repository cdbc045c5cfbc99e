#include "folders/gitlogin/answer.h"

#include <gtest/gtest.h>

namespace orvo::gitlogin {
namespace {

TEST(AnswerValue, FirstLineOfTheKey) {
  struct Case {
    std::string answer, key;
    std::optional<std::string> value;
  } cases[] = {
      {"host=a=b\n", "host", "a=b"},
      {"hostname=x\nhost=y\n", "host", "y"},
      {"hostname=x\n", "host", std::nullopt},
      {"no equals\nhost=first\nhost=second\n", "host", "first"},
      {"host=crlf\r\n", "host", "crlf"},
      {"host=last line\r", "host", "last line\r"},
      {"password=\n", "password", ""},
      {"Host=x\n", "host", std::nullopt},
      {"", "host", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_value(c.answer, c.key), c.value) << c.answer;
}

TEST(ReadAnswer, TargetThenCredentials) {
  const std::string target = "protocol=https\nhost=SRV:8443\n";
  struct Case {
    std::string name;
    std::string answer;
    std::expected<GitCredential, GitLoginError> result;
  } cases[] = {
      {"whole", target + "username=kim\npassword=s3cret\n", GitCredential{"kim", "s3cret", false}},
      {"with expiry and crlf",
       "protocol=https\r\nhost=SRV:8443\r\nusername=kim\r\npassword=p\r\npassword_expiry_utc="
       "17\r\n",
       GitCredential{"kim", "p", true}},
      {"empty user name", target + "username=\npassword=p\n", GitCredential{"", "p", false}},
      {"empty password", target + "username=kim\npassword=\n",
       std::unexpected(GitLoginError::NoCredentials)},
      {"no user name", target + "password=p\n", std::unexpected(GitLoginError::NoCredentials)},
      {"no password", target + "username=kim\n", std::unexpected(GitLoginError::NoCredentials)},
      {"host in another case", "protocol=https\nhost=srv:8443\nusername=kim\npassword=p\n",
       std::unexpected(GitLoginError::WrongTarget)},
      {"another protocol", "protocol=http\nhost=SRV:8443\nusername=kim\npassword=p\n",
       std::unexpected(GitLoginError::WrongTarget)},
      {"no host", "protocol=https\nusername=kim\npassword=p\n",
       std::unexpected(GitLoginError::WrongTarget)},
      {"empty", "", std::unexpected(GitLoginError::WrongTarget)},
  };
  for (const Case& c : cases) EXPECT_EQ(read_answer("SRV:8443", c.answer), c.result) << c.name;
}

}  // namespace
}  // namespace orvo::gitlogin
