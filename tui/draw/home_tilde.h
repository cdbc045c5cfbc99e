// A path shown with the home folder as "~": "/home/kim/work" is "~/work".
// Only a whole folder name counts: the home folder must be followed by a
// separator or end the path, so "/home/kim2/work" stays as it is. Without
// a home folder (os::home_dir) every path stays as it is. The path itself
// is not converted; the home folder is compared in its display form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tui::draw {

std::string home_tilde(std::string_view path);
std::string home_tilde(std::string_view path, const std::optional<std::string>& home);

}  // namespace tui::draw
