/*
 * Sends one query to a web-search service, reads the hits from its JSON answer and writes them as
 * Markdown. search returns the hits or an error text, and an answer without usable hits is a
 * success with an empty list, for which format_hits has its own sentence. timeout_from_secs makes
 * the whole seconds that search takes as its time-out.
 */
#include "web/search/search.h"

#include <cmath>

#include "base/fill.h"
#include "base/json/json.h"
#include "base/utf8.h"
#include "web/fetch/fetch.h"
#include "web/http/exchange.h"

namespace web {
namespace {

namespace json = remote::json;

constexpr unsigned kDefaultTimeout = 30;
constexpr unsigned kMaxTimeout = 120;

// A missing member and one of another type both give an empty string, so callers test only for
// emptiness.
std::string string_member(const json::Value& item, std::string_view name) {
  const json::Value* v = item.find(name);
  return v && v->is_string() ? v->as_string() : std::string();
}

std::string request_body(std::string_view query) {
  json::Object body;
  body.put("chunks_per_source", 3);
  body.put("max_results", 8);
  body.put("query", query);
  body.put("search_depth", "basic");
  return json::to_compact_text(body);
}

}  // namespace

Result<std::vector<Hit>> search(http::Connector& connector, std::string_view endpoint,
                                std::string_view key, std::string_view query, unsigned timeout_s) {
  const std::string failed = remote::fill("Unable to search the web for {}", {query});
  http::HttpRequest req;
  req.method = "POST";
  req.url = std::string(endpoint);
  // The key is trimmed so that blanks or a line end around it don't get into the header value.
  req.headers = {{"User-Agent", std::string(kUserAgent)},
                 {"Accept", "application/json"},
                 {"Content-Type", "application/json"},
                 {"Authorization", "Bearer " + std::string(utf8::trim(key))}};
  req.body = request_body(query);
  req.deadline = http::Clock::now() + std::chrono::seconds(timeout_s);
  req.timeout_s = timeout_s;
  auto response = http::request(connector, req);
  if (!response) return fail(failed + ": " + response.error().message());

  const uint16_t status = response->status;
  // These two statuses need their own texts and so come before the range test, which would catch
  // them too.
  if (status == 401) return fail("Web search authentication failed (HTTP 401)");
  if (status == 429) return fail("Web search rate limited (HTTP 429)");
  if (status < 200 || status > 299)
    return fail(remote::fill("Web search request failed (HTTP {})", {std::to_string(status)}));

  const auto parsed = json::parse(response->body);
  if (!parsed) return fail(failed);
  std::vector<Hit> hits;
  const json::Value* results = parsed->find("results");
  if (!results || !results->is_array()) return hits;
  for (const json::Value& item : results->as_array()) {
    if (!item.is_object()) continue;
    Hit hit{string_member(item, "url"), string_member(item, "title"),
            string_member(item, "content"), std::nullopt};
    // Covers a missing, a non-string and an empty url alike and keeps Hit::url filled.
    if (hit.url.empty()) continue;
    if (std::string date = string_member(item, "published_date"); !date.empty())
      hit.published_date = std::move(date);
    hits.push_back(std::move(hit));
  }
  return hits;
}

std::string format_hits(const std::vector<Hit>& hits) {
  if (hits.empty()) return "No search results found. Please try a different query.";
  std::string out;
  for (const Hit& hit : hits) {
    if (!out.empty()) out += "\n\n";
    // A title of blanks alone is replaced by the url, so the link has a text to show.
    const std::string_view title = utf8::trim(hit.title);
    out +=
        remote::fill("## [{}]({})", {title.empty() ? std::string_view(hit.url) : title, hit.url});
    if (hit.published_date) {
      // search drops only empty dates; one made of blanks is dropped here.
      if (const std::string_view date = utf8::trim(*hit.published_date); !date.empty())
        out += "\nPublished: " + std::string(date);
    }
    if (const std::string_view content = utf8::trim(hit.content); !content.empty())
      out += "\n\n" + std::string(content);
  }
  return out;
}

unsigned timeout_from_secs(std::optional<double> seconds) {
  // Infinity is caught here and gives 30, not the maximum.
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return kDefaultTimeout;
  // The cap comes before the cast, since converting a double too large for unsigned is undefined.
  if (*seconds >= kMaxTimeout) return kMaxTimeout;
  // Rounding up keeps small values from becoming zero: 0.2 gives 1 and 7.01 gives 8.
  return static_cast<unsigned>(std::ceil(*seconds));
}

}  // namespace web
