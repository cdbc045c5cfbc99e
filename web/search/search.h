// A client for a web-search service and the Markdown of its hits. Nothing in
// the program calls it yet; the endpoint and the key come from the caller.
//   search(connector, endpoint, key, query, timeout_s): one POST of
//     {"chunks_per_source":3,"max_results":8,"query":…,"search_depth":"basic"}
//     with "Authorization: Bearer {key}"; the hits of its "results" array
//     (an item without a usable "url" is passed over; no array, no hits).
//   format_hits: "## [title](url)", "Published: …" and the content per hit,
//     blocks one blank line apart.
//   timeout_from_secs: a fractional time-out as whole seconds: 30 when
//     missing, not positive or not finite; rounded up and at most 120.
// Errors are the texts shown to the agent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "web/http/connector.h"

namespace web {

struct Hit {
  std::string url;  // never empty
  std::string title;
  std::string content;
  std::optional<std::string> published_date;  // only when not empty
};

Result<std::vector<Hit>> search(http::Connector& connector, std::string_view endpoint,
                                std::string_view key, std::string_view query, unsigned timeout_s);
std::string format_hits(const std::vector<Hit>& hits);
unsigned timeout_from_secs(std::optional<double> seconds);

}  // namespace web
