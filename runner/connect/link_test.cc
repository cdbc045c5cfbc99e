/*
 * Tests the link against a scripted server: registration, polling, backoff, job replies, mode
 * hints, result retries, registering again and detaching. Most tests queue jobs or script answers
 * on agent_, let poll_jobs run on its own thread, and then compare the requests, the lines said
 * and the pauses the link asked for. Pauses are recorded through link_->sleep, which lets a test
 * check the exact series. Tests that script the first polls register by hand and start the poller
 * afterwards; the others call start(). read_poll_answer and error_from_reply are also tested
 * directly, without a server.
 */
#include "runner/connect/link.h"

#include <gtest/gtest.h>

#include <barrier>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "remote/wire/job.h"
#include "runner/connect/test_link.h"
#include "testing/thread_limit.h"

namespace orvo::connect {
namespace {

using testing_support::child_check;

namespace json = remote::json;
namespace wire = remote::wire;
using namespace std::chrono_literals;
using testing_support::ScriptedAgent;
using testing_support::TestServer;

TEST_F(LinkTest, RegistersAndSendsTheKeyOnEveryLaterRequest) {
  start();
  agent_.queue_job(R"({"id":1,"op":"notice","text":"안녕"})");
  auto reply = agent_.wait_result(1);
  ASSERT_TRUE(reply);
  // A notice is about the simplest job: its text goes to say, and its reply is a bare "done".
  EXPECT_EQ(json::to_compact_text(*reply), R"({"kind":"done"})");
  stop();
  detach(*link_);
  ASSERT_TRUE(end_);

  json::Value body = json::parse(agent_.registration_bodies().at(0)).value();
  EXPECT_EQ(json::to_compact_text(*body.find("allow")), R"(["npm test","make *"])");
  EXPECT_EQ(*body.find("mode"), json::Value("auto"));
  EXPECT_EQ(*body.find("info"), wire::runner_info_to_value(link_->state->info));
  for (const auto& r : server_.requests()) {
    // The registration is the one request without the key header, because the key comes from its
    // answer.
    if (r.method == "POST" && r.path == "/api/runners") {
      EXPECT_FALSE(r.has_header("X-Orvo-Runner-Key"));
    } else {
      EXPECT_EQ(r.header("X-Orvo-Runner-Key"), "k1") << r.method << " " << r.target;
      EXPECT_TRUE(r.path.starts_with("/api/runners/r1")) << r.path;
    }
  }
  auto polls = server_.requests("GET", "/api/runners/r1/jobs");
  ASSERT_FALSE(polls.empty());
  // The 25 is kPollWaitSeconds, which tells the server how long it may hold the poll.
  EXPECT_EQ(polls[0].target, "/api/runners/r1/jobs?wait=25");
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
  EXPECT_EQ(said(), (std::vector<std::string>{"안녕"}));
}

TEST_F(LinkTest, RegistrationFailures) {
  struct Case {
    testing_support::Answer answer;
    const char* error;
  } cases[] = {
      {testing_support::json_answer(R"({"key":"k"})"), "서버가 러너 id 를 주지 않았습니다"},
      {testing_support::json_answer(R"({"runner_id":5,"key":"k"})"),
       "서버가 러너 id 를 주지 않았습니다"},
      {testing_support::json_answer(R"({"runner_id":"r"})"), "서버가 열쇠를 주지 않았습니다"},
  };
  for (Case& c : cases) {
    server_.on("POST", "/api/runners", c.answer);
    auto r = register_runner(*link_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().render(), c.error);
    // Nothing is stored from an incomplete answer: {"key":"k"} holds a good key, yet the link's
    // key stays empty because the id is missing.
    EXPECT_EQ(runner_id(*link_), "");
    EXPECT_EQ(runner_key(*link_), "");
  }
  server_.on("POST", "/api/runners", testing_support::error_answer(401, "", ""));
  auto gone = register_runner(*link_);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().is(ErrorKind::SessionGone));
}

TEST_F(LinkTest, NoticeOnlyForANewerServer) {
  struct Case {
    const char* version;  // JSON text of server_version, or "" for none
    // This build's version is 0.9.8, as the expected notice shows. "0.10.0" counts as newer
    // because the parts are compared as numbers, 10 against 9, though as text it would sort first.
    // A bare 98 is not a string and is ignored.
    bool notice;
  } cases[] = {{R"("0.9.8")", false}, {R"("0.9.7")", false}, {R"("0.10.0")", true},
               {"", false},           {"98", false},         {R"("1.0.0")", true}};
  for (const Case& c : cases) {
    // The object is left open here so that server_version can be added; the closing brace comes
    // when the answer is set.
    std::string body = R"({"runner_id":"r9","key":"k9","extra":1)";
    if (*c.version) body += std::string(R"(,"server_version":)") + c.version;
    server_.on("POST", "/api/runners", testing_support::json_answer(body + "}"));
    {
      std::lock_guard lock(mu_);
      said_.clear();
    }
    auto r = register_runner(*link_);
    ASSERT_TRUE(r);
    // A member the link does not know is still in the result, since the caller gets the whole
    // answer.
    EXPECT_NE(r->find("extra"), nullptr);
    if (c.notice) {
      std::string v = json::parse(c.version)->as_string();
      EXPECT_EQ(said(), (std::vector<std::string>{
                            "알림: 서버 버전(" + v +
                            ")과 이 실행 파일의 버전(0.9.8)이 다릅니다. 터미널에서 orvo update 로 "
                            "새 버전을 확인합니다."}));
    } else {
      EXPECT_TRUE(said().empty()) << c.version;
    }
  }
  EXPECT_EQ(runner_id(*link_), "r9");
  EXPECT_EQ(runner_key(*link_), "k9");
}

TEST_F(LinkTest, BacksOffWithOneNoticePerOutage) {
  // Registers without starting the poller, so that the whole script is in place before the first
  // poll.
  ASSERT_TRUE(register_runner(*link_));
  auto cut = [] { return testing_support::cut_answer(R"({"jobs":[]})", 3); };
  for (int i = 0; i < 3; ++i) agent_.script_poll(cut());
  agent_.script_poll(testing_support::json_answer(R"({"jobs":[]})"));
  for (int i = 0; i < 5; ++i) agent_.script_poll(cut());
  poller_ = std::thread([this] { end_ = poll_jobs(link_); });
  // Nine polls are scripted: three cut, one good, five cut. The tenth gets an ordinary answer,
  // which ends the second outage and brings the fourth line.
  ASSERT_TRUE(eventually([&] { return sleeps().size() >= 8 && agent_.polls() >= 10; }));
  stop();
  // The good answer after three failures puts the pause back to 2 seconds. The second outage is
  // long enough to reach the cap, where 16 becomes 15 and stays there.
  std::vector<std::chrono::milliseconds> expected = {2s, 4s, 8s, 2s, 4s, 8s, 15s, 15s};
  EXPECT_EQ(sleeps(), expected);
  auto lines = said();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("서버에 닿지 않습니다. 다시 시도합니다: 서버(")) << lines[0];
  EXPECT_EQ(lines[1], "서버에 다시 닿았습니다.");
  EXPECT_TRUE(lines[2].starts_with("서버에 닿지 않습니다. 다시 시도합니다: ")) << lines[2];
  EXPECT_EQ(lines[3], "서버에 다시 닿았습니다.");
}

