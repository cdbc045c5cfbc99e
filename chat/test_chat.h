// For the chat's tests: a test server with the chat's API and a client for
// it, JSON from text, and the lines a console stream received.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "client/client.h"
#include "testing/chat_routes.h"
#include "testing/server.h"

namespace orvo::chat::test {

inline remote::json::Value parse(std::string_view text) {
  return remote::json::parse(text).value();
}

// The lines written so far; the stream is emptied.
inline std::vector<std::string> take_lines(std::ostringstream& out) {
  std::vector<std::string> lines;
  std::istringstream text(out.str());
  for (std::string l; std::getline(text, l);) lines.push_back(l);
  out.str("");
  return lines;
}

class ServerTest : public testing::Test {
 protected:
  testing_support::TestServer server;
  testing_support::ChatServer chat{server};
  client::Client c = client::new_client(server.url(), "orvo_session=t", 5).value();
};

}  // namespace orvo::chat::test
