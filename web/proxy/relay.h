// Carrying bytes between two descriptors, for the egress proxy and the
// standard-input tunnel:
//   copy_stream(from, to, block): reads up to `block` bytes at a time and
//     writes each piece whole, until the source ends or a read or a write
//     fails. Writes to a socket never raise SIGPIPE.
//   relay(client, target): both directions of two connected sockets, a
//     second thread copying client to target while this one copies target
//     to client, until either side ends; then the relay returns, so nothing
//     held for it outlives the side that went:
//     - the client's end (a half-close, or a client that has gone: the
//       two look alike) goes on to the target behind what the client sent,
//       and what the target still answers goes on to the client; a target
//       that says nothing for `quiet` after that end, or nothing more for
//       `stall` once it has said something, is cut off, and the client's
//       side is reset. A client cut off (a reset, a failed read) resets the
//       target's side, once the target has taken what the client sent (or
//       taken nothing for `stall`): no end is sent before the target's
//       socket is closed;
//     - once the target refuses what the client sends, the client's bytes
//       are read and dropped: the answer still on its way is not held up;
//     - a target cut off (a reset, a failed read, or a reset that a send
//       to it was told of) resets the client's side too, once the client has taken every byte the
//       target sent (or taken nothing for `stall`): the client's socket is left to reset the
//       connection when its owner closes it, and no end is sent before that, so a cut answer never
//       looks whole;
//     - the target's end reaches the client after the target's last bytes
//       are written. What the client sends still goes on to the target (a
//       target may end its side and read on) until the target refuses it,
//       and is read and dropped from then on (closing with bytes unread
//       would reset the connection and throw away what the client has not
//       taken). The relay stays until the client ends, has taken nothing of
//       the answer for `stall`, or has taken all of it and either the target
//       refuses what it sends or it sends nothing: nothing for a moment after
//       the target's end, or nothing more for `stall` once it has;
//     - a side that takes nothing of what it is sent for `stall` (a minute,
//       from the last bytes it took: bytes only the relay's own socket
//       buffer took do not count) ends it too: a target that will not take
//       the client's bytes, a client that never reads the answer. A client
//       cut off so before the target's end is reset, as after a target's
//       reset: the answer it did not take is not whole.
//     When no second thread can be had, nothing is relayed.
//   relay(client, target, request): the same, but of what the client sends
//     only the bytes that `request` takes reach the target; the rest is read
//     and dropped.
#pragma once

#include <chrono>
#include <cstddef>

#include "web/proxy/request_end.h"

namespace browser::proxy {

void copy_stream(int from, int to, size_t block);
inline constexpr std::chrono::milliseconds kTargetStall = std::chrono::minutes(1);
// How long a side may stay quiet after the other side's end before the
// relay takes it for one with nothing more to send: a client that has taken
// the whole answer after the target's end, a target after the client's.
inline constexpr std::chrono::milliseconds kQuietSide = std::chrono::seconds(1);

void relay(int client, int target, std::chrono::milliseconds stall = kTargetStall,
           std::chrono::milliseconds quiet = kQuietSide);
void relay(int client, int target, RequestEnd& request,
           std::chrono::milliseconds stall = kTargetStall,
           std::chrono::milliseconds quiet = kQuietSide);

}  // namespace browser::proxy