TEST_F(LinkTest, UnreadableJobsAnsweredOnlyWhenTheirIdReads) {
  start();
  agent_.queue_job(R"({"id":-1,"op":"nope"})");
  agent_.queue_job(R"({"id":7.5,"op":"nope"})");
  agent_.queue_job(R"({"id":"8","op":"nope"})");
  agent_.queue_job(R"([1,2])");
  agent_.queue_job(R"({"id":7,"op":"nope"})");
  // Queued last as a marker: once 9 is answered, the loop has gone past all the jobs before it, so
  // a reply to one of them would already show.
  agent_.queue_job(R"({"id":9,"op":"notice","text":"ok"})");
  ASSERT_TRUE(agent_.wait_result(9));
  stop();
  auto results = agent_.results();
  // Just 7 and 9 are answered. The ids -1, 7.5 and "8" do not read, and the array has no id at
  // all.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(*results[0].find("id"), json::Value(7));
  json::Value seven = json::parse(R"({"id":7,"op":"nope"})").value();
  // The expected text comes from the same reader, so the test does not fix its wording; the next
  // check just makes sure that it names the unknown op.
  std::string reading = wire::job_from_value(seven).error().render();
  EXPECT_NE(reading.find("nope"), std::string::npos);
  json::Object err;
  err.put("kind", "err");
  err.put("code", "other");
  err.put("message", "이 러너가 읽지 못한 할 일입니다(" + reading + "). 러너를 업데이트하십시오");
  EXPECT_EQ(*results[0].find("reply"), json::Value(std::move(err)));
  EXPECT_EQ(said(), (std::vector<std::string>{"ok"}));
}

