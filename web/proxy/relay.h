// Carrying bytes between two descriptors, for the egress proxy and the
// standard-input tunnel:
//   copy_stream(from, to, block): reads up to `block` bytes at a time and
//     writes each piece whole, until the source ends or a read or a write
//     fails. Writes to a socket never raise SIGPIPE.
//   relay(client, target): both directions of two connected sockets: a second
//     thread copies client to target and then shuts down the target's sending
//     side; this one copies target to client, shuts down the client's sending
//     side and waits for the other direction to end. When no second thread
//     can be had, nothing is relayed.
//   relay(client, target, request): the same, but of what the client sends
//     only the bytes that `request` takes reach the target; the rest is read
//     and dropped.
#pragma once

#include <cstddef>

#include "web/proxy/request_end.h"

namespace browser::proxy {

void copy_stream(int from, int to, size_t block);
void relay(int client, int target);
void relay(int client, int target, RequestEnd& request);

}  // namespace browser::proxy
