// The container tunnel: a Connector that reaches the network by running a
// tunnel command (one that leads into a proxy container) and talking through
// its standard input and output.
//   The command is started with the host and the port (then `last_arg`) after
//   its own words; its standard error is discarded. It answers with one line:
//   "OK" (trimmed, so "OK\r" counts) and then carries the connection, or
//   "ERR {reason}", which fails with the reason. Any other line, or none by
//   the deadline, fails, and the child is stopped and reaped.
//   The connection reads the child's output and writes its input, each read
//   and write bounded by the deadline; dropping it stops and reaps the child.
// The scheme is not used: the command receives host and port only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "web/http/connector.h"

namespace web::http {

struct TunnelConnector final : Connector {
  std::vector<std::string> command;  // the program and its first arguments
  std::optional<std::string> last_arg;

  Result<Connection> connect(std::string_view scheme, std::string_view host, uint16_t port,
                             Deadline deadline) override;
};

Result<Connection> tunnel_via_container(const TunnelConnector& tunnel, std::string_view host,
                                        uint16_t port, Deadline deadline);

}  // namespace web::http