TEST_F(LinkTest, ModeHintCanOnlyLower) {
  ASSERT_TRUE(register_runner(*link_));
  agent_.script_poll(testing_support::json_answer(R"({"mode":"ask"})"));
  // The mode is already Ask by now, so a hint of "auto" would raise it and must have no effect.
  // The null "jobs" is read as no jobs.
  agent_.script_poll(testing_support::json_answer(R"({"mode":"auto","jobs":null})"));
  agent_.script_poll(testing_support::json_answer(R"({"mode":"fast"})"));
  agent_.script_poll(testing_support::json_answer(R"({"mode":3})"));
  poller_ = std::thread([this] { end_ = poll_jobs(link_); });
  // The loop asks again after it has dealt with an answer, so a fifth poll shows that all four
  // scripted answers were applied.
  ASSERT_TRUE(eventually([&] { return agent_.polls() >= 5; }));
  EXPECT_EQ(exec::current_mode(*link_->state), remote::Mode::Ask);
  // The hint is in force for the jobs of the same answer.
  agent_.set_mode_hint("read");
  agent_.queue_job(R"({"id":3,"op":"notice","text":"x"})");
  ASSERT_TRUE(agent_.wait_result(3));
  EXPECT_EQ(exec::current_mode(*link_->state), remote::Mode::ReadOnly);
  stop();
  // The one result belongs to the notice; mode hints are not answered.
  EXPECT_TRUE(agent_.results().size() == 1u);
}

TEST_F(LinkTest, ResultsTriedThreeTimes) {
  ASSERT_TRUE(register_runner(*link_));
  // Two refusals and then the agent's ordinary answer, so the third and last try gets through.
  agent_.script_results(testing_support::error_answer(503, "busy"));
  agent_.script_results(testing_support::error_answer(503, "busy"));
  post_result(*link_, 4, wire::reply::Done{});
  // post_result returns when its tries are over, so the result is there already and no waiting
  // time is needed.
  EXPECT_TRUE(agent_.wait_result(4, 0ms));
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{1s, 1s}));

  for (int i = 0; i < 3; ++i) agent_.script_results(testing_support::error_answer(503, "busy"));
  post_result(*link_, 5, wire::reply::Done{});
  // All three tries met a 503, so the result was dropped.
  EXPECT_FALSE(agent_.wait_result(5, 0ms));
  // Two pauses from the first result and three from the second, because a pause follows the last
  // failed try too.
  EXPECT_EQ(sleeps().size(), 5u);
  EXPECT_EQ(server_.count("POST", "/api/runners/r1/results"), 6u);

  // A 4xx answer counts as delivered.
  agent_.script_results(testing_support::error_answer(400, "bad"));
  post_result(*link_, 6, wire::reply::Done{});
  // One more request and no new pause: the 400 ended the tries at once.
  EXPECT_EQ(server_.count("POST", "/api/runners/r1/results"), 7u);
  EXPECT_EQ(sleeps().size(), 5u);
}

