/*
 * Answers connections over plain sockets with whatever bytes the handler gives. An acceptor thread
 * gives each connection a thread of its own, which reads a request, logs it, calls the handler and
 * then keeps, closes, resets or holds the connection as the answer says. These threads share
 * State, whose mutex guards the log, the count of closed connections and the stopping flag. The
 * handler is called without that lock and may run on several threads at once.
 */
#include "testing/raw_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "testing/loopback.h"

namespace testing_support {
namespace {

std::vector<std::string> head_lines(const std::string& head) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < head.size()) {
    size_t end = head.find("\r\n", start);
    // The head is stored without its final line break, so the last line ends with the string: "GET
    // / HTTP/1.1\r\nHost: a" gives two lines.
    if (end == std::string::npos) end = head.size();
    lines.push_back(head.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can have; hence the
  // cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads one request: the head up to the blank line, then Content-Length bytes.
bool read_request(int fd, RawRequest& r) {
  std::string data;
  char buf[8192];
  size_t head_end = std::string::npos;
  while (head_end == std::string::npos) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
    // Searches all the data so far, because the blank line may be split between two reads.
    head_end = data.find("\r\n\r\n");
  }
  r.head = data.substr(0, head_end);
  // What is left after the blank line is the start of the body, read along with the head.
  data.erase(0, head_end + 4);
  const std::string length = r.header("Content-Length");
  const size_t want = length.empty() ? 0 : std::stoul(length);
  while (data.size() < want) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
  }
  // Bytes past the announced length are dropped, so on a kept connection the client must wait for
  // the answer before it sends the next request.
  r.body = data.substr(0, want);
  return true;
}

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a client that has gone an error here instead of a SIGPIPE that could end
    // the test.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string RawRequest::request_line() const {
  return head.substr(0, head.find("\r\n"));
}

std::vector<std::string> RawRequest::header_names() const {
  std::vector<std::string> names;
  const auto lines = head_lines(head);
  for (size_t i = 1; i < lines.size(); ++i) names.push_back(lines[i].substr(0, lines[i].find(':')));
  return names;
}

std::string RawRequest::header(const std::string& name) const {
  const auto lines = head_lines(head);
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    if (colon == std::string::npos || lower(lines[i].substr(0, colon)) != lower(name)) continue;
    std::string value = lines[i].substr(colon + 1);
    // Drops the blanks after the colon; for a value of blanks alone the search gives npos, and
    // erase empties the string.
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
  }
  return "";
}

std::string raw_http_answer(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

struct RawServer::State {
  Handler handler;
  int listen_fd = -1;
  int port = 0;
  std::thread acceptor;
  std::vector<std::thread> connections;
  mutable std::mutex mu;
  std::condition_variable released;
  mutable std::condition_variable ended;
  bool stopping = false;
  size_t closed = 0;
  std::vector<RawRequest> log;

  void serve(int fd) {
    RawAnswer a;
    do {
      RawRequest r;
      if (!read_request(fd, r)) {
        close_connection(fd);
        return;
      }
      {
        std::lock_guard lock(mu);
        // Logged before the handler runs, so that requests() also shows a request that is never
        // answered.
        log.push_back(r);
      }
      a = handler(r);
      write_all(fd, a.bytes);
    } while (a.act == RawAnswer::Act::Keep);
    if (a.act == RawAnswer::Act::Hang) {
      std::unique_lock lock(mu);
      released.wait(lock, [&] { return stopping; });
    } else if (a.act == RawAnswer::Act::Reset) {
      // Lingering for zero seconds makes close send a reset instead of an orderly end.
      const linger l{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    } else {
      ::shutdown(fd, SHUT_WR);
    }
    close_connection(fd);
  }

  void close_connection(int fd) {
    ::close(fd);
    std::lock_guard lock(mu);
    // Counted after the close, so wait_closed returns only once the descriptors are closed.
    ++closed;
    ended.notify_all();
  }

  void accept_loop() {
    while (true) {
      // The poll gives up after 50 ms so that the loop sees stopping even when no client comes.
      pollfd p{listen_fd, POLLIN, 0};
      ::poll(&p, 1, 50);
      {
        std::lock_guard lock(mu);
        if (stopping) return;
      }
      if (!(p.revents & POLLIN)) continue;
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // A read fails after 10 seconds of silence, so an idle client cannot hold up the
      // destructor's join for good.
      const timeval limit{10, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::lock_guard lock(mu);
      connections.emplace_back([this, fd] { serve(fd); });
    }
  }
};

RawServer::RawServer(Handler handler) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.handler = std::move(handler);
  const Listening listening = listen_on_loopback(16);
  s.listen_fd = listening.fd;
  s.port = listening.port;
  s.acceptor = std::thread([&s] { s.accept_loop(); });
}

RawServer::~RawServer() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mu);
    s.stopping = true;
  }
  s.released.notify_all();
  // The acceptor goes first: after that no connection is added and the list can be walked without
  // the lock, which the connection threads still need in order to end.
  s.acceptor.join();
  ::close(s.listen_fd);
  for (std::thread& t : s.connections) t.join();
}

int RawServer::port() const {
  return state_->port;
}

std::string RawServer::url() const {
  return "http://127.0.0.1:" + std::to_string(state_->port);
}

std::vector<RawRequest> RawServer::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->log;
}

bool RawServer::wait_closed(size_t count, std::chrono::seconds limit) const {
  std::unique_lock lock(state_->mu);
  // The count runs from the server's start, not from this call.
  return state_->ended.wait_for(lock, limit, [&] { return state_->closed >= count; });
}

}  // namespace testing_support
