#include "testing/server.h"

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <re2/re2.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "testing/process.h"
#include "testing/tls.h"

namespace testing_support {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters: tolower is undefined for a negative char, which a byte above 127
           // can be.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The method "*" fits any request. The expression is held by pointer because an RE2 cannot be
// copied or moved, while the vector of routes moves its elements as it grows.
struct Route {
  std::string method;
  std::shared_ptr<const re2::RE2> re;
  Handler handler;
};

// The groups of a whole-path match, or none.
std::optional<std::vector<std::string>> match(const re2::RE2& re, const std::string& path) {
  const int n = re.NumberOfCapturingGroups();
  // RE2 writes each group through a pointer, so the strings and the Args must all be in place
  // before their addresses are taken. For example, "/api/runners/([^/]+)/jobs" matched with
  // "/api/runners/r1/jobs" gives {"r1"}.
  std::vector<std::string> groups(static_cast<size_t>(n));
  std::vector<re2::RE2::Arg> args;
  std::vector<const re2::RE2::Arg*> arg_ptrs;
  args.reserve(groups.size());
  for (std::string& g : groups) args.emplace_back(&g);
  for (const re2::RE2::Arg& a : args) arg_ptrs.push_back(&a);
  if (!re2::RE2::FullMatchN(path, re, arg_ptrs.data(), n)) return std::nullopt;
  return groups;
}

}  // namespace

std::string SeenRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (same_name(k, name)) return v;
  // An absent header and an empty one look the same here; has_header tells them apart.
  return "";
}

bool SeenRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return same_name(h.first, name); });
}

remote::json::Value SeenRequest::json() const {
  auto v = remote::json::parse(body);
  return v ? std::move(*v) : remote::json::Value();
}

Answer json_answer(std::string_view json_text, int status) {
  Answer a;
  a.status = status;
  a.body = std::string(json_text);
  return a;
}

Answer value_answer(const remote::json::Value& value, int status) {
  return json_answer(remote::json::to_compact_text(value), status);
}

Answer error_answer(int status, std::string_view error_text, std::string_view reason) {
  remote::json::Object o;
  // With no text and the reason "ask_closed" the body is {"detail":{"reason":"ask_closed"}}; with
  // neither it is {}.
  if (!error_text.empty()) o.put("error", error_text);
  if (!reason.empty()) {
    remote::json::Object detail;
    detail.put("reason", reason);
    o.put("detail", std::move(detail));
  }
  return value_answer(remote::json::Value(std::move(o)), status);
}

Answer empty_answer(int status) {
  Answer a;
  a.status = status;
  // Replaces the default JSON type, so that an empty body is not announced as JSON.
  a.content_type = "text/plain";
  return a;
}

Answer redirect_answer(std::string_view location, int status) {
  Answer a = empty_answer(status);
  a.headers.emplace_back("Location", std::string(location));
  return a;
}

Answer sized_answer(size_t bytes) {
  Answer a;
  // Spaces are legal inside a JSON array, so any size from 2 up parses: 5 bytes give "[   ]".
  // Sizes 0 and 1 have no room for both brackets and are not JSON.
  a.body.assign(bytes, ' ');
  if (bytes >= 2) {
    a.body.front() = '[';
    a.body.back() = ']';
  }
  return a;
}

Answer cut_answer(std::string body, size_t sent) {
  Answer a;
  a.body = std::move(body);
  a.fault = Answer::Fault::CutBody;
  // Kept within the body, since apply uses this as the end of what it may read.
  a.cut_after = std::min(sent, a.body.size());
  return a;
}

Answer hanging_answer() {
  Answer a;
  a.fault = Answer::Fault::Hang;
  return a;
}

Answer endless_answer(std::string piece, std::shared_ptr<std::atomic<uint64_t>> sent) {
  Answer a;
  a.body = std::move(piece);
  a.content_type = "application/octet-stream";
  a.fault = Answer::Fault::Endless;
  // Must not be null: apply adds to the counter after each piece.
  a.sent = std::move(sent);
  return a;
}

Answer with_cookies(Answer a, const std::vector<std::string>& set_cookies) {
  for (const std::string& c : set_cookies) a.headers.emplace_back("Set-Cookie", c);
  return a;
}

Answer with_status(Answer a, int status) {
  a.status = status;
  return a;
}

Handler sequence(std::vector<Answer> answers) {
  // Copies of the handler share one position through these pointers, and the mutex lets several
  // connections ask at once. Two answers are given as index 0, 1, 1, 1 and so on. The list must
  // hold at least one answer.
  auto state = std::make_shared<std::pair<std::mutex, size_t>>();
  auto list = std::make_shared<std::vector<Answer>>(std::move(answers));
  return [state, list](const SeenRequest&) {
    std::lock_guard lock(state->first);
    const size_t i = std::min(state->second++, list->size() - 1);
    return (*list)[i];
  };
}

