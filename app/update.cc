// `orvo update`: self-update from the server.
#include <ostream>

#include "app/main.h"
#include "app/options.h"

namespace orvo {

Result<void> run_update(const UpdateCmd&, std::ostream&) {
  return fail(not_in_build("update"));
}

}  // namespace orvo
