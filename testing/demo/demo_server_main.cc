// The server of `./dev demo`: the test server with a scripted agent, so that
// a newcomer can watch orvo do its main job on a machine with no real server.
// It takes a login (any id, any password), opens the default project, and
// answers each message with a turn whose agent reads the work folder's
// ".env" and lists the folder through the local runner; what the runner
// sends back is already masked, and the answer quotes it.
//
//   orvo_demo_server WORK_FOLDER     prints its address on the first line,
//                                    serves until its standard input ends
#include <iostream>
#include <string>

#include "base/json/json.h"
#include "testing/chat_routes.h"
#include "testing/runner_routes.h"
#include "testing/server.h"
#include "testing/turn_routes.h"

namespace {

namespace json = remote::json;
using testing_support::json_answer;

std::string job(uint64_t id, std::string_view op, json::Object members) {
  members.put("id", id);
  members.put("op", op);
  return json::to_compact_text(json::Value(std::move(members)));
}

// The text of a runner reply: a read's "text", an exec's "stdout".
std::string reply_text(const std::optional<json::Value>& reply) {
  if (!reply) return "(러너가 답하지 않았습니다)";
  for (std::string_view member : {"text", "stdout"}) {
    if (const json::Value* v = reply->find(member); v && v->is_string()) return v->as_string();
  }
  return json::to_compact_text(*reply);
}

void step(testing_support::TurnServer::Work& work, std::string_view tool, std::string_view screen) {
  json::Object act;
  act.put("screen", screen);
  json::Object args;
  args.put("act", std::move(act));
  json::Object event;
  event.put("kind", "tool_call");
  event.put("tool", tool);
  event.put("args", std::move(args));
  work.event(json::to_compact_text(json::Value(std::move(event))));
}

json::Value agent_turn(testing_support::ScriptedAgent& agent, const std::string& folder,
                       testing_support::TurnServer::Work& work) {
  const uint64_t base = static_cast<uint64_t>(work.turn()) * 10;
  step(work, "read", "읽기 .env");
  json::Object read;
  read.put("path", folder + "/.env");
  read.put("max_bytes", 4096);
  agent.queue_job(job(base + 1, "read", std::move(read)));
  const std::string env = reply_text(agent.wait_result(base + 1));

  step(work, "exec", "실행 ls -a");
  json::Object exec;
  exec.put("cmd", "ls -a");
  exec.put("timeout_s", 10);
  exec.put("approved", false);
  exec.put("run_id", work.turn());
  agent.queue_job(job(base + 2, "exec", std::move(exec)));
  const std::string listing = reply_text(agent.wait_result(base + 2));

  json::Object answer;
  answer.put("summary",
             "폴더를 살펴봤습니다. 설정 파일의 비밀 값은 러너가 가린 채로만 받았습니다.");
  json::Array blocks;
  json::Object env_block;
  env_block.put("type", "paragraph");
  env_block.put("text", "받은 .env 내용:\n" + env);
  blocks.emplace_back(std::move(env_block));
  json::Object list_block;
  list_block.put("type", "paragraph");
  list_block.put("text", "폴더의 파일:\n" + listing);
  blocks.emplace_back(std::move(list_block));
  answer.put("blocks", std::move(blocks));
  answer.put("origin", "model");
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orvo_demo_server WORK_FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  testing_support::TestServer server;
  server.on("POST", "/api/login/challenge", testing_support::error_answer(404, ""));
  server.on("POST", "/api/login",
            testing_support::with_cookies(json_answer(R"({"user":"demo"})"),
                                          {"orvo_session=demo-session"}));
  server.on("POST", "/api/logout", json_answer("{}"));
  server.on("GET", "/api/me", json_answer(R"({"login_id":"demo","device":"demo-device"})"));
  server.on("GET", "/api/clients/latest", json_answer(R"({"version":"0.0.0"})"));
  testing_support::ChatServer chat(server);
  chat.add_project(testing_support::personal_project(1, "데모", true));
  chat.set_models(
      R"({"default":"demo-model","models":[{"id":"demo-model","label":"데모 모델","provider":"demo"}]})");
  testing_support::ScriptedAgent agent(server);
  testing_support::TurnServer turns(server, 100);
  turns.set_worker(
      [&](testing_support::TurnServer::Work& work) { return agent_turn(agent, folder, work); });
  std::cout << server.url() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
