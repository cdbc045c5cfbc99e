// The collection behind the project upload: which files of a folder go, each
// read, decoded and masked (or dropped for a secret-shaped value), counted and
// hashed into one plan hash, and handed to a sink one at a time. The folder
// is only read.
//
//   UploadScan scan = ORVO_TRY(collect_files(root, /*want_paths=*/false, discard_entry));
//   scan.plan_hash    // SHA-256 over each file's path, a 0 byte and its text's digest
//
// Candidates come from "git ls-files -co --exclude-standard -z" less what
// the .gitignore files ignore, or, when git fails, from a walk that enters no
// tool, build or package folder. Each is opened beneath the root: a link
// anywhere on its path (a folder that became a link since git listed it, say)
// makes it a link, left out and counted. A file of at most `held_limit` bytes is read
// whole; a longer one is read twice in bounded pieces, first to decide and
// measure, then, when the sink asks for them, to hand its text over, so that
// memory stays bounded whatever the file sizes.
//
// The only errors are the sink's, and a root folder that cannot be read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvo::upload {

// Files longer than this are read in pieces.
inline constexpr uint64_t kHeldFileBytes = uint64_t{4} << 20;
// Texts longer than this still go but count as large.
inline constexpr uint64_t kLargeTextBytes = 3'145'728;

using PieceSink = std::function<Result<void>(std::string_view piece)>;

// One file that goes.
struct UploadEntry {
  std::string path;    // relative to the root, '/'-separated
  uint64_t size = 0;   // the text's length in bytes
  std::string digest;  // the text's SHA-256, 32 bytes
  std::string text;    // the whole text, when it was held
  // For a text that was not held: hands it over in pieces that end on
  // character boundaries; fails when the file changed since it was measured.
  std::function<Result<void>(const PieceSink&)> read_pieces;

  bool held() const { return !read_pieces; }
  // The whole text, gathered when it was not held (for texts known to be short).
  Result<std::string> whole_text();
};

using EntrySink = std::function<Result<void>(UploadEntry entry)>;

struct UploadScan {
  std::vector<std::string> paths;  // with want_paths only
  std::vector<std::string> secret_paths;
  std::vector<std::string> masked_paths;
  std::vector<std::string> hit_paths;
  std::vector<std::string> tool_dirs;
  std::string plan_hash;
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t not_utf8 = 0;
  uint64_t euckr = 0;
  uint64_t large = 0;
  uint64_t binary = 0;
  uint64_t links = 0;
  // With want_keys: one 32-byte key per file that goes, in order: the SHA-256
  // of what the plan hash took for it.
  std::vector<std::string> entry_keys;
};

struct CollectProgress {
  uint64_t looked = 0;  // candidates looked at so far
  uint64_t candidates = 0;
  const UploadScan* scan = nullptr;
};

struct CollectOptions {
  bool want_paths = false;
  bool want_keys = false;
  std::string snapshot_dir;  // left out when inside the root; empty: none
  // Values masked in every text besides what the masker's patterns find:
  // the program's own secrets (client/own_secrets.h).
  std::vector<std::string> own_secrets;
  uint64_t held_limit = kHeldFileBytes;
  // The keys of a confirmed collection of the same folder (entry_keys): a
  // file whose bytes give the next expected key are the text confirmed for
  // it, and go as they are read, without being decoded and masked again.
  const std::vector<std::string>* expected_keys = nullptr;
  std::function<void(const CollectProgress&)> progress;  // per candidate
};

// With the program's snapshot store.
Result<UploadScan> collect_files(const std::string& root, bool want_paths, const EntrySink& sink);
Result<UploadScan> collect_files(const std::string& root, const CollectOptions& options,
                                 const EntrySink& sink);

// The sink that drops every entry.
Result<void> discard_entry(UploadEntry entry);

// The key of one entry as entry_keys holds it.
std::string entry_key(std::string_view path, std::string_view digest);

}  // namespace orvo::upload
