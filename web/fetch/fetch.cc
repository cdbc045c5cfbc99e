/*
 * Fetches a page in a fixed sequence: the address is cleaned and checked, one request is sent
 * again for each redirect with only its address changed, and the last answer is judged by status,
 * then by content type. After that the body is decoded to UTF-8 and, if it is HTML, converted to
 * the asked format. The media type is compared in lower case, while the charset parameter and
 * "text/html" are looked for in the header value as it came.
 */
#include "web/fetch/fetch.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/fill.h"
#include "base/utf8.h"
#include "web/fetch/charset.h"
#include "web/host/policy.h"
#include "web/host/url.h"
#include "web/html/render.h"
#include "web/html/sniff.h"
#include "web/http/exchange.h"

namespace web {
namespace {

using browser::host::HostVerdict;

constexpr std::string_view kAcceptLanguage = "ko-KR,ko;q=0.9,en-US;q=0.8,en;q=0.7";

// The asked format ranks first, but the others stay acceptable, so a server that has only HTML
// still finds a match. Html leaves the switch and takes the return below it.
std::string_view accept_value(Format format) {
  switch (format) {
    case Format::Markdown:
      return "text/markdown;q=1.0, text/x-markdown;q=0.9, text/plain;q=0.8, text/html;q=0.7, "
             "*/*;q=0.1";
    case Format::Text:
      return "text/plain;q=1.0, text/markdown;q=0.9, text/html;q=0.8, */*;q=0.1";
    case Format::Html:
      break;
  }
  return "text/html;q=1.0, application/xhtml+xml;q=0.9, text/plain;q=0.8, text/markdown;q=0.7, "
         "*/*;q=0.1";
}

// 304, 305 and 306 are left out: they end the loop in fetch and fail as non-2xx answers, even with
// a Location.
bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The media type of a Content-Type value: before the first ';', trimmed,
// lower-case.
std::string media_type(std::string_view content_type) {
  // Without a ';' find gives npos and substr keeps the whole value. "; charset=utf-8" gives an
  // empty type.
  return utf8::ascii_lower(utf8::trim(content_type.substr(0, content_type.find(';'))));
}

// Expects the lower-cased result of media_type. An empty type passes, and fetch then treats the
// body as plain text.
Result<void> check_content_type(const std::string& media) {
  if (media.empty()) return {};
  // SVG is let past here and accepted below by its "+xml" ending.
  if (media.starts_with("image/") && media != "image/svg+xml")
    return fail(remote::fill("Unsupported fetched image content type: {}", {media}));
  if (media.starts_with("text/") || media == "application/json" || media == "application/xml" ||
      media.ends_with("+json") || media.ends_with("+xml") || media == "application/javascript" ||
      media == "application/x-javascript")
    return {};
  return fail(remote::fill("Unsupported fetched file content type: {}", {media}));
}

// The charset parameter of a Content-Type value, when one is given: the
// first part that starts with "charset=", quotes taken off its value.
std::optional<std::string_view> charset_parameter(std::string_view content_type) {
  // start may equal the size, which yields a last empty part that cannot match; after it, end + 1
  // passes the size and the loop ends.
  size_t start = 0;
  while (start <= content_type.size()) {
    size_t end = content_type.find(';', start);
    if (end == std::string_view::npos) end = content_type.size();
    std::string_view part = utf8::trim(content_type.substr(start, end - start));
    if (part.starts_with("charset=")) {
      // Drops the 8 characters of "charset=". The view returned points into content_type, and an
      // empty value still counts as given.
      part.remove_prefix(8);
      while (!part.empty() && (part.front() == '"' || part.front() == '\'')) part.remove_prefix(1);
      while (!part.empty() && (part.back() == '"' || part.back() == '\'')) part.remove_suffix(1);
      return part;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// A charset parameter settles the choice even if its label is unknown: "charset=no-such-thing"
// gives UTF-8 without a look at the page's own declaration.
Encoding page_encoding(std::string_view content_type, bool html, std::string_view body) {
  std::optional<std::string> label;
  if (const auto given = charset_parameter(content_type))
    label = std::string(*given);
  else if (html)
    label = html::sniff_body_charset(body);
  if (!label) return kUtf8;
  return encoding_for_label(*label).value_or(kUtf8);
}

}  // namespace

std::optional<Format> parse_format(std::string_view text) {
  const std::string word = utf8::ascii_lower(utf8::trim(text));
  if (word.empty() || word == "markdown" || word == "md") return Format::Markdown;
  if (word == "text" || word == "txt") return Format::Text;
  if (word == "html") return Format::Html;
  return std::nullopt;
}

Result<Fetched> fetch(http::Connector& connector, const browser::host::WebRules& rules,
                      std::string_view url, Format format, unsigned timeout_s) {
  url = utf8::trim(url);
  url = url.substr(0, url.find('#'));
  const browser::host::HostPort at = ORVO_TRY(browser::host::check_web_url(url));
  // Covers the first address only; redirect targets go through check_redirect in the loop.
  if (browser::host::list_verdict(rules, at.host, at.port) == HostVerdict::Refused)
    return fail(remote::fill("{}:{} 는 허용한 주소가 아니다", {at.host, std::to_string(at.port)}));

  http::HttpRequest req;
  req.headers = {{"User-Agent", std::string(kUserAgent)},
                 {"Accept", std::string(accept_value(format))},
                 {"Accept-Language", std::string(kAcceptLanguage)}};
  req.max_body = kMaxPageBytes;
  // Set once before the loop, so redirects use up the same time instead of each starting a new
  // count.
  req.deadline = http::Clock::now() + std::chrono::seconds(timeout_s);
  req.timeout_s = timeout_s;
  req.url = std::string(url);

  std::vector<std::string> hops;
  http::HttpResponse response;
  while (true) {
    response = ORVO_TRY(http::request(connector, req));
    if (!is_redirect(response.status)) break;
    const auto location = http::find_header(response, "Location");
    // A redirect without a Location has no target, so it ends the loop and fails below, as "HTTP
    // 302" for example.
    if (!location) break;
    // Tested before the new hop is stored: with ten in the list, an eleventh redirect fails before
    // its target is even checked.
    if (hops.size() == kMaxRedirects)
      return fail(
          remote::fill("Too many redirects (more than {})", {std::to_string(kMaxRedirects)}));
    // The target is taken relative to the address just asked, not the first one, and must pass the
    // rules before req.url changes.
    std::string next = ORVO_TRY(browser::host::check_redirect(rules, req.url, *location));
    hops.push_back(next);
    req.url = std::move(next);
  }

  if (response.status < 200 || response.status > 299)
    return fail(remote::fill("HTTP {}", {std::to_string(response.status)}));
  const std::string content_type(http::find_header(response, "Content-Type").value_or(""));
  const std::string media = media_type(content_type);
  ORVO_TRY(check_content_type(media));
  const bool html =
      content_type.find("text/html") != std::string::npos || media == "application/xhtml+xml";

  std::string text = decode_page(response.body, page_encoding(content_type, html, response.body));
  if (html && format == Format::Markdown)
    text = html::to_markdown(text, req.url);
  else if (html && format == Format::Text)
    text = html::to_text(text);

  Fetched out;
  // After redirects this is the last address asked. It is moved out only here because to_markdown
  // above still needs it.
  out.url = std::move(req.url);
  out.status = response.status;
  out.content_type = content_type;
  out.format = format;
  out.output = std::move(text);
  out.bytes = response.body.size();
  out.hops = std::move(hops);
  return out;
}

}  // namespace web
