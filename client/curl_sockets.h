// libcurl's descriptors kept from the programs this one starts: every socket
// it opens for a connection is close-on-exec (its open and option callbacks),
// and so is every socket pair of the process, libcurl's own included (the
// one that wakes a transfer, the resolver's): socketpair is defined here to
// add SOCK_CLOEXEC, and libcurl's calls reach this definition before the C
// library's.
//   sockets_close_on_exec(easy)   on each handle before a transfer
#pragma once

#include <curl/curl.h>

namespace orvo::client {

void sockets_close_on_exec(CURL* easy);

}  // namespace orvo::client