// The port, the TLS flag and the CA path are set in the constructor before it returns and do not
// change later, so they are read without mu.
struct TestServer::State {
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  int port = 0;
  bool tls = false;
  TempDir files;
  std::string ca_file;

  mutable std::mutex mu;
  std::condition_variable released;
  bool stopping = false;
  std::vector<Route> routes;
  std::vector<SeenRequest> log;

  void serve(const httplib::Request& req, httplib::Response& res);
  void apply(const Answer& a, httplib::Response& res);
};

void TestServer::State::serve(const httplib::Request& req, httplib::Response& res) {
  SeenRequest seen;
  seen.method = req.method;
  seen.path = req.path;
  seen.target = req.target;
  for (const auto& [k, v] : req.headers) seen.headers.emplace_back(k, v);
  seen.body = req.body;
  seen.remote_port = req.remote_port;
  Handler handler;
  {
    std::lock_guard lock(mu);
    // Searched from the newest route back, so a later route wins wherever patterns overlap, not
    // only when they are equal.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
      if (it->method != "*" && it->method != req.method) continue;
      if (auto groups = match(*it->re, req.path)) {
        seen.captures = std::move(*groups);
        handler = it->handler;
        break;
      }
    }
    // Logged with its captures, and also when no route matched, so a test can count requests that
    // got the 404.
    log.push_back(seen);
  }
  // The handler runs on a copy and without mu. It may therefore block, as a held poll does, or
  // call on() and requests() without a deadlock.
  apply(handler ? handler(seen) : json_answer(R"({"detail":"no route"})", 404), res);
}

void TestServer::State::apply(const Answer& a, httplib::Response& res) {
  res.status = a.status;
  for (const auto& [k, v] : a.headers) res.set_header(k, v);
  switch (a.fault) {
    case Answer::Fault::Hang: {
      std::unique_lock lock(mu);
      // Holds this worker thread until stop() sets the flag; the wait gives up mu, so other
      // requests go on.
      released.wait(lock, [&] { return stopping; });
      res.status = 503;
      return;
    }
    case Answer::Fault::CutBody: {
      // httplib calls the provider after this function has returned, when the Answer is gone, so
      // the lambda owns a copy. The streaming cases below do the same.
      auto body = std::make_shared<std::string>(a.body);
      const size_t sent = a.cut_after;
      res.set_content_provider(body->size(), a.content_type,
                               [body, sent](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // With a body of 10 bytes and a cut after 4, the length announced
                                 // is 10, the first call writes 4, and the next, at offset 4,
                                 // returns false, which makes httplib drop the connection.
                                 if (offset >= sent) return false;
                                 sink.write(body->data() + offset, std::min(length, sent - offset));
                                 return true;
                               });
      return;
    }
    case Answer::Fault::Endless: {
      auto piece = std::make_shared<std::string>(a.body);
      auto sent = a.sent;
      res.set_chunked_content_provider(a.content_type,
                                       [piece, sent](size_t, httplib::DataSink& sink) {
                                         // A failed write means the client has gone, and it is the
                                         // only way out: sink.done() is not called, so the body
                                         // has no end.
                                         if (!sink.write(piece->data(), piece->size()))
                                           return false;
                                         *sent += piece->size();
                                         return true;
                                       });
      return;
    }
    case Answer::Fault::None:
      break;
  }
  if (a.chunks.empty()) {
    res.set_content(a.body, a.content_type);
    return;
  }
  auto chunks = std::make_shared<std::vector<std::string>>(a.chunks);
  auto next = std::make_shared<size_t>(0);
  const auto delay = a.chunk_delay;
  res.set_chunked_content_provider(a.content_type,
                                   [chunks, next, delay](size_t, httplib::DataSink& sink) {
                                     if (*next == chunks->size()) {
                                       sink.done();
                                       return true;
                                     }
                                     // The delay comes before each chunk, the first included:
                                     // three chunks with 10 ms each take at least 30 ms.
                                     if (delay.count() > 0) std::this_thread::sleep_for(delay);
                                     const std::string& c = (*chunks)[(*next)++];
                                     return sink.write(c.data(), c.size());
                                   });
}

