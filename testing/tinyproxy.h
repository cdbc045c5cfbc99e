// tinyproxy in the foreground on a free loopback port, for tests that need a
// real HTTP proxy (absolute-form requests, CONNECT tunnels); ended with the
// object. Throws when the program is missing (the install step adds it).
#pragma once

#include <sys/types.h>

#include <string>

#include "testing/process.h"

namespace testing_support {

class Tinyproxy {
 public:
  Tinyproxy();
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string log() const { return read_file(dir_.file("log")); }

 private:
  bool accepting() const;
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testing_support
