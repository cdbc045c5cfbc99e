#include "browser/cdp/call.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/ws_peer.h"

namespace browser::cdp {
namespace {

namespace json = remote::json;
using namespace std::chrono_literals;
using testing_support::WsPeer;

CdpClient connect_client(const WsPeer& peer, std::chrono::nanoseconds timeout) {
  auto conn = ws_connect(peer.address(), timeout);
  EXPECT_TRUE(conn) << conn.error().render();
  return CdpClient{0, std::move(*conn), timeout};
}

std::string outcome(const Result<json::Value>& r) {
  return r ? "ok: " + json::to_compact_text(*r) : r.error().render();
}

TEST(CdpCall, NumbersRequestsAndWritesTheirMembersInOrder) {
  WsPeer peer([](WsPeer::Link& link) {
    link.upgrade();
    for (
        const char* expected :
        {R"({"id":1,"method":"Target.getTargets","params":{}})",
         R"({"id":2,"method":"Runtime.evaluate","params":{"expression":"1+1"},"sessionId":"S-1"})"}) {
      const auto frame = link.read_frame();
      ASSERT_TRUE(frame);
      EXPECT_EQ(frame->opcode, 1);
      EXPECT_EQ(frame->payload, expected);
      const auto id = json::parse(frame->payload)->find("id")->as_unsigned();
      link.write(WsPeer::frame(
          1, R"({"id":)" + std::to_string(id) + R"(,"result":{"n":)" + std::to_string(id) + "}}"));
    }
  });
  CdpClient client = connect_client(peer, 5s);
  EXPECT_EQ(outcome(call(client, std::nullopt, "Target.getTargets", json::Object())),
            R"(ok: {"n":1})");
  json::Object params;
  params.put("expression", "1+1");
  EXPECT_EQ(outcome(call(client, "S-1", "Runtime.evaluate", std::move(params))), R"(ok: {"n":2})");
  EXPECT_EQ(client.next_id, 2u);
}

TEST(CdpCall, WaitsForItsOwnReplyAndReadsIt) {
  const struct {
    std::vector<std::string> messages;  // sent after the request, in order
    std::string outcome;
  } cases[] = {
      {{R"({"method":"Target.targetCreated","params":{"targetInfo":{}}})",
        R"({"id":1,"result":{"targetId":"T"}})"},
       R"(ok: {"targetId":"T"})"},
      {{R"({"id":7,"result":"other"})", R"({"id":1,"result":"mine"})"}, R"(ok: "mine")"},
      {{R"({"id":"1","result":"text"})", R"({"id":1.0,"result":"fraction"})",
        R"({"id":1,"result":"integer"})"},
       R"(ok: "integer")"},
      {{"this is not JSON {", "", R"({"id":1,"result":true})"}, "ok: true"},
      {{R"({"id":1})"}, "ok: null"},
      {{R"({"id":1,"error":{"message":"No target with given id found"}})"},
       "Page.navigate: No target with given id found"},
      {{R"({"id":1,"error":{"code":-32000}})"}, "Page.navigate: 오류"},
      {{R"({"id":1,"error":null,"result":{}})"}, "Page.navigate: 오류"},
      {{R"({"id":1,"error":{"message":42}})"}, "Page.navigate: 오류"},
  };
  for (const auto& c : cases) {
    WsPeer peer([&](WsPeer::Link& link) {
      link.upgrade();
      ASSERT_TRUE(link.read_frame());
      for (const std::string& m : c.messages) link.write(WsPeer::frame(1, m));
    });
    CdpClient client = connect_client(peer, 5s);
    EXPECT_EQ(outcome(call(client, std::nullopt, "Page.navigate", json::Object())), c.outcome)
        << c.messages.front();
  }
}

TEST(CdpCall, EventsWithoutAReplyEndTheCallOnceItsTimeHasPassed) {
  WsPeer peer([](WsPeer::Link& link) {
    link.upgrade();
    std::string batch;
    for (int i = 0; i < 200; ++i) batch += WsPeer::frame(1, R"({"method":"Page.frameNavigated"})");
    while (link.write(batch)) {
    }
  });
  CdpClient client = connect_client(peer, 500ms);
  EXPECT_EQ(outcome(call(client, std::nullopt, "Page.navigate", json::Object())),
            "브라우저가 Page.navigate 에 제때 답하지 않았다");
}

TEST(CdpCall, SilenceEndsTheCallWithTheReadTimeOut) {
  WsPeer peer([](WsPeer::Link& link) {
    link.upgrade();
    link.read_to_end();
  });
  CdpClient client = connect_client(peer, 200ms);
  EXPECT_EQ(outcome(call(client, std::nullopt, "Page.navigate", json::Object())),
            "브라우저와 주고받지 못했다: Connection timed out");
}

TEST(CdpCall, ABrowserThatClosesEndsTheCall) {
  WsPeer peer([](WsPeer::Link& link) {
    link.upgrade();
    link.read_frame();
    link.write(WsPeer::frame(1, R"({"method":"Inspector.detached"})") + WsPeer::frame(8, ""));
  });
  CdpClient client = connect_client(peer, 5s);
  EXPECT_EQ(outcome(call(client, std::nullopt, "Browser.close", json::Object())),
            "브라우저가 연결을 닫았다");
}

}  // namespace
}  // namespace browser::cdp
