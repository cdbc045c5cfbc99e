/*
 * Climbs from the folder to the working-copy root, collecting the names passed on the way, then
 * tries the sources in turn until one has facts. Those names tie the steps together: the database
 * reader receives them directly, while a URL that describes the root gets them appended by
 * join_url. Whatever source answers, its facts go through clean_svn_info last.
 */
#include "folders/svn/probe.h"

#include <filesystem>
#include <system_error>

#include "base/utf8.h"
#include "folders/svn/entries.h"
#include "folders/svn/join_url.h"
#include "folders/svn/wc_db.h"
#include "remote/texts/display.h"

namespace orvo::svn {

namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& p) {
  // With the error code, a missing or unreadable path counts as no file instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

struct WorkingCopy {
  fs::path root;
  fs::path admin;
  std::vector<std::string> parts;  // the folder's components below the root
};

std::optional<WorkingCopy> find_working_copy(const std::string& folder) {
  std::error_code ec;
  fs::path level = fs::absolute(folder, ec).lexically_normal();
  if (ec) return std::nullopt;
  // "wc/a/" has an empty last component, which would end the climb at once; dropping it gives
  // "wc/a". The filesystem root has no relative path and stays.
  if (!level.has_filename() && level.has_relative_path()) level = level.parent_path();
  std::vector<std::string> parts;
  for (;;) {
    for (const char* name : {".svn", "_svn"}) {
      const fs::path admin = level / name;
      // The names were collected deepest first, so they are reversed into root-to-folder order.
      if (is_file(admin / "wc.db") || is_file(admin / "entries"))
        return WorkingCopy{level, admin, {parts.rbegin(), parts.rend()}};
    }
    const fs::path parent = level.parent_path();
    // The filesystem root is its own parent, which ends the climb.
    if (parent == level || level.filename().empty()) return std::nullopt;
    parts.push_back(utf8::make_valid(level.filename().string()));
    level = parent;
  }
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::optional<remote::SvnInfo> from_svn_command(const std::string& folder, const WorkingCopy& wc,
                                                const folders::Platform& platform) {
  if (!platform.find_on_path("svn")) return std::nullopt;
  const std::vector<std::string> args = {"info", "--non-interactive", "--xml"};
  if (const auto out = platform.run_capture("svn", args, folder)) {
    // This output describes the folder itself, so nothing is appended to its URL.
    if (auto info = remote::parse_svn_info_xml(*out)) return info;
  }
  // An unversioned folder has no answer of its own; the root's URL is extended by the folder's
  // parts instead.
  const auto out = platform.run_capture("svn", args, wc.root.string());
  if (!out) return std::nullopt;
  auto info = remote::parse_svn_info_xml(*out);
  if (info) info->url = join_url(info->url, joined(wc.parts));
  return info;
}

}  // namespace

std::vector<std::string> candidate_paths(const std::vector<std::string>& parts) {
  std::vector<std::string> candidates{""};
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty()) path += '/';
    path += part;
    // Each prefix is composed as a copy, so path keeps the form found on disk: {"a", "b"} gives
    // "", "a", "a/b".
    candidates.push_back(remote::compose_hangul(path));
  }
  return candidates;
}

std::optional<remote::SvnInfo> probe_working_copy(const std::string& folder,
                                                  const folders::Platform& platform) {
  const std::optional<WorkingCopy> wc = find_working_copy(folder);
  if (!wc) return std::nullopt;

  std::optional<remote::SvnInfo> info =
      read_wc_db((wc->admin / "wc.db").string(), wc->parts, candidate_paths(wc->parts));
  if (!info) {
    info = read_entries((wc->admin / "entries").string());
    if (info) info->url = join_url(info->url, joined(wc->parts));
  }
  // Sources are skipped once one has answered, even if the cleaning below then refuses its
  // address.
  if (!info) info = from_svn_command(folder, *wc, platform);
  if (!info) return std::nullopt;
  return remote::clean_svn_info(info->url, info->root, info->uuid);
}

}  // namespace orvo::svn
