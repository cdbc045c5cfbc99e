// A throw-away work folder for the file operation tests: files written by
// relative name, the snapshot store placed at "store" inside it. And
// reply_as<Kind>(reply) / err_of(reply): the reply as the kind a test
// expects, any other kind failing the test (an err showing its message).
// FolderSwapper: a folder of the work folder exchanged, over and over until
// it goes, with a link to a folder outside (the check-then-use attack).
// FolderChain: folders nested deeper than a path can name, files at chosen
// levels. DescriptorLimit: a lower limit on open descriptors for a while.
// kKeyAndCertificateBlock: a file whose masking rewrites one stretch twice.
// read_agrees_with_line_reads(f, name): the lines of a whole read, each checked
// against the line read of its number.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "remote/wire/reply.h"
#include "runner/files/paths.h"
#include "runner/files/read.h"
#include "testing/process.h"

namespace orvo::files {

// A YAML block scalar holding a private key, a blank line and a certificate,
// then another name: the key's pass rewrites the key's lines before the
// block's pass masks them again. Line 4 is the key's body, line 6 the blank
// line, line 10 the next name.
inline constexpr std::string_view kKeyAndCertificateBlock =
    "tls:\n  ssl_secret: |\n    -----BEGIN PRIVATE KEY-----\n"
    "    MIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n    -----END PRIVATE KEY-----\n\n"
    "    -----BEGIN CERTIFICATE-----\n    MIIDdzCCAl+gAwIBAgIEAgAAuTANBgkq\n"
    "    -----END CERTIFICATE-----\nnext: 1\n";

struct TestFolder {
  testing_support::TempDir dir;
  WorkspacePaths paths;

  TestFolder() {
    paths = workspace_paths(dir.path(), dir.file("store")).value();
    ::mkdir(dir.file("store").c_str(), 0700);
  }
  std::string write(const std::string& name, const std::string& content) const {
    return dir.write(name, content);
  }
  std::string mkdir(const std::string& name) const {
    const std::string p = dir.file(name);
    ::mkdir(p.c_str(), 0700);
    return p;
  }
  void link(const std::string& target, const std::string& name) const {
    (void)::symlink(target.c_str(), dir.file(name).c_str());
  }
  // The path as result lists show it.
  std::string shown(const std::string& relative) const {
    return paths.folder_text + "/" + relative;
  }
};

class FolderSwapper {
 public:
  // `folder` is a folder of `f` ("sub"), `outside` a folder elsewhere.
  FolderSwapper(const TestFolder& f, const std::string& folder, const std::string& outside)
      : folder_(f.dir.file(folder)), link_(f.dir.file(folder + ".away")) {
    EXPECT_EQ(::symlink(outside.c_str(), link_.c_str()), 0);
    // Each exchange is atomic: the folder's name always names something, the
    // folder or the link; an even count leaves the folder in place.
    swapper_ = std::thread([this] {
      for (int n = 0; !stop_ || n % 2 == 1; ++n)
        ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE);
    });
  }
  ~FolderSwapper() {
    stop_ = true;
    swapper_.join();
  }

 private:
  std::string folder_, link_;
  std::atomic<bool> stop_{false};
  std::thread swapper_;
};

// `levels` folders named "d", each in the one before, under the folder
// `top` (made here); files[n] = {name, text} puts a file in the folder n
// levels down. Each is made relative to the one above, as the paths soon pass
// what a path may be; on the way out the folders are moved up into `top` one
// by one, so that a removal by paths can take them.
class FolderChain {
 public:
  FolderChain(std::string top, size_t levels,
              const std::map<size_t, std::pair<std::string, std::string>>& files)
      : top_(std::move(top)), levels_(levels) {
    EXPECT_EQ(::mkdir(top_.c_str(), 0700), 0);
    int at = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t level = 1; level <= levels && at >= 0; ++level) {
      EXPECT_EQ(::mkdirat(at, "d", 0700), 0);
      const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(at);
      at = next;
      if (const auto file = files.find(level); file != files.end()) {
        const int fd =
            ::openat(at, file->second.first.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::write(fd, file->second.second.data(), file->second.second.size()),
                  static_cast<ssize_t>(file->second.second.size()));
        ::close(fd);
      }
    }
    EXPECT_GE(at, 0);
    ::close(at);
  }
  ~FolderChain() {
    const int top = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int at = ::openat(top, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (size_t level = 2; level <= levels_ && at >= 0; ++level) {
      const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      (void)::renameat(at, "d", top, std::to_string(level).c_str());
      ::close(at);
      at = next;
    }
    if (at >= 0) ::close(at);
    ::close(top);
  }
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // The path, below the folder holding `top`, of a name in the folder n
  // levels down.
  std::string below(size_t n, const std::string& name) const {
    std::string path = top_.substr(top_.rfind('/') + 1);
    for (size_t i = 0; i < n; ++i) path += "/d";
    return path + "/" + name;
  }

 private:
  std::string top_;
  size_t levels_;
};

// The soft limit on open descriptors lowered for the object's life.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &old_), 0);
    rlimit lower = old_;
    lower.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  // The limit under which just `n` more descriptors can be opened.
  static rlim_t leaving(int n) {
    int fd = 0;
    for (int free = 0; free < n; ++fd)
      if (::fcntl(fd, F_GETFD) < 0) ++free;
    return static_cast<rlim_t>(fd);
  }

 private:
  rlimit old_{};
};

template <class T>
T reply_as(const remote::wire::Reply& r) {
  if (const auto* v = std::get_if<T>(&r)) return *v;
  if (const auto* e = std::get_if<Err>(&r))
    ADD_FAILURE() << e->message;
  else
    ADD_FAILURE() << "not the expected reply: " << remote::wire::reply_kind(r);
  return T{};
}

inline Err err_of(const remote::wire::Reply& r) {
  return reply_as<Err>(r);
}

// The lines of a whole read of NAME, each checked against what the line read
// gives for its number: the n-th line of a read is line n of the file.
inline std::vector<std::string> read_agrees_with_line_reads(const TestFolder& f,
                                                            const std::string& name) {
  const std::string read =
      reply_as<remote::wire::reply::Text>(read_text(f.paths, {name, 100000})).text;
  std::vector<std::string> lines;
  for (LineSplitter s(read); auto line = s.next();) lines.emplace_back(*line);
  const auto first = std::get<remote::wire::reply::Line>(read_lines(f.paths, {name, 1}));
  EXPECT_EQ(lines.size(), first.total) << read;
  for (size_t n = 1; n <= lines.size(); ++n) {
    const auto got = std::get<remote::wire::reply::Line>(read_lines(f.paths, {name, n}));
    EXPECT_EQ(got.text, lines[n - 1]) << "line " << n << "\n" << read;
  }
  return lines;
}

// Latin-1 text as UTF-16 with its byte-order mark, as Windows PowerShell
// writes it.
inline std::string utf16_with_mark(std::string_view latin1, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : latin1) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

}  // namespace orvo::files
