/*
 * Works out the program's folders from the environment and makes the short-lived ones. config_dir
 * and data_dir put their variables through first_set, which falls back to base_dir and through it
 * to the password database; snapshot_dir builds on data_dir. Run folders are made under run_base
 * and named by a random token or an owner mark, and the sweep reads that mark back from the name
 * to learn whether its process is gone.
 */
#include "os/folders.h"

#include <openssl/sha.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/strings.h"
#include "base/utf8.h"
#include "os/owner_mark.h"

namespace fs = std::filesystem;

namespace orvo::os {
namespace {

// The home folder of this process's user in the password database; none
// when the user has no entry or its folder is not an absolute path.
std::optional<std::string> password_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  for (;;) {
    const int err = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // The entry's strings did not fit. From 16384 bytes the buffer doubles at most six times, to 1
    // MiB; if that is still too small, the user counts as having no entry.
    if (err == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (err != 0 || found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != '/')
      return std::nullopt;
    // pw_dir points into `buffer`, so it is copied out before the buffer goes.
    return std::string(entry.pw_dir);
  }
}

// HOME, else USERPROFILE, when it names an absolute folder; else the
// password database's home; else a folder no user has ("/nonexistent",
// which only root could make), so that nothing of the program ever lands
// relative to where it was started.
std::string base_dir() {
  if (auto h = folder_setting("HOME")) return *h;
  if (auto u = folder_setting("USERPROFILE")) return *u;
  return password_home().value_or("/nonexistent");
}

// The first source that counts as set joined with "orvo", else the fallback
// under the base.
std::string first_set(const char* own, const char* windows, const char* xdg,
                      std::string_view fallback) {
  // The program's own variable names the folder itself, so "orvo" is not added as it is for the
  // shared ones below.
  if (auto v = folder_setting(own)) return *v;
  if (auto v = folder_setting(windows)) return join_path(*v, "orvo");
  if (auto v = folder_setting(xdg)) return join_path(*v, "orvo");
  return join_path(base_dir(), fallback);
}

bool is_dir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> folder_setting(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  if (std::string_view(name).starts_with("ORVO_") || *v == '/') return std::string(v);
  return std::nullopt;
}

std::string join_path(std::string_view a, std::string_view b) {
  std::string out(a);
  if (b.empty()) return out;
  if (!out.empty() && out.back() != '/') out += '/';
  out += b;
  return out;
}

std::string config_dir() {
  return first_set("ORVO_CONFIG_DIR", "APPDATA", "XDG_CONFIG_HOME", ".config/orvo");
}

std::string data_dir() {
  return first_set("ORVO_DATA_DIR", "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share/orvo");
}

std::string snapshot_dir() {
  const fs::path start = join_path(data_dir(), "snapshot");
  fs::path p = start;
  fs::path rest;
  // Climbs until a folder resolves, gathering the names taken off in `rest`. With only /l there,
  // /l/not/yet/snapshot gives the canonical /l followed by not/yet/snapshot.
  for (;;) {
    std::error_code ec;
    const fs::path canon = fs::canonical(p, ec);
    if (!ec) return (rest.empty() ? canon : canon / rest).string();
    const fs::path parent = p.parent_path();
    // A relative path runs out at an empty parent, the root at a parent equal to itself; without
    // this check the climb would not end.
    if (parent.empty() || parent == p) break;
    rest = rest.empty() ? p.filename() : p.filename() / rest;
    p = parent;
  }
  return start.string();
}

std::optional<std::string> home_dir() {
  std::error_code ec;
  const fs::path canon = fs::canonical(base_dir(), ec);
  if (ec) return std::nullopt;
  return canon.string();
}

Result<void> make_folders(const std::string& path, unsigned mode) {
  // Each prefix that ends a component, shortest first.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    // A run of separators ends a component only once: "/a//b" tries "/a" and then "/a//b". A lone
    // "/" makes nothing.
    if (path[i - 1] == '/') continue;
    const std::string prefix = path.substr(0, i);
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
      // Building the message may change errno, so the reason is kept and put back for the caller.
      const int err = errno;
      Error e(prefix + ": " + std::strerror(err));
      errno = err;
      return std::unexpected(std::move(e));
    }
  }
  // mkdir says EEXIST for a plain file too, which the loop lets pass; this finds a last component
  // that is no folder.
  if (!path.empty() && !is_dir(path)) {
    Error e(path + ": " + std::strerror(ENOTDIR));
    errno = ENOTDIR;
    return std::unexpected(std::move(e));
  }
  return {};
}

namespace {

// ORVO_DATA_DIR plays no part here: without LOCALAPPDATA the run folders sit beside the
// configuration.
std::string run_base() {
  const auto local = folder_setting("LOCALAPPDATA");
  return local ? join_path(join_path(*local, "orvo"), "run") : join_path(config_dir(), "run");
}

// Up to five fresh names in the base (made when missing); the last name
// tried when none could be made.
template <class Name>
std::string make_in_run_base(Name name) {
  const std::string base = run_base();
  if (!is_dir(base)) (void)make_folders(base);
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string path = join_path(base, name());
    // A name already taken makes mkdir fail, so an existing folder is never handed out as a fresh
    // one.
    if (mkdir(path.c_str(), 0700) == 0) return path;
  }
  return join_path(base, name());
}

}  // namespace

std::string make_run_dir() {
  return make_in_run_base([] { return "out-" + unique_token(); });
}

std::string make_owned_run_dir(std::string_view kind) {
  return make_in_run_base([&] { return std::string(kind) + "-" + owner_mark(); });
}

void sweep_owned_run_dirs(std::string_view kind) {
  const std::string base = run_base();
  // The "-" belongs to the head, so that a kind "up" does not match the folders of "update".
  const std::string head = std::string(kind) + "-";
  std::error_code ec;
  std::filesystem::directory_iterator it(base, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(head) || !owner_gone(std::string_view(name).substr(head.size())))
      continue;
    // Kept apart from `ec`, which ends the loop: one folder that cannot be removed must not stop
    // the sweep.
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

std::string fallback_token() {
  // Keeps two calls of one process apart even when the clock gives both the same time.
  static std::atomic<uint64_t> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string text = std::to_string(std::chrono::nanoseconds(now).count()) + "-" +
                           std::to_string(getpid()) + "-" + std::to_string(++counter);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // Half of the 32-byte digest, which gives the same 32 digits as unique_token.
  return util::hex_string(std::string_view(reinterpret_cast<const char*>(digest), 16));
}

std::string unique_token() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // Bytes already received are dropped; the fallback builds a whole token by itself.
    if (n <= 0) return fallback_token();
    got += static_cast<size_t>(n);
  }
  return util::hex_string(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string display_path(std::string_view path) {
  std::string out = utf8::make_valid(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  // Tested after the separators are turned, so that a prefix written with backslashes is found as
  // well.
  if (out.starts_with("//?/")) out.erase(0, 4);
  return out;
}

}  // namespace orvo::os
