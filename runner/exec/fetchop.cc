/*
 * Turns a fetch operation into one web request and its reply. A bad format and a failed fetch both
 * end early as err replies of code Other. Only the success path reaches the in-place masking,
 * which must finish before result_value builds the JSON, since that value is made from the same
 * fields.
 */
#include "runner/exec/fetchop.h"

#include <algorithm>
#include <string>

#include "mask/text.h"
#include "web/fetch/fetch.h"
#include "web/http/connector.h"

namespace orvo::fetchop {

namespace wire = remote::wire;

namespace {

constexpr std::string_view kBadFormat = "format 은 text·markdown·html 가운데 하나다";

void mask_in_place(std::string& text) {
  text = mask::mask_text(text).text;
}

}  // namespace

// The clamp works in 64 bits, before the narrowing cast: 2^32 + 5 gives 120, where casting first
// would give 5.
unsigned clamp_timeout(uint64_t timeout_s) {
  return static_cast<unsigned>(std::clamp<uint64_t>(timeout_s, 1, kMaxTimeout));
}

remote::json::Value result_value(const wire::Fetched& fetched) {
  return wire::fetched_to_value(fetched);
}

wire::Reply run_fetch(const wire::op::Fetch& op) {
  const auto format = web::parse_format(op.format);
  if (!format) return wire::reply::Err{wire::ErrCode::Other, std::string(kBadFormat)};

  browser::host::WebRules rules{op.hosts, op.extra, true};
  web::http::NetSettings settings =
      web::http::proxy_settings_from_env(rules, web::http::proxy_variables(op.url));
  auto fetched = web::fetch(settings, rules, op.url, *format, clamp_timeout(op.timeout_s));
  if (!fetched)
    return wire::reply::Err{wire::ErrCode::Other, mask::mask_text(fetched.error().render()).text};

  mask_in_place(fetched->url);
  mask_in_place(fetched->content_type);
  mask_in_place(fetched->output);
  for (std::string& hop : fetched->hops) mask_in_place(hop);
  return wire::reply::Fetched{result_value(*fetched)};
}

}  // namespace orvo::fetchop
