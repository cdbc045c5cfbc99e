#include "folders/upload/collect.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/sha256.h"
#include "folders/upload/candidates.h"
#include "folders/upload/decode.h"
#include "folders/upload/file_text.h"
#include "folders/upload/names.h"
#include "folders/upload/open_file.h"
#include "folders/upload/own_secrets.h"
#include "mask/text.h"
#include "os/folders.h"
#include "remote/texts/file_helpers.h"

namespace orvo::upload {
namespace {

// The store's path relative to the root when it lies inside it.
std::optional<std::string> store_inside(const std::string& root, const std::string& store) {
  if (store.empty()) return std::nullopt;
  std::error_code ec;
  std::string canon = std::filesystem::canonical(root, ec).string();
  if (ec) canon = root;
  if (store == canon) return std::string();
  if (store.size() > canon.size() + 1 && store.starts_with(canon) && store[canon.size()] == '/')
    return store.substr(canon.size() + 1);
  return std::nullopt;
}

bool under(std::string_view path, const std::string& folder) {
  return folder.empty() || path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// What one collection keeps while it runs.
class Collection {
 public:
  Collection(const std::string& root, const CollectOptions& options, const EntrySink& sink)
      : options_(options), sink_(sink), files_(root), own_(options.own_secrets) {}

  Result<void> look_at(const std::string& path);
  UploadScan finish();
  UploadScan& scan() { return scan_; }

 private:
  // Whether the bytes are the text confirmed for the next file that goes.
  bool is_expected(const std::string& path, std::string_view bytes);
  Result<void> goes_as_read(const std::string& path, std::string bytes);
  Result<void> held_file(const std::string& path, std::string bytes);
  Result<void> streamed_file(const std::string& path, const OpenedFile& file);
  // Counts, hashes and hands over a file that goes.
  Result<void> goes(UploadEntry entry, bool converted);

  const CollectOptions& options_;
  const EntrySink& sink_;
  CandidateFiles files_;
  OwnSecrets own_;
  std::string expected_digest_;  // of the bytes is_expected found expected
  util::Sha256 plan_;
  UploadScan scan_;
};

Result<void> Collection::look_at(const std::string& path) {
  NameVerdict verdict = name_verdict(path);
  switch (verdict.kind) {
    case NameVerdict::Kind::Dropped:
      return {};
    case NameVerdict::Kind::ToolDir:
      scan_.tool_dirs.push_back(std::move(verdict.tool_dir));
      return {};
    case NameVerdict::Kind::Secret:
      scan_.secret_paths.push_back(path);
      return {};
    case NameVerdict::Kind::Binary:
      ++scan_.binary;
      return {};
    case NameVerdict::Kind::Read:
      break;
  }
  const OpenedFile file = files_.open(path);
  switch (file.kind) {
    case OpenedFile::Kind::Link:
      ++scan_.links;
      return {};
    case OpenedFile::Kind::Other:
    case OpenedFile::Kind::Missing:
      return {};
    case OpenedFile::Kind::File:
      break;
  }
  if (file.size <= options_.held_limit) {
    if (std::optional<std::string> bytes =
            read_held(file.fd->get(), file.size, options_.held_limit)) {
      if (is_expected(path, *bytes)) return goes_as_read(path, std::move(*bytes));
      return held_file(path, std::move(*bytes));
    }
    // It grew past the limit while it was read.
  }
  return streamed_file(path, file);
}

bool Collection::is_expected(const std::string& path, std::string_view bytes) {
  const std::vector<std::string>* keys = options_.expected_keys;
  if (!keys || scan_.files >= keys->size()) return false;
  expected_digest_ = raw_digest_of(bytes);
  return entry_key(path, expected_digest_) == (*keys)[scan_.files];
}

Result<void> Collection::goes_as_read(const std::string& path, std::string bytes) {
  UploadEntry entry;
  entry.path = path;
  entry.size = bytes.size();
  entry.digest = std::move(expected_digest_);
  entry.text = std::move(bytes);
  return goes(std::move(entry), false);
}

Result<void> Collection::held_file(const std::string& path, std::string bytes) {
  std::optional<DecodedText> decoded = decode_content(std::move(bytes));
  if (!decoded) {
    ++scan_.not_utf8;
    return {};
  }
  mask::Masked masked = mask::mask_text(decoded->text);
  bool changed = masked.count > 0 && masked.text != decoded->text;
  if (changed) decoded->text = std::move(masked.text);
  // The program's own secrets, which no pattern need recognise.
  changed = own_.mask(decoded->text) || changed;
  if (changed) {
    if (!remote::is_config_file_name(path)) {
      scan_.hit_paths.push_back(path);
      return {};
    }
    scan_.masked_paths.push_back(path);
  }
  UploadEntry entry;
  entry.path = path;
  entry.size = decoded->text.size();
  entry.digest = raw_digest_of(decoded->text);
  entry.text = std::move(decoded->text);
  return goes(std::move(entry), decoded->converted);
}

Result<void> Collection::streamed_file(const std::string& path, const OpenedFile& file) {
  const int fd = file.fd->get();
  Encoding encoding = Encoding::Utf8;
  TextPass pass = ORVO_TRY(text_pass(fd, encoding, options_.own_secrets, nullptr));
  if (pass.state == TextPass::State::NotText) {
    const std::optional<std::string> head = read_head(fd);
    if (!head) return {};
    encoding = choose_encoding(*head, false, false);  // the decoder refuses NUL bytes itself
    if (encoding != Encoding::None)
      pass = ORVO_TRY(text_pass(fd, encoding, options_.own_secrets, nullptr));
  }
  if (pass.state == TextPass::State::Unreadable) return {};
  if (encoding == Encoding::None || pass.state == TextPass::State::NotText) {
    ++scan_.not_utf8;
    return {};
  }
  if (pass.changed) {
    if (!remote::is_config_file_name(path)) {
      scan_.hit_paths.push_back(path);
      return {};
    }
    scan_.masked_paths.push_back(path);
  }
  UploadEntry entry;
  entry.path = path;
  entry.size = pass.size;
  entry.digest = pass.digest;
  entry.read_pieces = [fd = file.fd, encoding, own = options_.own_secrets, path,
                       measured = pass](const PieceSink& sink) -> Result<void> {
    const TextPass again = ORVO_TRY(text_pass(fd->get(), encoding, own, &sink));
    if (again.state != TextPass::State::Text || again.digest != measured.digest)
      return fail("파일이 읽는 동안 바뀌었습니다: " + path);
    return {};
  };
  return goes(std::move(entry), encoding != Encoding::Utf8);
}

Result<void> Collection::goes(UploadEntry entry, bool converted) {
  if (entry.size > kLargeTextBytes) ++scan_.large;
  if (converted) ++scan_.euckr;
  ++scan_.files;
  scan_.bytes += entry.size;
  plan_.update(entry.path);
  plan_.update(std::string_view("\0", 1));
  plan_.update(entry.digest);
  if (options_.want_paths) scan_.paths.push_back(entry.path);
  if (options_.want_keys) scan_.entry_keys.push_back(entry_key(entry.path, entry.digest));
  return sink_(std::move(entry));
}

UploadScan Collection::finish() {
  std::ranges::sort(scan_.tool_dirs);
  const auto dup = std::ranges::unique(scan_.tool_dirs);
  scan_.tool_dirs.erase(dup.begin(), dup.end());
  scan_.plan_hash = plan_.hex_digest();
  return std::move(scan_);
}

}  // namespace

Result<std::string> UploadEntry::whole_text() {
  if (held()) return std::move(text);
  std::string all;
  all.reserve(size);
  ORVO_TRY(read_pieces([&all](std::string_view piece) -> Result<void> {
    all += piece;
    return {};
  }));
  return all;
}

Result<UploadScan> collect_files(const std::string& root, bool want_paths, const EntrySink& sink) {
  CollectOptions options;
  options.want_paths = want_paths;
  options.snapshot_dir = os::snapshot_dir();
  return collect_files(root, options, sink);
}

Result<UploadScan> collect_files(const std::string& root, const CollectOptions& options,
                                 const EntrySink& sink) {
  if (DIR* dir = opendir(root.c_str())) {
    closedir(dir);
  } else {
    return fail(Error(std::strerror(errno)).context("폴더를 읽지 못했습니다: " + root));
  }
  Collection c(root, options, sink);
  std::vector<std::string> candidates;
  if (auto listed = git_candidates(root)) {
    candidates = std::move(*listed);
  } else {
    candidates = walk_candidates(root, c.scan().tool_dirs);
  }
  const std::optional<std::string> store = store_inside(root, options.snapshot_dir);
  CollectProgress progress{0, candidates.size(), &c.scan()};
  for (const std::string& path : candidates) {
    if (!store || !under(path, *store)) ORVO_TRY(c.look_at(path));
    ++progress.looked;
    if (options.progress) options.progress(progress);
  }
  return c.finish();
}

Result<void> discard_entry(UploadEntry) {
  return {};
}

std::string entry_key(std::string_view path, std::string_view digest) {
  util::Sha256 h;
  h.update(path);
  h.update(std::string_view("\0", 1));
  h.update(digest);
  return raw_digest(h);
}

}  // namespace orvo::upload
