// The snapshot answer of an action: the page's address, title and outline
// (see ax.h) put into the outcome built so far, which keeps its target.
#pragma once

#include "base/error.h"
#include "browser/page/session.h"
#include "remote/wire/reply.h"

namespace browser::page {

Result<remote::wire::Outcome> page_snapshot(AttachedPage& page, remote::wire::Outcome outcome);

}  // namespace browser::page
