/*
 * Compares the path with the home folder's display form, cut of trailing slashes, and puts "~" in
 * its place.
 */
#include "tui/draw/home_tilde.h"

#include "os/folders.h"

namespace tui::draw {

std::string home_tilde(std::string_view path) {
  return home_tilde(path, orvo::os::home_dir());
}

std::string home_tilde(std::string_view path, const std::optional<std::string>& home) {
  if (!home) return std::string(path);
  std::string shown = orvo::os::display_path(*home);
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  // A home folder of "/" is skipped, since nearly every path would match it.
  if (shown.empty() || shown == "/" || !path.starts_with(shown)) return std::string(path);
  const std::string_view rest = path.substr(shown.size());
  // This turns away "/home/kim2", where the rest begins with "2".
  if (!rest.empty() && rest.front() != '/' && rest.front() != '\\') return std::string(path);
  return "~" + std::string(rest);
}

}  // namespace tui::draw
