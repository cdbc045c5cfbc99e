// What an action answers about its page, put into the outcome built so far.
//   located_read(page, o, read)  the page's address and title (see
//                            location_title in session.h), and read(o), which
//                            puts the page's content into o. A title or a
//                            target label longer than the page's limit is cut
//                            to that many characters, and the cut marks the
//                            outcome truncated, as a cut text does. The
//                            address is read again after the content; where
//                            it moved to another host or port meanwhile the
//                            whole is read once more, and where it moves so
//                            again the address and title are left empty (no
//                            address an action can answer with)
//   page_snapshot(page, o)   located_read with the page's outline (see ax.h)
#pragma once

#include <functional>

#include "base/error.h"
#include "browser/page/session.h"
#include "remote/wire/reply.h"

namespace browser::page {

using ContentReader = std::function<Result<void>(remote::wire::Outcome&)>;
Result<remote::wire::Outcome> located_read(AttachedPage& page, remote::wire::Outcome outcome,
                                           const ContentReader& read);
Result<remote::wire::Outcome> page_snapshot(AttachedPage& page, remote::wire::Outcome outcome);

}  // namespace browser::page
