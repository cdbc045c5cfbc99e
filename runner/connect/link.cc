/*
 * Keeps a runner joined to its server: it registers, polls for jobs in a loop, hands them to the
 * pool, posts their results and finally detaches. poll_jobs runs on one thread while pool threads
 * carry out jobs and post results, so the id and key they share are read and replaced under locks.
 * When the server no longer knows the runner, the loop registers again and goes on with the new id
 * and key; a 401 ends it. The stopped flag is looked at between steps, so whoever ends the runner
 * sets it before calling detach.
 */
#include "runner/connect/link.h"

#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "base/json/record.h"
#include "base/utf8.h"
#include "base/version.h"
#include "client/own_secrets.h"
#include "mask/literal.h"
#include "os/jobs.h"
#include "remote/texts/display.h"
#include "remote/wire/job.h"
#include "runner/browser/op.h"
#include "runner/connect/job.h"
#include "runner/exec/state.h"
#include "update/version.h"

namespace orvo::connect {

namespace json = remote::json;
namespace wire = remote::wire;
using namespace std::chrono_literals;

namespace {

constexpr auto kFirstBackoff = 2s;
constexpr auto kMaxBackoff = 15s;
constexpr int kResultTries = 3;
// Counted in characters, not bytes, so Korean text is not cut inside a letter.
constexpr size_t kAccountMessageChars = 200;

client::Headers key_header(RunnerLink& link) {
  return {{std::string(kRunnerKeyHeader), runner_key(link)}};
}

// With id "r1" and tail "/results" this gives "/api/runners/r1/results".
std::string runner_path(RunnerLink& link, std::string_view tail) {
  return "/api/runners/" + runner_id(link) + std::string(tail);
}

void say(RunnerLink& link, std::string_view text) {
  if (link.state && link.state->say) link.state->say(text);
}

// A job id reads only as a plain non-negative integer that fits 64 bits.
std::optional<uint64_t> readable_id(const json::Value& job) {
  const json::Value* id = job.find("id");
  // The kind check turns away -1, 7.5 and "8", so no reply goes out under an id that was rounded
  // or converted.
  if (id == nullptr || id->kind() != json::Kind::Unsigned) return std::nullopt;
  return id->as_unsigned();
}

// Every held secret masked in the value's texts (member names too), in
// place: a text that holds none is left where it is, however long.
void mask_held_secrets(json::Value& v, const std::vector<std::string>& secrets) {
  if (const std::string* text = v.if_string()) {
    if (std::optional<std::string> masked = mask::mask_values_if_held(*text, secrets))
      v = json::Value(*std::move(masked));
  } else if (v.is_array()) {
    for (json::Value& item : v.as_array()) mask_held_secrets(item, secrets);
  } else if (v.is_object()) {
    json::Object& members = v.as_object();
    // The first pass masks the values in place and notes whether some member name holds a secret.
    // The object is rebuilt just in that case, since a name cannot be masked where it stands
    // without upsetting the lookup by name.
    std::vector<std::string> names;
    for (const json::Member& m : members) names.push_back(m.name);
    bool name_held = false;
    for (const std::string& name : names) {
      mask_held_secrets(*members.find(name), secrets);
      name_held = name_held || mask::mask_values_if_held(name, secrets).has_value();
    }
    if (!name_held) return;
    // Built again in the names' order, a later member taking a name that
    // masking made the same.
    json::Object renamed;
    // The values were already masked in the loop above, so just the names are masked here.
    for (const json::Member& m : members) renamed.put(mask::mask_values(m.name, secrets), m.value);
    v = json::Value(std::move(renamed));
  }
}

// These kinds go to the front of the queue, so a Cancel does not wait behind the queued work. They
// still need a free worker: with all workers busy, they start when the next one is done.
bool is_bookkeeping(const wire::Op& op) {
  return std::holds_alternative<wire::op::Cancel>(op) ||
         std::holds_alternative<wire::op::SetMode>(op) ||
         std::holds_alternative<wire::op::RaiseMode>(op) ||
         std::holds_alternative<wire::op::Notice>(op);
}

// Hands a read poll answer on: unreadable jobs with a readable id are
// answered at once, the mode hint applies, then every readable job goes to the
// pool: the runner's own bookkeeping before the work already waiting.
void take_answer(const std::shared_ptr<RunnerLink>& link, const json::Value& answer) {
  PollAnswer read = read_poll_answer(answer);
  // Posted from the polling thread itself, so these replies need no worker, but their retries
  // delay the next poll.
  for (auto& [id, reply] : read.unreadable) post_result(*link, id, std::move(reply));
  // Applied before the jobs are submitted, so a job from this same answer already runs under the
  // lowered mode.
  if (read.mode) exec::lower_mode(*link->state, *read.mode);
  for (wire::Job& job : read.jobs) {
    // No job starts once the runner began to stop.
    if (link->stopped->load()) return;
    const JobPool::Order order =
        is_bookkeeping(job.op) ? JobPool::Order::Front : JobPool::Order::Back;
    const uint64_t id = job.id;
    // The shared_ptr keeps the lambda copyable whatever the op holds. run_job moves the op out, so
    // the task is good for one run. The captured link stays alive as long as the task does.
    auto task = [link, id, op = std::make_shared<wire::Op>(std::move(job.op))] {
      run_job(std::move(*op), link, id);
    };
    // A refused job is answered here, with the pool's reason in the text; otherwise the server
    // would wait for a result that no task will post.
    if (Result<void> taken = link->pool->submit(std::move(task), order); !taken) {
      post_result(*link, id,
                  wire::reply::Err{wire::ErrCode::Other, "러너가 이 일을 시작하지 못했습니다(" +
                                                             taken.error().root() +
                                                             "). 잠시 뒤 다시 하세요"});
    }
  }
}

}  // namespace

// Gives a copy made under the lock, because a new registration may replace the string while pool
// threads are reading it. Empty until the first registration succeeds.
std::string runner_id(RunnerLink& link) {
  std::lock_guard lock(link.id_mu);
  return link.id;
}

std::string runner_key(RunnerLink& link) {
  std::lock_guard lock(link.key_mu);
  return link.key;
}

PollAnswer read_poll_answer(const json::Value& answer) {
  PollAnswer read;
  const json::Value* list = answer.find("jobs");
  // A missing "jobs", or one that is not an array, counts as no jobs and not as an error.
  if (list != nullptr && list->is_array()) {
    for (const json::Value& element : list->as_array()) {
      // The id is read apart from the job, so a job with an unknown op can still be answered by
      // its id.
      std::optional<uint64_t> id = readable_id(element);
      Result<wire::Job> job =
          element.is_object()
              ? wire::job_from_value(element)
              : Result<wire::Job>(std::unexpected(json::invalid_type(element, "struct Job")));
      if (job) {
        read.jobs.push_back(*std::move(job));
      } else if (id) {
        // An element with neither a readable job nor a readable id is dropped, since a reply would
        // have no id to go under.
        read.unreadable.emplace_back(*id, unreadable_job_reply(job.error().render()));
      }
    }
  }
  const json::Value* m = answer.find("mode");
  // A name that parse_mode does not know leaves the mode empty, and the caller then changes
  // nothing.
  if (m != nullptr && m->is_string()) read.mode = remote::parse_mode(m->as_string());
  return read;
}

wire::Reply unreadable_job_reply(std::string_view reading_error) {
  return wire::reply::Err{wire::ErrCode::Other, "이 러너가 읽지 못한 할 일입니다(" +
                                                    std::string(reading_error) +
                                                    "). 러너를 업데이트하십시오"};
}

Error error_from_reply(std::string_view server, const json::Value& body) {
  std::optional<std::string> message;
  const json::Value* detail = body.find("detail");
  const json::Value* reason = detail ? detail->find("reason") : nullptr;
  if (reason && reason->is_string()) {
    const std::string& r = reason->as_string();
    // The server's own text is shown for these three reasons alone; any other 401 gets the
    // standard ended-session text.
    if (r == "account_deleted" || r == "account_pending" || r == "account_disabled") {
      const json::Value* error = body.find("error");
      if (error && error->is_string()) {
        // Cleaned before it is cut, so characters that cleaning removes do not use up the 200.
        const std::string clean = remote::clean_display_text(error->as_string());
        std::string text(utf8::first_chars(clean, kAccountMessageChars));
        // A blank account text says nothing: the ended-session text stands.
        if (!utf8::trim(text).empty()) message = std::move(text);
      }
    }
  }
  return client::session_gone(server, std::move(message));
}

Result<json::Value> register_runner(RunnerLink& link) {
  json::Object body;
  body.put("allow", json::array_of(link.allow));
  body.put("info", wire::runner_info_to_value(link.state->info));
  body.put("mode", remote::mode_wire_name(exec::current_mode(*link.state)));
  client::Sent sent = client::post(*link.client, "/api/runners", json::Value(std::move(body)));
  if (!sent) return fail(client::connect_error(*link.client, sent.error()));
  // Taken before check_status, so that a 401 becomes SessionGone, the kind poll_jobs looks for
  // when it decides whether to end or try again.
  if (sent->status == 401) return fail(error_from_reply(link.client->server, sent->json));
  json::Value answer = ORVO_TRY(client::check_status(std::move(*sent)));
  const json::Value* id = answer.find("runner_id");
  if (id == nullptr || !id->is_string()) return fail("서버가 러너 id 를 주지 않았습니다");
  // Both id and key are checked before either is stored, so an incomplete answer leaves the link's
  // earlier pair as it was.
  const json::Value* key = answer.find("key");
  if (key == nullptr || !key->is_string()) return fail("서버가 열쇠를 주지 않았습니다");
  {
    std::lock_guard lock(link.id_mu);
    link.id = id->as_string();
  }
  {
    std::lock_guard lock(link.key_mu);
    link.key = key->as_string();
  }
  const json::Value* server_version = answer.find("server_version");
  // A server version that is missing or not a string just means no notice; the registration
  // succeeds either way.
  if (server_version && server_version->is_string() &&
      remote::update::is_newer_version(kVersion, server_version->as_string())) {
    say(link, "알림: 서버 버전(" + server_version->as_string() + ")과 이 실행 파일의 버전(" +
                  std::string(kVersion) +
                  ")이 다릅니다. 터미널에서 orvo update 로 새 버전을 확인합니다.");
  }
  return answer;
}

Result<void> poll_jobs(const std::shared_ptr<RunnerLink>& link) {
  auto backoff = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstBackoff);
  bool noticed = false;
  const std::string wait = "/jobs?wait=" + std::to_string(kPollWaitSeconds);
  while (true) {
    if (link->stopped->load()) return {};
    // Built anew each round, because a new registration changes the id in the path.
    std::string path = runner_path(*link, wait);
    client::Sent sent = client::get(*link->client, path, key_header(*link));
    if (!sent) {
      Error error = client::connect_error(*link->client, sent.error());
      // A request that fails while the runner is stopping is a normal end, so it is not reported
      // as an outage.
      if (link->stopped->load()) return {};
      if (!noticed) say(*link, "서버에 닿지 않습니다. 다시 시도합니다: " + error.render());
      link->sleep(backoff);
      // Doubles up to the cap: pauses of 2, 4 and 8 seconds, then 15 in place of 16, and 15 from
      // there on.
      backoff =
          std::min(backoff * 2, std::chrono::duration_cast<std::chrono::milliseconds>(kMaxBackoff));
      noticed = true;
      continue;
    }
    if (noticed) say(*link, "서버에 다시 닿았습니다.");
    // Any answer, even an error status, shows that the server can be reached, so the next outage
    // starts again at 2 seconds with a notice of its own.
    backoff = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstBackoff);
    noticed = false;
    const uint16_t status = sent->status;
    os::reap_orphans();
    if (status >= 200 && status <= 299) {
      // No pause follows: the server holds the next request open when it has no jobs, so the loop
      // does its waiting there.
      take_answer(link, sent->json);
    } else if (status == 401) {
      if (link->stopped->load()) return {};
      return fail(error_from_reply(link->client->server, sent->json));
    } else if (status == 404 || status == 410) {
      if (link->stopped->load()) return {};
      say(*link, "서버가 이 러너를 모릅니다(서버가 다시 떴거나 오래 끊겼습니다). 다시 연결합니다.");
      link->sleep(1s);
      Result<json::Value> again = register_runner(*link);
      if (again) {
        say(*link, "다시 연결했습니다.");
        if (link->on_reconnect) link->on_reconnect(runner_id(*link));
      } else if (again.error().is(ErrorKind::SessionGone)) {
        return fail(std::move(again).error());
      } else {
        // The loop polls again with the old id. If the server still answers 404 or 410, that leads
        // back here for another registration.
        say(*link, "다시 연결하지 못했습니다: " + again.error().render());
        link->sleep(5s);
      }
    } else {
      link->sleep(2s);
    }
  }
}

