// What an action answers about its page, put into the outcome built so far.
//   with_location(page, o)   the page's address and title (see
//                            location_title in session.h); a title or a
//                            target label longer than the page's limit is
//                            cut to that many characters, and the cut marks
//                            the outcome truncated, as a cut text does
//   page_snapshot(page, o)   the same, and the page's outline (see ax.h)
#pragma once

#include "base/error.h"
#include "browser/page/session.h"
#include "remote/wire/reply.h"

namespace browser::page {

remote::wire::Outcome with_location(AttachedPage& page, remote::wire::Outcome outcome);
Result<remote::wire::Outcome> page_snapshot(AttachedPage& page, remote::wire::Outcome outcome);

}  // namespace browser::page