TEST_F(LinkTest, ForgottenRunnerRegistersAgain) {
  std::vector<std::string> reconnected;
  link_->on_reconnect = [&](const std::string& id) { reconnected.push_back(id); };
  start();
  agent_.forget_runner();
  ASSERT_TRUE(agent_.wait_registrations(2));
  agent_.queue_job(R"({"id":11,"op":"notice","text":"again"})");
  ASSERT_TRUE(agent_.wait_result(11));
  stop();
  // Just the second registration is reported; the first one, which gave r1, does not call
  // on_reconnect.
  EXPECT_EQ(reconnected, (std::vector<std::string>{"r2"}));
  EXPECT_EQ(runner_key(*link_), "k2");
  auto lines = said();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "서버가 이 러너를 모릅니다(서버가 다시 떴거나 오래 끊겼습니다). 다시 연결합니다.");
  EXPECT_EQ(lines[1], "다시 연결했습니다.");
  // The single pause is the second that poll_jobs waits before it registers again.
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{1s}));
}

TEST_F(LinkTest, FailedRegistrationKeepsPollingUnlessTheLoginIsGone) {
  start();
  // The first new registration fails with a 500, which keeps the loop going, and the second with a
  // 401, which ends it.
  agent_.script_register(testing_support::error_answer(500, "down"));
  agent_.script_register(testing_support::error_answer(401, "", ""));
  agent_.forget_runner();
  // The loop ends by itself here, so the thread is joined without asking it to stop.
  poller_.join();
  ASSERT_FALSE(end_);
  EXPECT_TRUE(end_.error().is(ErrorKind::SessionGone));
  auto lines = said();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].starts_with("다시 연결하지 못했습니다: ")) << lines[1];
  // One second before the first attempt, five after its failure, then one more before the second
  // attempt, reached through another poll that the server turned away.
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{1s, 5s, 1s}));
}

TEST_F(LinkTest, UnauthorizedPollEndsWithSessionGone) {
  start();
  // U+202E reverses the direction of the text after it, so it must not reach the terminal. The run
  // of 300 x makes the text longer than the 200 characters allowed.
  std::string text = "계정이 \u202e정지되었습니다 " + std::string(300, 'x');
  json::Object detail;
  detail.put("reason", "account_disabled");
  json::Object body;
  body.put("detail", std::move(detail));
  body.put("error", text);
  agent_.script_poll(testing_support::value_answer(json::Value(std::move(body)), 401));
  poller_.join();
  ASSERT_FALSE(end_);
  EXPECT_TRUE(end_.error().is(ErrorKind::SessionGone));
  std::string message = end_.error().render();
  EXPECT_EQ(message.find("\u202e"), std::string::npos);
  EXPECT_NE(message.find("정지되었습니다"), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with("xxx")) << message;
  // The Korean start is 12 characters long once U+202E is gone, which leaves room for 188 x. The
  // size is in bytes, so the start is measured as a string while each x adds one.
  EXPECT_EQ(message.size(), std::string("계정이 정지되었습니다 ").size() + 200 - 12);
}

