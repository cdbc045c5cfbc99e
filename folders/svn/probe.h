// Whether a folder lies in a Subversion working copy, and if so the
// repository URL of that very folder, the repository root and its UUID:
//
//   std::optional<remote::SvnInfo> info = svn::probe_working_copy(folder, platform);
//
// The nearest ".svn" (else "_svn") folder at or above the folder that holds
// "wc.db" or "entries" marks the working-copy root. The facts come from the
// database, else from the entries file, else from `svn info --xml` (the only
// use of the platform: the program runs with its time limit, in the folder,
// then in the root). The URL and root are normalised and the UUID checked;
// every failure gives none, never an error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "folders/platform.h"
#include "remote/texts/repo_address.h"

namespace orvo::svn {

std::optional<remote::SvnInfo> probe_working_copy(const std::string& folder,
                                                  const folders::Platform& platform);

// The candidates of a folder's path components below the root: the first i
// components joined with "/", Hangul composed, for i = 0 … n.
std::vector<std::string> candidate_paths(const std::vector<std::string>& parts);

}  // namespace orvo::svn
