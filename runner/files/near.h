// Near-miss names: which names of a folder look like a name that was asked
// for and not found.
//   near_names(missing, candidates, limit): at most `limit` candidates, the
//     closest first. Names are compared fully lower-cased; closeness classes:
//     0 equal, 1 equal stems (text before the last '.' that is not the first
//     character), 2 one stem contains the other (candidate stem of 3+
//     characters), 3..5 stems within an edit distance of 2 that is small next
//     to the missing stem. Ties go to the smaller difference in byte length,
//     then to byte order. An empty missing name gives nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace remote::near {

std::vector<std::string> near_names(std::string_view missing,
                                    const std::vector<std::string>& candidates, size_t limit);

}  // namespace remote::near