TEST(ReadPollAnswer, JobsInOrderUnreadableOnesByTheirIdAndTheModeHint) {
  const json::Value body = json::parse(R"({"jobs": [
      {"id": 1, "op": "read", "path": "a", "max_bytes": 5},
      {"id": 2, "op": "nosuch"},
      {"op": "nosuch"},
      7,
      {"id": -3, "op": "read"},
      {"id": 4, "op": "notice", "text": "x"}], "mode": "ask"})")
                               .value();
  // Jobs 1 and 4 read. Job 2 has an unknown op but a good id, so it gets a reply. The element
  // without an id, the bare 7 and the id -3 leave no trace.
  const PollAnswer read = read_poll_answer(body);
  ASSERT_EQ(read.jobs.size(), 2u);
  EXPECT_EQ(read.jobs[0].id, 1u);
  EXPECT_EQ(read.jobs[1].id, 4u);
  ASSERT_EQ(read.unreadable.size(), 1u);
  EXPECT_EQ(read.unreadable[0].first, 2u);
  const auto* err = std::get_if<wire::reply::Err>(&read.unreadable[0].second);
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(err->message.starts_with("이 러너가 읽지 못한 할 일입니다(")) << err->message;
  EXPECT_EQ(read.mode, remote::Mode::Ask);

  // A "jobs" that is an object, an answer that is an array, and a mode that is unknown or a number
  // all give an empty result and no error.
  for (const char* odd : {R"({"jobs": {}, "mode": "bogus"})", R"([1, 2])", R"({"mode": 3})"}) {
    const PollAnswer none = read_poll_answer(json::parse(odd).value());
    EXPECT_TRUE(none.jobs.empty() && none.unreadable.empty() && !none.mode) << odd;
  }
}

TEST(ErrorFromReply, AccountMessageOnlyForAccountReasons) {
  auto body = [](const char* reason) {
    return json::parse(std::string(R"({"error":"막힘","detail":{"reason":")") + reason + "\"}}")
        .value();
  };
  EXPECT_EQ(error_from_reply("https://s", body("account_deleted")).render(), "막힘");
  EXPECT_EQ(error_from_reply("https://s", body("account_pending")).render(), "막힘");
  // A reason that is not about the account keeps the standard text, even though the body has an
  // error text of its own.
  Error plain = error_from_reply("https://s", body("ask_closed"));
  EXPECT_TRUE(plain.is(ErrorKind::SessionGone));
  EXPECT_EQ(plain.render(), client::session_gone("https://s").render());
  // nullptr makes a JSON null here, which stands for an answer without a usable body.
  EXPECT_EQ(error_from_reply("https://s", nullptr).render(),
            client::session_gone("https://s").render());
  // An account reason with a blank text keeps the ended-session text.
  for (const char* blank : {R"({"error":"","detail":{"reason":"account_disabled"}})",
                            R"({"error":"  ","detail":{"reason":"account_deleted"}})"}) {
    EXPECT_EQ(error_from_reply("https://s", json::parse(blank).value()).render(),
              client::session_gone("https://s").render())
        << blank;
  }
}

TEST_F(LinkTest, DetachDoesItsWorkOnce) {
  ASSERT_TRUE(std::filesystem::is_directory(link_->state->run_folder));
  // Before any registration there is nothing to tell the server.
  detach(*link_);
  EXPECT_EQ(server_.requests().size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(link_->state->run_folder));

  // Cleared by hand so that the same link can detach a second time, now with a registration to
  // take back. The run folder is already gone, and removing it again does no harm.
  link_->detached = false;
  ASSERT_TRUE(register_runner(*link_));
  std::vector<std::thread> callers;
  // Four callers at once, and one more after them, must still lead to a single DELETE.
  for (int i = 0; i < 4; ++i) callers.emplace_back([&] { detach(*link_); });
  for (auto& t : callers) t.join();
  detach(*link_);
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
  // detach does not set stopped itself; that stays with whoever ends the runner.
  EXPECT_FALSE(link_->stopped->load());
}

