// For the slash commands' tests: a screen state with a live message channel,
// a test server behind its client and a private configuration folder (the
// memo is saved there).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "client/client.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"
#include "tui/message/channel.h"
#include "tui/state/tui_state.h"

namespace tui {

class ScreenTest : public testing::Test {
 protected:
  ScreenTest() : channel_(event_channel()) {
    state.events_tx = channel_.first;
    state.client = std::make_shared<orvo::client::Client>(
        orvo::client::new_client(server.url(), "orvo_session=t", 5).value());
  }

  // The next message a worker posted, waiting for it as long as it takes a
  // worker to answer (the test fails when none comes).
  UiEvent next_event() {
    std::optional<UiEvent> e = channel_.second.recv_for(std::chrono::seconds(20));
    if (!e) ADD_FAILURE() << "no message from a worker";
    return e ? std::move(*e) : UiEvent{ev::Notice{}};
  }
  bool nothing_posted() { return !channel_.second.try_recv().has_value(); }

  testing_support::TempDir config;
  testing_support::ScopedEnv env{{{"ORVO_CONFIG_DIR", config.path()}}};
  testing_support::TestServer server;
  std::pair<EventSender, EventReceiver> channel_;
  TuiState state;
};

}  // namespace tui