TestServer::TestServer(ServerOptions options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.tls = options.tls;
  if (options.tls) {
    // The certificate names both the host name and the address, so a client that checks names can
    // connect by either.
    const TestCertificate cert = make_test_certificate({"localhost", "127.0.0.1"});
    s.ca_file = s.files.write("ca.pem", cert.ca_pem);
    s.http = std::make_unique<httplib::SSLServer>(s.files.write("cert.pem", cert.cert_pem).c_str(),
                                                  s.files.write("key.pem", cert.key_pem).c_str());
  } else {
    s.http = std::make_unique<httplib::Server>();
  }
  if (!s.http->is_valid()) throw std::runtime_error("test server: not valid");
  // An answer goes out in several writes: without this, each waits on the
  // client's delayed acknowledgement of the one before.
  s.http->set_tcp_nodelay(true);
  // Like a production server, many requests per connection, not five.
  s.http->set_keep_alive_max_count(1000);
  // Refers to the State object on the heap, not to the local name, so it stays valid after the
  // constructor returns.
  const auto serve = [&s](const httplib::Request& req, httplib::Response& res) {
    s.serve(req, res);
  };
  s.http->Get(".*", serve);
  s.http->Post(".*", serve);
  s.http->Put(".*", serve);
  s.http->Patch(".*", serve);
  s.http->Delete(".*", serve);
  s.port = options.port;
  if (options.port == 0) {
    // Binding happens here and not in the thread, so the port is known and a failure can be thrown
    // to the test. Both ways of failing leave a port that is not positive.
    s.port = s.http->bind_to_any_port("127.0.0.1");
  } else if (!s.http->bind_to_port("127.0.0.1", options.port)) {
    s.port = -1;
  }
  if (s.port <= 0) throw std::runtime_error("test server: cannot bind");
  s.thread = std::thread([&s] { s.http->listen_after_bind(); });
  // stop() only reaches a server whose accept loop runs.
  for (int i = 0; i < 5000 && !s.http->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {

// Ends the waits of the server's connections that a client keeps open: each
// would hold stop() for the server's keep-alive time (5 seconds). They are
// the process's sockets whose own end is the server's port, other than the
// listening one; their reading side is shut, so the server sees the client's
// end and lets them go.
void end_kept_connections(int port) {
  DIR* fds = ::opendir("/proc/self/fd");
  // Without /proc the connections are left to their keep-alive time; stop() is then slower but
  // still ends.
  if (!fds) return;
  while (const dirent* e = ::readdir(fds)) {
    const int fd = std::atoi(e->d_name);
    // Leaves out the standard streams and the descriptor of this listing. The entries "." and ".."
    // read as 0 and drop out here too.
    if (fd <= 2 || fd == ::dirfd(fds)) continue;
    sockaddr_in own{};
    socklen_t size = sizeof own;
    int listening = 0;
    socklen_t flag_size = sizeof listening;
    // getsockname fails for anything that is not a socket. A client socket in this same process
    // has the server's port as its peer, not as its own, so it is left alone.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &size) != 0 ||
        own.sin_family != AF_INET || ntohs(own.sin_port) != port ||
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_size) != 0 || listening)
      continue;
    ::shutdown(fd, SHUT_RD);
  }
  ::closedir(fds);
}

}  // namespace

TestServer::~TestServer() {
  stop();
}

void TestServer::stop() {
  State& s = *state_;
  {
    // Set under mu so that a hanging answer cannot check the flag, miss the notification and then
    // sleep on. It must come before the join, which waits for the workers.
    std::lock_guard lock(s.mu);
    s.stopping = true;
  }
  s.released.notify_all();
  s.http->stop();
  end_kept_connections(s.port);
  // The check lets the destructor run after a test has already called stop().
  if (s.thread.joinable()) s.thread.join();
}

int TestServer::port() const {
  return state_->port;
}

std::string TestServer::url() const {
  return std::string(state_->tls ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(state_->port);
}

const std::string& TestServer::ca_file() const {
  return state_->ca_file;
}

void TestServer::on(std::string method, std::string pattern, Handler handler) {
  // Compiled before the lock is taken, so a bad pattern throws in the test that adds it and not
  // during a request.
  auto re = std::make_shared<const re2::RE2>(pattern);
  if (!re->ok()) throw std::runtime_error("test server: bad route pattern " + pattern);
  std::lock_guard lock(state_->mu);
  state_->routes.push_back({std::move(method), std::move(re), std::move(handler)});
}

void TestServer::on(std::string method, std::string pattern, Answer answer) {
  on(std::move(method), std::move(pattern),
     [answer = std::move(answer)](const SeenRequest&) { return answer; });
}

std::vector<SeenRequest> TestServer::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->log;
}

std::vector<SeenRequest> TestServer::requests(std::string_view method,
                                              std::string_view path) const {
  // Returns copies, so the caller can go through them while new requests are being logged.
  std::lock_guard lock(state_->mu);
  std::vector<SeenRequest> out;
  for (const SeenRequest& r : state_->log)
    if (r.method == method && r.path == path) out.push_back(r);
  return out;
}

size_t TestServer::count(std::string_view method, std::string_view path) const {
  return requests(method, path).size();
}

void TestServer::clear_log() {
  std::lock_guard lock(state_->mu);
  state_->log.clear();
}

int refused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  // The port stays 0, which asks the system for a free one; getsockname then tells which. The
  // socket is closed without ever listening, so connections are refused as long as nobody else
  // takes the port.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace testing_support
