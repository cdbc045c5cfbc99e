#include "os/socket_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::os {
namespace {

// The table's lines are about 150 bytes; a longer one is none we look for.
constexpr size_t kMaxLine = 512;

// One end of a connection as the tables write it: each 32-bit word of the
// address as it lies in memory, in hexadecimal, then the port.
std::string table_end(const uint8_t* bytes, size_t size, uint16_t port) {
  std::string out;
  char word[9];
  for (size_t i = 0; i + 4 <= size; i += 4) {
    uint32_t w = 0;
    std::memcpy(&w, bytes + i, 4);
    std::snprintf(word, sizeof word, "%08X", w);
    out += word;
  }
  char p[6];
  std::snprintf(p, sizeof p, "%04X", port);
  return out + ":" + p;
}

struct Address {
  std::array<uint8_t, 16> v6{};              // the address, IPv4 ones mapped
  std::optional<std::array<uint8_t, 4>> v4;  // for an IPv4 (or mapped) one
  uint16_t port = 0;
};

std::optional<Address> read_end(int fd, int (*get)(int, sockaddr*, socklen_t*)) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (get(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return std::nullopt;
  Address out;
  if (ss.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(ss);
    std::array<uint8_t, 4> four{};
    std::memcpy(four.data(), &in.sin_addr, 4);
    out.v4 = four;
    out.v6[10] = out.v6[11] = 0xff;
    std::memcpy(out.v6.data() + 12, four.data(), 4);
    out.port = ntohs(in.sin_port);
    return out;
  }
  if (ss.ss_family != AF_INET6) return std::nullopt;
  const auto& in6 = reinterpret_cast<const sockaddr_in6&>(ss);
  std::memcpy(out.v6.data(), &in6.sin6_addr, 16);
  static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(out.v6.data(), kMapped, 12) == 0) {
    std::array<uint8_t, 4> four{};
    std::memcpy(four.data(), out.v6.data() + 12, 4);
    out.v4 = four;
  }
  out.port = ntohs(in6.sin6_port);
  return out;
}

// The fields of one table line: "sl local remote st tx:rx tr:when retrnsmt
// uid timeout inode ...".
std::optional<PeerSocket> match_line(std::string_view line, std::string_view local,
                                     std::string_view remote) {
  std::string_view fields[10];
  size_t n = 0;
  while (n < std::size(fields)) {
    const size_t begin = line.find_first_not_of(' ');
    if (begin == std::string_view::npos) break;
    line.remove_prefix(begin);
    const size_t end = std::min(line.find(' '), line.size());
    fields[n++] = line.substr(0, end);
    line.remove_prefix(end);
  }
  if (n < std::size(fields) || fields[1] != local || fields[2] != remote) return std::nullopt;
  PeerSocket out;
  const auto parse = [](std::string_view s, auto& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
  };
  // A socket in TIME_WAIT is listed with inode 0: it belongs to no one.
  if (!parse(fields[7], out.owner) || !parse(fields[9], out.inode) || out.inode == 0)
    return std::nullopt;
  return out;
}

// The socket listed in the table with these ends, read a piece at a time.
std::optional<PeerSocket> find_in_table(const char* path, const std::string& local,
                                        const std::string& remote) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<PeerSocket> found;
  std::string line;
  bool overlong = false;
  char buf[16384];
  while (!found) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view piece(buf, static_cast<size_t>(n));
    while (!piece.empty() && !found) {
      const size_t nl = piece.find('\n');
      const std::string_view part = piece.substr(0, nl);
      if (!overlong) line.append(part);
      overlong = overlong || line.size() > kMaxLine;
      if (nl == std::string_view::npos) break;
      if (!overlong) found = match_line(line, local, remote);
      line.clear();
      overlong = false;
      piece.remove_prefix(nl + 1);
    }
  }
  ::close(fd);
  return found;
}

}  // namespace

std::optional<PeerSocket> peer_socket(int fd) {
  // The peer's own line has the ends the other way round: its address first.
  const auto mine = read_end(fd, ::getsockname);
  const auto theirs = read_end(fd, ::getpeername);
  if (!mine || !theirs) return std::nullopt;
  struct Look {
    const char* table;
    std::string local, remote;
  };
  std::vector<Look> looks;
  if (mine->v4 && theirs->v4) {
    looks.push_back({"/proc/net/tcp", table_end(theirs->v4->data(), 4, theirs->port),
                     table_end(mine->v4->data(), 4, mine->port)});
  }
  looks.push_back({"/proc/net/tcp6", table_end(theirs->v6.data(), 16, theirs->port),
                   table_end(mine->v6.data(), 16, mine->port)});
  // The kernel writes its tables a piece at a time, and a socket can be
  // passed over while others come and go: one not found is looked for once
  // more.
  for (int round = 0; round < 2; ++round) {
    for (const Look& look : looks) {
      if (auto found = find_in_table(look.table, look.local, look.remote)) return found;
    }
  }
  return std::nullopt;
}

bool holds_socket(pid_t pid, uint64_t inode) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  const std::string want = "socket:[" + std::to_string(inode) + "]";
  char link[64];
  bool held = false;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const ssize_t n = ::readlinkat(::dirfd(dir), e->d_name, link, sizeof link);
    if (n > 0 && std::string_view(link, static_cast<size_t>(n)) == want) {
      held = true;
      break;
    }
  }
  ::closedir(dir);
  return held;
}

}  // namespace orvo::os
