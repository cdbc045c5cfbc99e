// Who is at the other end of a TCP connection within this computer, as the
// kernel's own tables tell:
//   peer_socket(fd): the socket the connected socket `fd` is connected to,
//     when that socket is of this computer (and this network namespace):
//     its owner (the user that made it) and its inode, from /proc/net/tcp
//     and /proc/net/tcp6 (an IPv4 connection also under its IPv6-mapped
//     addresses, as a socket of the IPv6 family shows it); none when no
//     socket is listed that way.
//   holds_socket(pid, inode): whether process pid has that socket open, from
//     its /proc/{pid}/fd links; false also when they cannot be read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace orvo::os {

struct PeerSocket {
  uid_t owner = 0;
  uint64_t inode = 0;
};

std::optional<PeerSocket> peer_socket(int fd);
bool holds_socket(pid_t pid, uint64_t inode);

}  // namespace orvo::os
