/*
 * Turns the two upload jobs into wire replies. Both build their collect options from the runner's
 * state and its own secrets in one place; the upload then hands a request to transfer, while the
 * plan runs the collector alone and has no client to send with. A failure in either becomes an err
 * reply, so the caller gets a reply in every case.
 */
#include "runner/connect/upload_ops.h"

#include <utility>

#include "folders/upload/plan.h"
#include "folders/upload/transfer.h"

namespace orvo::upload {
namespace {

namespace json = remote::json;
namespace wire = remote::wire;

wire::Reply err(const Error& e) {
  return wire::reply::Err{wire::ErrCode::Other, e.render()};
}

// Keeps the key in the outcome even when the finish answer lacks it: the reader finds null, not a
// missing member.
json::Value member_or_null(const json::Value& answer, std::string_view name) {
  const json::Value* v = answer.find(name);
  return v ? *v : json::Value();
}

// Shared by plan and upload: if their options differed, the scans could differ and a fresh plan
// hash would no longer match.
CollectOptions collect_options(const exec::RunnerState& state,
                               const std::vector<std::string>& own) {
  CollectOptions options;
  options.snapshot_dir = state.paths.snapshot_store;
  options.own_secrets = own;
  return options;
}

}  // namespace

wire::Reply run_upload_op(const client::Client& c, const exec::RunnerState& state,
                          const std::string& host, int64_t namespace_id,
                          const std::optional<std::string>& plan_hash,
                          const std::vector<std::string>& own) {
  TransferRequest request;
  request.namespace_id = namespace_id;
  request.host = host;
  request.folder_text = state.paths.folder_text;
  request.root = state.paths.folder;
  request.plan_hash = plan_hash;
  request.collect = collect_options(state, own);
  Result<Transferred> sent = transfer(c, request);
  if (!sent) return err(sent.error());
  const UploadScan& scan = sent->scan;
  json::Object skipped;
  skipped.put("secrets", scan.secret_paths.size());
  skipped.put("hits", scan.hit_paths.size());
  // Masked files are counted here although they were sent, so they are in "files" too.
  skipped.put("masked", scan.masked_paths.size());
  skipped.put("large", scan.large);
  skipped.put("binary", scan.binary);
  skipped.put("links", scan.links);
  skipped.put("not_utf8", scan.not_utf8);
  skipped.put("euckr", scan.euckr);
  json::Object outcome;
  outcome.put("files", scan.files);
  outcome.put("bytes", scan.bytes);
  outcome.put("skipped", std::move(skipped));
  outcome.put("resource_id", member_or_null(sent->finish, "resource_id"));
  outcome.put("run_id", member_or_null(sent->finish, "run_id"));
  outcome.put("message", member_or_null(sent->finish, "message"));
  return wire::reply::Uploaded{std::move(outcome)};
}

wire::Reply plan_op(const exec::RunnerState& state, const std::vector<std::string>& own) {
  Result<UploadScan> scan =
      collect_files(state.paths.folder, collect_options(state, own), discard_entry);
  if (!scan) return err(scan.error());
  return wire::reply::Planned{build_plan(*scan)};
}

}  // namespace orvo::upload
