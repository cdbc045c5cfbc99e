#include "folders/upload/transfer.h"

#include <cstdio>
#include <limits>
#include <ostream>
#include <utility>

#include "base/utf8.h"
#include "folders/upload/progress.h"
#include "remote/texts/skipped.h"

namespace orvo::upload {
namespace {

namespace json = remote::json;

constexpr std::string_view kNoUploadId = "서버가 사본 id 를 주지 않았습니다";
constexpr std::string_view kOldServerText =
    "이전 버전 서버에서는 대용량 파일을 업로드할 수 없습니다. 서버를 업데이트한 뒤 다시 "
    "업로드하십시오.";

Result<json::Value> post_checked(const client::Client& c, const std::string& path,
                                 const json::Value& body) {
  client::ServerReply reply = ORVO_TRY(client::post_json(c, path, body));
  return client::check_status(std::move(reply));
}

std::string files_path(int64_t upload_id) {
  return "/api/uploads/" + std::to_string(upload_id) + "/files";
}

}  // namespace

std::optional<int64_t> signed_member(const json::Value& reply, std::string_view name) {
  const json::Value* v = reply.is_object() ? reply.find(name) : nullptr;
  if (!v) return std::nullopt;
  if (v->kind() == json::Kind::Negative) return v->as_negative();
  if (v->kind() == json::Kind::Unsigned &&
      v->as_unsigned() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(v->as_unsigned());
  return std::nullopt;
}

namespace {

json::Value file_item(const std::string& path, std::string text,
                      std::optional<bool> append = std::nullopt) {
  json::Object item;
  item.put("path", path);
  item.put("text", std::move(text));
  if (append) item.put("append", *append);
  return item;
}

Result<void> send_items(const UploadSender& s, json::Array items) {
  json::Object body;
  body.put("files", std::move(items));
  ORVO_TRY(post_checked(*s.client, files_path(s.upload_id), body));
  return {};
}

void report(const UploadSender& s, uint64_t chunk_sent = 0, uint64_t chunk_size = 0) {
  if (s.progress) s.progress({s.handed, s.total, chunk_sent, chunk_size});
}

// Every chunk in a request of its own, "append" false for the first only.
Result<void> send_chunked(UploadSender& s, UploadEntry& entry) {
  ORVO_TRY(flush_batch(s));
  bool first = true;
  uint64_t sent = 0;
  const auto send_chunk = [&](std::string chunk) -> Result<void> {
    sent += chunk.size();
    json::Array one;
    one.push_back(file_item(entry.path, std::move(chunk), !first));
    first = false;
    ORVO_TRY(send_items(s, std::move(one)));
    if (sent < entry.size) report(s, sent, entry.size);
    return {};
  };
  if (entry.held()) {
    for (std::string_view chunk : split_chunks(entry.text, kChunkBytes))
      ORVO_TRY(send_chunk(std::string(chunk)));
  } else {
    Chunker chunker(kChunkBytes);
    ORVO_TRY(entry.read_pieces(
        [&](std::string_view piece) -> Result<void> { return chunker.push(piece, send_chunk); }));
    ORVO_TRY(chunker.finish(send_chunk));
  }
  report(s);
  return {};
}

std::string megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return text;
}

}  // namespace

std::string progress_text(const TransferProgress& p) {
  std::string text = "  업로드 중 " + remote::skipped::group_thousands(p.handed) + "/" +
                     remote::skipped::group_thousands(p.total) + "개";
  if (p.chunk_size > 0)
    text += " (이 파일 " + megabytes(p.chunk_sent) + "/" + megabytes(p.chunk_size) + "MB)";
  return text;
}

std::vector<std::string_view> split_chunks(std::string_view text, size_t limit) {
  std::vector<std::string_view> pieces;
  while (text.size() > limit) {
    const size_t cut = utf8::char_start(text, limit);
    pieces.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  pieces.push_back(text);
  return pieces;
}

Result<void> Chunker::push(std::string_view piece,
                           const std::function<Result<void>(std::string)>& emit) {
  buf_ += piece;
  size_t start = 0;
  while (buf_.size() - start > limit_) {
    const std::string_view rest = std::string_view(buf_).substr(start);
    const size_t cut = utf8::char_start(rest, limit_);
    ORVO_TRY(emit(std::string(rest.substr(0, cut))));
    start += cut;
  }
  buf_.erase(0, start);
  return {};
}

Result<void> Chunker::finish(const std::function<Result<void>(std::string)>& emit) {
  if (buf_.empty()) return {};
  return emit(std::exchange(buf_, {}));
}

Result<void> flush_batch(UploadSender& s) {
  if (s.pending.empty()) return {};
  json::Array items = std::exchange(s.pending, {});
  s.pending_bytes = 0;
  return send_items(s, std::move(items));
}

Result<void> queue_entry(UploadSender& s, UploadEntry entry) {
  ++s.handed;
  if (s.parts && entry.size > kChunkBytes) return send_chunked(s, entry);
  if (!s.parts && entry.size > kOldServerFileBytes) return fail(std::string(kOldServerText));
  s.pending_bytes += entry.path.size() + entry.size + kItemOverhead;
  std::string text = ORVO_TRY(entry.whole_text());
  s.pending.push_back(file_item(entry.path, std::move(text)));
  if (s.pending_bytes >= kBatchBytes) {
    ORVO_TRY(flush_batch(s));
    report(s);
  }
  return {};
}

Result<Transferred> transfer(const client::Client& c, const TransferRequest& request) {
  // The list the user confirmed, before anything reaches the server.
  std::vector<std::string> checked_keys;
  const std::vector<std::string>* keys = request.confirmed_keys;
  if (request.plan_hash && !keys) {
    CollectOptions options = request.collect;
    options.want_paths = false;
    options.want_keys = true;
    UploadScan check = ORVO_TRY(collect_files(request.root, options, discard_entry));
    if (check.plan_hash != *request.plan_hash) return fail(std::string(kChangedText));
    checked_keys = std::move(check.entry_keys);
    keys = &checked_keys;
  }

  json::Object create;
  create.put("namespace_id", request.namespace_id);
  create.put("host", request.host);
  create.put("folder", request.folder_text);
  const json::Value created = ORVO_TRY(post_checked(c, "/api/uploads", create));
  const std::optional<int64_t> upload_id = signed_member(created, "upload_id");
  if (!upload_id) return fail(std::string(kNoUploadId));
  const json::Value* parts = created.find("parts");

  UploadSender sender;
  sender.client = &c;
  sender.upload_id = *upload_id;
  sender.parts = parts && parts->is_bool() && parts->as_bool();
  sender.total = request.total;
  sender.progress = request.progress;
  size_t next_key = 0;
  const EntrySink sink = [&](UploadEntry entry) -> Result<void> {
    if (keys) {
      if (next_key >= keys->size() || entry_key(entry.path, entry.digest) != (*keys)[next_key])
        return fail(std::string(kChangedText));
      ++next_key;
    }
    return queue_entry(sender, std::move(entry));
  };
  CollectOptions options = request.collect;
  options.want_paths = false;
  options.want_keys = false;
  options.expected_keys = keys;
  Transferred out;
  out.scan = ORVO_TRY(collect_files(request.root, options, sink));
  ORVO_TRY(flush_batch(sender));
  if (out.scan.files == 0) return fail(std::string(kNoFilesText));
  if (request.plan_hash && out.scan.plan_hash != *request.plan_hash)
    return fail(std::string(kChangedText));

  client::Client finisher = c;
  finisher.agent.timeout_seconds = kFinishTimeoutSeconds;
  out.finish = ORVO_TRY(post_checked(
      finisher, "/api/uploads/" + std::to_string(*upload_id) + "/finish", json::Object()));
  return out;
}

Result<Transferred> send_folder(const client::Client& c, TransferRequest request,
                                std::ostream& out) {
  ProgressLine line(out);
  request.progress = [&line](const TransferProgress& p) { line.show(progress_text(p)); };
  return transfer(c, request);
}

}  // namespace orvo::upload
