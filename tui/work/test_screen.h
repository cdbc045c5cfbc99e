// For the screen's controller tests: a screen state whose events go to a
// channel the test reads, memo saves kept in a folder of the test's own,
// and, for the worker tests, the chat's test server with a client for it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "client/client.h"
#include "testing/chat_routes.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"
#include "tui/message/channel.h"
#include "tui/state/tui_state.h"

namespace tui::test {

inline remote::json::Value parse(std::string_view text) {
  return remote::json::parse(text).value();
}

class ScreenTest : public testing::Test {
 protected:
  ScreenTest() {
    state.user = "kim";
    state.events_tx = channel.first;
  }

  // Every event posted so far, in order.
  std::vector<UiEvent> posted() {
    std::vector<UiEvent> out;
    while (auto e = channel.second.try_recv()) out.push_back(std::move(*e));
    return out;
  }
  // The next event of type E, skipping others; none when none comes within
  // the bound (a failing test, not a pace).
  template <class E>
  std::optional<E> next_of(std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      auto e = channel.second.recv_for(std::chrono::milliseconds(200));
      if (!e) continue;
      if (E* hit = std::get_if<E>(&*e)) return std::move(*hit);
    }
    return std::nullopt;
  }

  TurnEntry& add_turn(std::string state_text, uint64_t id = 0) {
    TurnEntry e;
    e.text = "질문";
    e.created_by = "kim";
    e.state = std::move(state_text);
    e.id = id;
    state.transcript.emplace_back(std::move(e));
    return std::get<TurnEntry>(state.transcript.back());
  }

  testing_support::TempDir config;
  testing_support::ScopedEnv env{{{"ORVO_CONFIG_DIR", config.path()}}};
  std::pair<EventSender, EventReceiver> channel = event_channel();
  TuiState state;
};

class ServerScreenTest : public ScreenTest {
 protected:
  ServerScreenTest() { state.client = client; }
  // Workers the test started may still be asking: the server stops before
  // the routes' owners go.
  ~ServerScreenTest() override { server.stop(); }

  testing_support::TestServer server;
  testing_support::ChatServer chat{server};
  std::shared_ptr<orvo::client::Client> client = std::make_shared<orvo::client::Client>(
      orvo::client::new_client(server.url(), "orvo_session=t", 5).value());
};

}  // namespace tui::test
