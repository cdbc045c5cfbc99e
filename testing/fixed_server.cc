/*
 * Accepts loopback connections on one background thread, reads until the blank line that ends a
 * request head, then writes the configured answer and closes. The constructor fills State and
 * starts the thread last; the destructor raises stopping and joins before it frees what the thread
 * uses. While the thread runs, only the atomic flag changes in State, so the other fields need no
 * lock.
 */
#include "testing/fixed_server.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "testing/loopback.h"

namespace testing_support {
namespace {

SSL_CTX* server_context(const TestCertificate& cert) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cert_bio = BIO_new_mem_buf(cert.cert_pem.data(), static_cast<int>(cert.cert_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(cert.key_pem.data(), static_cast<int>(cert.key_pem.size()));
  X509* x509 = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  // The context takes its own references to both, so the frees below are right whether this
  // succeeded or not.
  const bool ok = ctx && x509 && key && SSL_CTX_use_certificate(ctx, x509) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, key) == 1;
  X509_free(x509);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  if (!ok) throw std::runtime_error("fixed server: bad certificate");
  return ctx;
}

bool send_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would by default end
    // the whole process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

struct FixedServer::State {
  FixedServerOptions options;
  SSL_CTX* tls = nullptr;
  int listen_fd = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;

  void serve_plain(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    if (send_all(fd, options.answer)) ::shutdown(fd, SHUT_WR);
  }

  void serve_tls(int fd) {
    SSL* ssl = SSL_new(tls);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string head;
      char buf[4096];
      bool ok = true;
      while (ok && head.find("\r\n\r\n") == std::string::npos) {
        size_t n = 0;
        ok = SSL_read_ex(ssl, buf, sizeof buf, &n) == 1;
        // A failed read leaves n at 0, so nothing is appended and ok ends the loop.
        head.append(buf, n);
      }
      size_t written = 0;
      if (ok && SSL_write_ex(ssl, options.answer.data(), options.answer.size(), &written) == 1 &&
          options.close_notify)
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
  }

  void accept_loop() {
    while (!stopping) {
      pollfd p{listen_fd, POLLIN, 0};
      // Waking every 50 ms lets the loop notice stopping even when no client comes.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // A silent client would otherwise block this one thread, and with it the destructor's join,
      // for good.
      const timeval limit{10, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      if (tls)
        serve_tls(fd);
      else
        serve_plain(fd);
      ::close(fd);
    }
  }
};

FixedServer::FixedServer(FixedServerOptions options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = std::move(options);
  if (s.options.tls) s.tls = server_context(*s.options.tls);
  const Listening listener = listen_on_loopback(16);
  s.listen_fd = listener.fd;
  s.port = listener.port;
  // s refers to the heap State, which stays put, and its fields are set before the thread reads
  // them.
  s.acceptor = std::thread([&s] { s.accept_loop(); });
}

FixedServer::~FixedServer() {
  state_->stopping = true;
  state_->acceptor.join();
  ::close(state_->listen_fd);
  SSL_CTX_free(state_->tls);
}

int FixedServer::port() const {
  return state_->port;
}

}  // namespace testing_support
