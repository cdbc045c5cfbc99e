// Sending a collected folder copy to the server: create the upload, hand the
// files over while the collection runs (batches of whole files, large files in
// chunks of their own when the server takes parts), then finish it.
//
//   Transferred t = ORVO_TRY(transfer(client, request));
//   t.scan      // the transfer's own collection
//   t.finish    // the finish answer: "message", "run_id", "resource_id"
//
// A confirmed plan hash is checked before the upload is created, and every
// file is checked against the confirmed list before it is handed over, so
// that nothing the user did not confirm reaches the server, even when the
// folder changes while the transfer runs. The keys of the confirmed list come
// with the request when the caller already holds them (the command's
// preview); otherwise the check before the upload is created (a collection
// that sends nothing) makes them. The transfer's own collection is given the
// keys too: a file whose bytes are the confirmed text goes as it is read.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"
#include "folders/upload/collect.h"

namespace orvo::upload {

inline constexpr uint64_t kBatchBytes = 1'048'576;
inline constexpr uint64_t kItemOverhead = 32;
inline constexpr uint64_t kChunkBytes = 2'097'152;
inline constexpr uint64_t kOldServerFileBytes = 1'048'576;
inline constexpr long kFinishTimeoutSeconds = 3600;

inline constexpr std::string_view kChangedText = "올릴 파일 목록이 확인한 뒤에 바뀌었습니다";
inline constexpr std::string_view kNoFilesText = "올릴 파일이 없습니다";

// A member that is a JSON integer within the signed 64-bit range.
std::optional<int64_t> signed_member(const remote::json::Value& reply, std::string_view name);

// Pieces of at most `limit` bytes, each ending on a character boundary.
std::vector<std::string_view> split_chunks(std::string_view text, size_t limit);

// Cuts a text that arrives in pieces the way split_chunks cuts it whole.
class Chunker {
 public:
  explicit Chunker(size_t limit) : limit_(limit) {}
  Result<void> push(std::string_view piece, const std::function<Result<void>(std::string)>& emit);
  Result<void> finish(const std::function<Result<void>(std::string)>& emit);

 private:
  size_t limit_;
  std::string buf_;
};

// Where a transfer stands, for the command's progress line.
struct TransferProgress {
  uint64_t handed = 0;  // files handed over so far
  uint64_t total = 0;   // files of the preview
  // While a file goes in chunks: its bytes sent and its size.
  uint64_t chunk_sent = 0;
  uint64_t chunk_size = 0;
};

struct UploadSender {
  const client::Client* client = nullptr;
  int64_t upload_id = 0;
  bool parts = false;
  remote::json::Array pending;
  uint64_t pending_bytes = 0;
  uint64_t handed = 0;
  uint64_t total = 0;
  std::function<void(const TransferProgress&)> progress;  // the command's variant
};

Result<void> queue_entry(UploadSender& sender, UploadEntry entry);
Result<void> flush_batch(UploadSender& sender);

struct TransferRequest {
  int64_t namespace_id = 0;
  std::string host;
  std::string folder_text;
  std::string root;
  std::optional<std::string> plan_hash;  // the confirmed one; none: no check
  // The confirmed entry keys (UploadScan::entry_keys of the preview).
  const std::vector<std::string>* confirmed_keys = nullptr;
  uint64_t total = 0;
  CollectOptions collect;  // its want_* flags are the transfer's own
  std::function<void(const TransferProgress&)> progress;
};

struct Transferred {
  UploadScan scan;
  remote::json::Value finish;
};

Result<Transferred> transfer(const client::Client& c, const TransferRequest& request);

// "  업로드 중 {handed}/{total}개", and while a file goes in chunks
// " (이 파일 {sent}/{size}MB)".
std::string progress_text(const TransferProgress& p);

// The command's transfer, its progress rewritten in place on `out`.
Result<Transferred> send_folder(const client::Client& c, TransferRequest request,
                                std::ostream& out);

}  // namespace orvo::upload
