// One web page for the agent: web::fetch gets an http or https address under
// the web rules and gives it back as Markdown, plain text or HTML.
//   - The address is trimmed and loses its fragment; a host outside a
//     restrictive hosts list is refused before any connection.
//   - One deadline of timeout_s seconds bounds the whole fetch; every request
//     is a GET on a fresh connection with the same three headers (the Accept
//     value by format) and a body limit of 5 MiB.
//   - Up to 10 redirects are followed, each target checked again.
//   - Only 2xx answers with a text-like content type are taken; the charset
//     comes from the Content-Type, for HTML from the page's own declaration
//     in its first 2048 bytes, else UTF-8, and a byte-order mark wins.
//   - HTML becomes Markdown or text when asked; everything else (and HTML
//     asked as html) comes back decoded but unchanged.
// Errors are single texts shown to the agent, none with a partial result.
//   parse_format: "markdown"/"md", "text"/"txt", "html", in any ASCII case
//     and with white space around; empty is markdown; anything else none.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "remote/wire/reply.h"
#include "web/host/rules.h"
#include "web/http/connector.h"

namespace web {

using Format = remote::wire::Format;
using Fetched = remote::wire::Fetched;

inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko); compatible; Orvo-Agent/1.0";
inline constexpr size_t kMaxRedirects = 10;
inline constexpr uint64_t kMaxPageBytes = 5242880;

std::optional<Format> parse_format(std::string_view text);

Result<Fetched> fetch(http::Connector& connector, const browser::host::WebRules& rules,
                      std::string_view url, Format format, unsigned timeout_s);

}  // namespace web