TEST_F(LinkTest, JobsRunInParallel) {
  constexpr int kJobs = 6;
  // The barrier opens when all six jobs have arrived. With fewer than six workers it would never
  // open, and the waits for results below would fail.
  std::barrier together(kJobs);
  std::atomic<int> met{0};
  // Replaced before start(), so no job can be using the old callback at that moment.
  link_->state->say = [&](std::string_view) {
    // Every job waits here for all the others: only threads of their own
    // can all arrive.
    together.arrive_and_wait();
    ++met;
  };
  start();
  std::string jobs;
  for (int i = 1; i <= kJobs; ++i) {
    agent_.queue_job(R"({"id":)" + std::to_string(i) + R"(,"op":"notice","text":"n"})");
  }
  for (int i = 1; i <= kJobs; ++i) ASSERT_TRUE(agent_.wait_result(i)) << i;
  stop();
  EXPECT_EQ(met.load(), kJobs);
}

TEST_F(LinkTest, AJobThePoolCannotTakeIsAnsweredWithAnErr) {
  // One worker and one waiting place, so the third job is the first that does not fit.
  link_->pool = std::make_shared<JobPool>(1, 1);
  std::mutex mu;
  std::condition_variable cv;
  bool holding = false, go = false;
  // The notice's text goes through say, so blocking here keeps the worker busy until go is set.
  link_->state->say = [&](std::string_view) {
    std::unique_lock lock(mu);
    holding = true;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
  };
  start();
  // The first holds the one worker; then one waits and one is refused.
  agent_.queue_job(R"({"id":1,"op":"notice","text":"n"})");
  {
    // Job 2 is queued after job 1 has begun; otherwise job 1 could still be in the only waiting
    // place and job 2 would be refused instead of 3.
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return holding; });
  }
  agent_.queue_job(R"({"id":2,"op":"notice","text":"n"})");
  agent_.queue_job(R"({"id":3,"op":"notice","text":"n"})");
  // This reply arrives while the worker is still held, because the polling thread posts it.
  auto refused = agent_.wait_result(3);
  ASSERT_TRUE(refused);
  json::Object err;
  err.put("kind", "err");
  err.put("code", "other");
  err.put("message",
          "러너가 이 일을 시작하지 못했습니다(밀린 일이 너무 많습니다). 잠시 뒤 다시 하세요");
  EXPECT_EQ(*refused, json::Value(std::move(err)));
  {
    // With the worker let go, job 1 finishes and job 2 leaves the queue, so the refusal of job 3
    // cost neither of them its result.
    std::lock_guard lock(mu);
    go = true;
    cv.notify_all();
  }
  EXPECT_TRUE(agent_.wait_result(1));
  EXPECT_TRUE(agent_.wait_result(2));
  stop();
}

// With no thread to run it on, a job is answered with the system's reason
// and the runner goes on polling: the next job runs once threads can be had.
TEST_F(LinkTest, AJobWithNoThreadToRunOnIsAnsweredAndTheRunnerGoesOn) {
  // The child starts afresh: this test's server runs in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // start() comes before the limit, since the server and the poller need threads of their own.
  // With no further thread allowed, job 1 is answered from the polling thread. After the limit
  // goes up the pool can start a worker, and job 2 runs. The child reaches exit code 0 after the
  // last check, so a failed check shows as another code.
  EXPECT_EXIT(
      {
        child_check(testing_support::take_own_account(), "no account of its own");
        start();
        child_check(testing_support::allow_threads(0), "no limit");
        agent_.queue_job(R"({"id":1,"op":"notice","text":"n"})");
        const auto refused = agent_.wait_result(1, 60s);
        child_check(refused.has_value(), "no answer to the first job");
        child_check(refused->find("message")->as_string() ==
                        "러너가 이 일을 시작하지 못했습니다(새 스레드를 시작하지 못했습니다: "
                        "Resource temporarily unavailable). 잠시 뒤 다시 하세요",
                    json::to_compact_text(*refused));
        child_check(testing_support::allow_threads(8), "the limit did not go up");
        agent_.queue_job(R"({"id":2,"op":"notice","text":"n"})");
        const auto ran = agent_.wait_result(2, 60s);
        child_check(ran.has_value() && ran->find("kind")->as_string() == "done",
                    ran ? json::to_compact_text(*ran) : "no answer to the second job");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvo::connect
