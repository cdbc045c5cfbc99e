// One HTTP/1.1 request and its answer on a fresh connection from a
// Connector, under one deadline:
//   request: sends the head (Host, the caller's headers in order,
//     Content-Length for a body, then "Accept-Encoding: identity" and
//     "Connection: close"), skips interim 1xx answers and returns the final
//     status, the headers as received (a header that is not UTF-8 read as
//     Latin-1, so one odd byte fails nothing) and the body without chunked
//     framing.
//     Redirects are not followed and nothing is decompressed; the head is
//     limited to 65,536 bytes of header lines and 301 fields, the body to
//     max_body bytes.
//   find_header: the first header of that name, without regard to case.
// Errors are the texts shown to the agent; those of the address check and of
// the connector pass through unchanged, except that a connection not opened
// by the deadline is reported as the time-out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "web/http/connector.h"
#include "web/http/stream.h"

namespace web::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // absolute http or https
  HeaderList headers;
  std::optional<std::string> body;
  uint64_t max_body = 5242880;
  Deadline deadline;
  unsigned timeout_s = 0;  // the budget behind the deadline, for the time-out text
};

struct HttpResponse {
  uint16_t status = 0;
  HeaderList headers;  // arrival order, trimmed, names as spelled; bytes that are
                       // not UTF-8 read as Latin-1
  std::string body;
};

Result<HttpResponse> request(Connector& connector, const HttpRequest& req);

std::optional<std::string_view> find_header(const HttpResponse& response, std::string_view name);
// A Transfer-Encoding value that names chunked framing.
bool is_chunked(std::string_view transfer_encoding);

}  // namespace web::http
