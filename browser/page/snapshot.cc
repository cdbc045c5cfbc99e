#include "browser/page/snapshot.h"

#include "base/utf8.h"
#include "browser/page/ax.h"
#include "web/host/url.h"

namespace browser::page {
namespace {

// Cuts text to its first `limit` characters; true when that left some out.
bool cut(std::string& text, uint64_t limit) {
  const size_t kept = utf8::first_chars(text, limit).size();
  if (kept == text.size()) return false;
  text.resize(kept);
  return true;
}

// The page's address and title, the title and a target label cut to the
// page's limit (the cut marks the outcome truncated, as a cut text does).
remote::wire::Outcome with_location(AttachedPage& page, remote::wire::Outcome outcome) {
  std::tie(outcome.url, outcome.title) = location_title(page);
  if (cut(outcome.title, page.limit)) outcome.truncated = true;
  if (outcome.target && cut(*outcome.target, page.limit)) outcome.truncated = true;
  return outcome;
}

// Two addresses of one place as far as the check of an action's address
// reads them (host and port): a page that moved within its own document or
// site (a fragment, a replaced history entry) is still where it was.
bool same_place(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto first = host::parse_web_url(a);
  const auto second = host::parse_web_url(b);
  return first && second && *first == *second;
}

}  // namespace

Result<remote::wire::Outcome> located_read(AttachedPage& page, remote::wire::Outcome outcome,
                                           const ContentReader& read) {
  // A page that moves to another host while it is read gives content that
  // may be the next page's: it is read once more, and an address that
  // moves again is none the action can answer with.
  for (int attempt = 0;; ++attempt) {
    remote::wire::Outcome o = with_location(page, outcome);
    ORVO_TRY(read(o));
    if (o.url.empty() || same_place(location_title(page).first, o.url)) return o;
    if (attempt == 1) {
      o.url.clear();
      o.title.clear();
      return o;
    }
  }
}

Result<remote::wire::Outcome> page_snapshot(AttachedPage& page, remote::wire::Outcome outcome) {
  return located_read(page, std::move(outcome), [&page](remote::wire::Outcome& o) -> Result<void> {
    const remote::json::Value tree =
        ORVO_TRY(page_call(page, "Accessibility.getFullAXTree", remote::json::Object()));
    Rendered rendered = render_snapshot(tree, page.limit);
    o.text = std::move(rendered.text);
    o.truncated = o.truncated || rendered.truncated;
    o.ok = true;
    return {};
  });
}

}  // namespace browser::page
