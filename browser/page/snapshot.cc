#include "browser/page/snapshot.h"

#include "base/utf8.h"
#include "browser/page/ax.h"

namespace browser::page {
namespace {

// Cuts text to its first `limit` characters; true when that left some out.
bool cut(std::string& text, uint64_t limit) {
  const size_t kept = utf8::first_chars(text, limit).size();
  if (kept == text.size()) return false;
  text.resize(kept);
  return true;
}

}  // namespace

remote::wire::Outcome with_location(AttachedPage& page, remote::wire::Outcome outcome) {
  std::tie(outcome.url, outcome.title) = location_title(page);
  if (cut(outcome.title, page.limit)) outcome.truncated = true;
  if (outcome.target && cut(*outcome.target, page.limit)) outcome.truncated = true;
  return outcome;
}

Result<remote::wire::Outcome> page_snapshot(AttachedPage& page, remote::wire::Outcome outcome) {
  outcome = with_location(page, std::move(outcome));
  const remote::json::Value tree =
      ORVO_TRY(page_call(page, "Accessibility.getFullAXTree", remote::json::Object()));
  Rendered rendered = render_snapshot(tree, page.limit);
  outcome.text = std::move(rendered.text);
  outcome.truncated = outcome.truncated || rendered.truncated;
  outcome.ok = true;
  return outcome;
}

}  // namespace browser::page
