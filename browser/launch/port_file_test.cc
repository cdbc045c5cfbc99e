/*
 * Checks the parser on literal texts, the reader on a temporary profile folder and the probe
 * against a real loopback listener. The two tables pair an input with its expected result, and a
 * failing row prints its input.
 */
#include "browser/launch/port_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/loopback.h"
#include "testing/process.h"
#include "testing/server.h"

namespace browser::launch {
namespace {

TEST(DevToolsPortFile, BuildsTheAddressFromTwoLines) {
  // "9222\n" gives none because its line feed starts no second line, while "9222\n\n" has an empty
  // second line and so an address without a path. Port 0 passes: the parser checks the range, not
  // whether the port can be used.
  const struct {
    std::string text;
    std::optional<std::string> address;
  } cases[] = {
      {"9222\n/devtools/browser/0f-3a", "ws://127.0.0.1:9222/devtools/browser/0f-3a"},
      {"9222\r\n/devtools/browser/x\r\n", "ws://127.0.0.1:9222/devtools/browser/x"},
      {" +9222 \n  /p  ", "ws://127.0.0.1:9222/p"},
      {"9222\n\n", "ws://127.0.0.1:9222"},
      {"0\n/p", "ws://127.0.0.1:0/p"},
      {"65535\n/p", "ws://127.0.0.1:65535/p"},
      {"9222", std::nullopt},
      {"9222\n", std::nullopt},
      {"", std::nullopt},
      {"65536\n/p", std::nullopt},
      {"-1\n/p", std::nullopt},
      {"++9222\n/p", std::nullopt},
      {"92 22\n/p", std::nullopt},
      {"port\n/p", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_devtools_port(c.text), c.address) << c.text;
}

TEST(DevToolsPortFile, ReadsTheProfileFolderFile) {
  testing_support::TempDir dir;
  // The folder exists but holds no file yet, so the open fails.
  EXPECT_EQ(read_devtools_port(dir.path()), std::nullopt);
  dir.write("DevToolsActivePort", "4711\n/devtools/browser/abc");
  EXPECT_EQ(read_devtools_port(dir.path()), "ws://127.0.0.1:4711/devtools/browser/abc");
}

TEST(PortAnswers, OnlyAnIpAddressWithAListeningPortAnswers) {
  const testing_support::Listening listening = testing_support::listen_on_loopback(4);
  const std::string port = std::to_string(listening.port);
  // The rows with the live port that expect false differ in host name or scheme alone; the last
  // row is well formed, but its port refuses.
  const struct {
    std::string address;
    bool answers;
  } cases[] = {
      {"ws://127.0.0.1:" + port + "/devtools/browser/x", true},
      {"ws://127.0.0.1:" + port, true},
      {"ws://localhost:" + port + "/x", false},
      {"ws://127.0.0.1/x", false},
      {"http://127.0.0.1:" + port + "/x", false},
      {"ws:/", false},
      {"ws://127.0.0.1:" + std::to_string(testing_support::refused_port()) + "/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(port_answers(c.address), c.answers) << c.address;
  // Closed only after the loop, since the rows expecting true need the listener.
  close(listening.fd);
}

}  // namespace
}  // namespace browser::launch
