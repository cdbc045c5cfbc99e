#include "browser/page/snapshot.h"

#include "browser/page/ax.h"

namespace browser::page {

Result<remote::wire::Outcome> page_snapshot(AttachedPage& page, remote::wire::Outcome outcome) {
  auto [url, title] = location_title(page);
  const remote::json::Value tree =
      ORVO_TRY(page_call(page, "Accessibility.getFullAXTree", remote::json::Object()));
  Rendered rendered = render_snapshot(tree, page.limit);
  outcome.url = std::move(url);
  outcome.title = std::move(title);
  outcome.text = std::move(rendered.text);
  outcome.truncated = rendered.truncated;
  outcome.ok = true;
  return outcome;
}

}  // namespace browser::page
