// Carrying bytes between two descriptors, for the egress proxy and the
// standard-input tunnel:
//   copy_stream(from, to, block): reads up to `block` bytes at a time and
//     writes each piece whole, until the source ends or a read or a write
//     fails. Writes to a socket never raise SIGPIPE.
//   relay(client, target): both directions of two connected sockets: a second
//     thread copies client to target and then shuts down the target's sending
//     side; this one copies target to client, shuts down the client's sending
//     side and waits for the other direction to end. When the system refuses
//     the second thread, nothing is carried: the caller closes both.
#pragma once

#include <cstddef>

namespace browser::proxy {

void copy_stream(int from, int to, size_t block);
void relay(int client, int target);

}  // namespace browser::proxy
