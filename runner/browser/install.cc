#include "runner/browser/install.h"

#include <filesystem>

#include "base/utf8.h"
#include "browser/launch/find.h"
#include "client/download.h"
#include "os/folders.h"
#include "os/replace_file.h"
#include "os/untar.h"
#include "runner/browser/op.h"
#include "snapshot/local/paths.h"

namespace browser {
namespace {

namespace fs = std::filesystem;
namespace json = remote::json;
namespace wire = remote::wire;
namespace client = orvo::client;
namespace os = orvo::os;

constexpr size_t kFolderChars = 12;
// The download's run folder, named after this process so that a later
// install clears what a killed one left.
constexpr std::string_view kDownloadFolderKind = "browser-install";
// How long tar may take to unpack a bundle of the largest size.
constexpr std::chrono::minutes kUnpackTimeLimit{10};
// The most an unpacked bundle may hold: several times what a browser needs.
constexpr uint64_t kUnpackedBytesCap = uint64_t{4} << 30;

// Removes a folder with everything in it when the scope ends, unless kept.
class RemovedAtEnd {
 public:
  explicit RemovedAtEnd(std::string path) : path_(std::move(path)) {}
  ~RemovedAtEnd() {
    if (kept_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

struct BundleEntry {
  std::string sha256;
  std::optional<uint64_t> size;  // none when the list gives none (or 0)
};

// The first entry of the list's "clients" for the file; none when there is
// no such entry or the list holds no array.
std::optional<BundleEntry> find_entry(const json::Value& list, std::string_view file) {
  const json::Value* clients = list.find("clients");
  if (!clients || !clients->is_array()) return std::nullopt;
  for (const json::Value& entry : clients->as_array()) {
    const json::Value* name = entry.find("file");
    if (!name || !name->is_string() || name->as_string() != file) continue;
    BundleEntry found;
    if (const json::Value* sha = entry.find("sha256"); sha && sha->is_string())
      found.sha256 = sha->as_string();
    if (const json::Value* size = entry.find("size");
        size && size->kind() == json::Kind::Unsigned && size->as_unsigned() > 0)
      found.size = size->as_unsigned();
    return found;
  }
  return std::nullopt;
}

Result<json::Value> client_list(const client::Client& c) {
  client::Sent sent = client::get(c, "/api/clients");
  if (!sent) return fail(client::connect_error(c, sent.error()));
  return client::check_status(std::move(*sent));
}

Result<std::string> install_from_server(const client::Client& c, const std::string& name,
                                        const BundleEntry& entry) {
  if (entry.sha256.size() != 64) return fail("서버가 묶음의 해시를 알려 주지 않았습니다");
  os::sweep_owned_run_dirs(kDownloadFolderKind);
  const std::string temp = os::make_owned_run_dir(kDownloadFolderKind);
  std::error_code ec;
  if (!fs::is_directory(temp, ec)) return fail("임시 폴더를 만들지 못했습니다");
  const RemovedAtEnd cleanup(temp);
  const std::string archive = os::join_path(temp, name);
  // A body past the size the list gave is cut there, not at the cap.
  ORVO_TRY(
      client::download_to_file(c, "/api/clients/" + name, archive, kBundleSizeCap, entry.size));

  const std::string hash = ORVO_TRY(snapshot::local::hash_file(archive));
  const uint64_t length = fs::file_size(archive, ec);
  if (ec) return fail(Error(ec.message()).context("받은 파일을 읽지 못했습니다"));
  if (utf8::ascii_lower(hash) != utf8::ascii_lower(entry.sha256) ||
      (entry.size && *entry.size != length)) {
    fs::remove(archive, ec);
    return fail("받은 파일의 해시가 서버 값과 다릅니다. 설치하지 않았습니다");
  }

  // The hash is hexadecimal here (it equals the computed one), so the
  // folder name cannot leave the bundle folder.
  const std::string prefix = entry.sha256.substr(0, kFolderChars);
  const std::string target = os::join_path(bundle_folder(), prefix);
  const std::string staging = os::join_path(bundle_folder(), "." + prefix);
  fs::remove_all(staging, ec);
  // Whatever fails from here on, no staging folder stays.
  RemovedAtEnd unfinished(staging);
  ORVO_TRY(extract_bundle(archive, staging));
  fs::remove_all(target, ec);
  fs::rename(staging, target, ec);
  if (ec) return fail(Error(ec.message()).context("받은 묶음을 제자리로 옮기지 못했습니다"));
  unfinished.keep();
  auto found = find_installed_browser();
  if (!found) return fail("묶음을 풀었지만 브라우저 실행 파일이 없습니다");
  return *found;
}

Result<std::string> record_system_browser(const std::string& name) {
  const auto found = launch::find_browser(std::nullopt, true);
  if (!found) {
    return fail("서버에 " + name + " 이 없고 이 컴퓨터에 설치된 Chrome·Edge·Chromium 도 없습니다");
  }
  ORVO_TRY(os::make_folders(bundle_folder()));
  ORVO_TRY_CTX(os::replace_file(os::join_path(bundle_folder(), std::string(kSystemBrowserRecord)),
                                utf8::make_valid(*found), std::nullopt),
               "브라우저 경로를 적어 두지 못했습니다");
  return *found;
}

Result<std::string> install(const client::Client& c) {
  if (auto known = find_installed_browser()) return *known;
  const auto name = bundle_file_name();
  if (!name) return fail("이 컴퓨터의 CPU 에 맞는 브라우저 묶음이 없습니다");
  const json::Value list = ORVO_TRY(client_list(c));
  if (const auto entry = find_entry(list, *name)) return install_from_server(c, *name, *entry);
  return record_system_browser(*name);
}

}  // namespace

Result<void> extract_bundle(const std::string& archive, const std::string& destination) {
  return os::untar({.archive = archive,
                    .folder = destination,
                    .max_bytes = kUnpackedBytesCap,
                    .limit = kUnpackTimeLimit});
}

std::optional<std::string> bundle_file_name() {
#if defined(__x86_64__)
  return "orvo-browser-linux-x86_64.tar.gz";
#elif defined(__aarch64__)
  return "orvo-browser-linux-aarch64.tar.gz";
#else
  return std::nullopt;
#endif
}

wire::Reply install_browser_bundle(const client::Client& c) {
  auto path = install(c);
  if (!path) {
    return wire::reply::Err{wire::ErrCode::Other,
                            "브라우저를 받지 못했습니다: " + path.error().render()};
  }
  return wire::reply::Text{"브라우저를 받아 두었습니다: " + *path, false};
}

}  // namespace browser