std::vector<std::string> held_secrets(RunnerLink& link) {
  std::vector<std::string> secrets = link.held;
  if (link.client)
    for (std::string& s : client::cookie_secrets(*link.client)) secrets.push_back(std::move(s));
  secrets.push_back(runner_key(link));
  return secrets;
}

void post_result(RunnerLink& link, uint64_t job_id, wire::Reply reply) {
  json::Value result = wire::job_result_to_value({job_id, std::move(reply)});
  // Masking the finished value covers texts from any kind of job, so the code that makes replies
  // need not think of secrets.
  mask_held_secrets(result, held_secrets(link));
  json::Object body;
  body.put("results", json::Array{std::move(result)});
  const json::Value value(std::move(body));
  const std::string path = runner_path(link, "/results");
  const client::Headers headers = key_header(link);
  for (int attempt = 0; attempt < kResultTries; ++attempt) {
    client::Sent sent = client::post(*link.client, path, value, headers);
    if (sent && sent->status < 500) return;
    // The pause also follows the last try, so three failures take three pauses.
    link.sleep(1s);
  }
}

void detach(RunnerLink& link) {
  // Held through the whole detach, so a second caller waits until the work is done and then finds
  // detached set.
  std::lock_guard lock(link.detach_mu);
  if (link.detached) return;
  browser::close_leftover_browser();
  if (link.state) {
    // Commands are stopped before the run folder is removed, so that they do not go on writing in
    // it.
    exec::stop_all_commands(*link.state);
    // What finished commands left running, and what came back to us.
    os::stop_leftovers();
    // With an error code, a folder that cannot be removed does not throw, and the server is still
    // told.
    std::error_code ignored;
    if (!link.state->run_folder.empty())
      std::filesystem::remove_all(link.state->run_folder, ignored);
  }
  std::string id = runner_id(link);
  // An empty id means the runner never registered, so there is nothing to delete on the server.
  if (!id.empty()) {
    Result<client::Client> quick = client::quick_client(*link.client);
    if (quick) {
      (void)client::delete_(*quick, "/api/runners/" + id, key_header(link));
    }
  }
  link.detached = true;
}

}  // namespace orvo::connect
