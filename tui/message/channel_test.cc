/*
 * Exercises the event channel between worker threads and the screen, along with the two closures
 * that post into it. Each test makes its own sender and receiver with event_channel, posts through
 * send or send_event, and takes events out with try_recv or recv_for. Together they pin the order
 * of events, what a sender sees once the receiver is gone, and when the wake descriptor is
 * readable.
 */
#include "tui/message/channel.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <thread>
#include <vector>

#include "tui/message/closures.h"

namespace tui {
namespace {

TEST(Channel, ASendAfterTheScreenEndedIsDroppedQuietly) {
  auto [tx, rx] = event_channel();
  // Succeeds while the receiver lives, so the false at the end can only come from the receiver's
  // destruction.
  ASSERT_TRUE(tx.send(ev::CancelSent{}));
  { EventReceiver gone = std::move(rx); }
  // A worker finishing late posts without an error and goes on.
  std::thread worker([tx = tx] { send_event(tx, ev::Notice{"late", 0}); });
  // The join returning shows that send_event came back normally, since an exception leaving the
  // thread would end the process.
  worker.join();
  EXPECT_FALSE(tx.send(ev::CancelSent{}));
}

TEST(Channel, EventsTheScreenPostsToItselfComeAfterThoseWaiting) {
  auto [tx, rx] = event_channel();
  send_event(tx, ev::TurnFinished{"done", std::nullopt, {}});
  send_event(tx, ev::Notice{"waiting", 0});
  // Draining as the loop does: handling the first event posts SubmitQueued.
  std::vector<size_t> order;
  while (auto e = rx.try_recv()) {
    order.push_back(e->index());
    // The new event goes behind the Notice already waiting, so the loop sees TurnFinished, Notice,
    // SubmitQueued and then finds nothing.
    if (std::holds_alternative<ev::TurnFinished>(*e)) send_event(tx, ev::SubmitQueued{"next"});
  }
  // Indexes are taken from freshly built events, so reordering the alternatives of UiEvent does
  // not break the test.
  const std::vector<size_t> want = {UiEvent(ev::TurnFinished{}).index(),
                                    UiEvent(ev::Notice{}).index(),
                                    UiEvent(ev::SubmitQueued{}).index()};
  EXPECT_EQ(order, want);
}

TEST(Channel, EachSendersEventsKeepTheirOrder) {
  auto [tx, rx] = event_channel();
  constexpr int kSenders = 4, kEach = 500;
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s)
    threads.emplace_back([tx = tx, s] {
      // conversation_id carries the sender's number and turn_id its running count, which lets the
      // receiver check each sender apart.
      for (int i = 0; i < kEach; ++i)
        send_event(tx, ev::TurnStarted{static_cast<uint64_t>(s), static_cast<uint64_t>(i)});
    });
  // next[s] is the turn_id due from sender s. Senders may interleave in any way; only the sequence
  // within each one is fixed.
  std::vector<uint64_t> next(kSenders, 0);
  int received = 0;
  while (received < kSenders * kEach) {
    auto e = rx.recv_for(std::chrono::seconds(30));
    ASSERT_TRUE(e.has_value()) << "after " << received;
    const auto& t = std::get<ev::TurnStarted>(*e);
    EXPECT_EQ(t.turn_id, next[t.conversation_id]++);
    ++received;
  }
  for (auto& t : threads) t.join();
  // After 4 * 500 = 2000 events nothing may be left, which rules out duplicates.
  EXPECT_FALSE(rx.try_recv().has_value());
}

TEST(Closures, PostProgressAndTheRestartNotice) {
  auto [tx, rx] = event_channel();
  remote::json::Object progress;
  progress.put("phase", "think");
  stream_progress_closure(tx)(remote::json::Value(progress));
  created_turn_notice_closure(tx)();

  auto first = rx.try_recv();
  ASSERT_TRUE(first && std::holds_alternative<ev::RunProgress>(*first));
  EXPECT_EQ(std::get<ev::RunProgress>(*first).progress, remote::json::Value(progress));
  auto second = rx.try_recv();
  ASSERT_TRUE(second && std::holds_alternative<ev::Notice>(*second));
  // The text is spelled out instead of using kServerRestartingNotice, so a change to the constant
  // shows up here.
  EXPECT_EQ(std::get<ev::Notice>(*second).text, "서버가 다시 시작되는 중이라 기다립니다");
  EXPECT_EQ(std::get<ev::Notice>(*second).level, 1);
}

// Whether the receiver's wake descriptor is readable now.
bool wake_readable(const EventReceiver& rx) {
  pollfd p{rx.wake_fd(), POLLIN, 0};
  // The zero timeout makes poll report the present state without waiting, so any send must have
  // finished before this is called.
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(Channel, TheWakeDescriptorIsReadableExactlyWhileEventsWait) {
  auto [tx, rx] = event_channel();
  ASSERT_GE(rx.wake_fd(), 0);
  EXPECT_FALSE(wake_readable(rx));
  send_event(tx, ev::Notice{"one", 0});
  // Two events are posted so that taking one still leaves one: the descriptor must follow whether
  // the queue is empty, not single sends.
  send_event(tx, ev::Notice{"two", 0});
  EXPECT_TRUE(wake_readable(rx));
  ASSERT_TRUE(rx.try_recv());
  EXPECT_TRUE(wake_readable(rx));  // one still waits
  ASSERT_TRUE(rx.recv_for(std::chrono::seconds(30)));
  EXPECT_FALSE(wake_readable(rx));
  // From another thread, as a worker posts.
  std::thread worker([tx = tx] { send_event(tx, ev::CancelSent{}); });
  worker.join();
  EXPECT_TRUE(wake_readable(rx));
  ASSERT_TRUE(rx.try_recv());
  EXPECT_FALSE(wake_readable(rx));
}

}  // namespace
}  // namespace tui
