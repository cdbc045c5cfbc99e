// One run of the two-way knowledge sync between a work folder and the
// knowledge items of a namespace: the state of the last sync is loaded, the
// server's items listed (items whose rev is the recorded one are not
// fetched), the local knowledge files scanned, the planner decides, each
// action is carried out in turn, and the state is saved once at the end.
//
//   Result<SyncReport> r = sync_folder(transport, "/work/p", 12, false);
//
// A failing action does not end the run: its error goes to `problems`. The
// run fails when the folder was synced with another server or namespace,
// when the listing or an item fetch fails, and when the state cannot be saved.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "folders/knowledge/plan.h"
#include "folders/knowledge/requests.h"
#include "folders/knowledge/state.h"

namespace orvo::filesync {

using remote::filesync::PathMap;
using remote::filesync::RemoteFile;
using remote::filesync::SyncAction;

struct SyncReport {
  std::vector<std::string> downloaded;
  std::vector<std::string> updated;
  std::vector<std::string> created;
  std::vector<std::string> moved;  // "{from} → {to}"
  std::vector<std::string> removed_locally;
  std::vector<std::string> deleted_on_server;
  std::vector<remote::json::Value> conflicts;  // {"copy", "path", "rev", "why"}
  std::vector<std::string> awaiting_delete;
  std::vector<remote::json::Value> not_uploaded;  // {"path", "why"}
  std::vector<std::string> problems;
};

// What every action of a run shares and changes.
struct SyncContext {
  KnowledgeTransport& server;
  int64_t ns = 0;
  std::vector<RemoteFile> remote;
  TextCache texts;
  std::string folder;
  std::map<int64_t, int32_t> revs;  // the newest rev of each item in this run
  State& state;
  SyncReport& report;
  std::set<std::string, std::less<>> skill_folders;
};

// The local knowledge files under "개발 지침" and "프로젝트 지식": at most
// 2,000 files of at most 256 KiB of UTF-8 without NUL, met by a walk that
// follows no link and passes over dot-led names, conflict copies and paths
// the sync may not touch. A file that could not be taken is in `skipped`
// with the reason shown for it.
struct LocalScan {
  std::map<std::string, std::string, std::less<>> texts;
  PathMap skipped;
};
inline constexpr size_t kMostLocalFiles = 2000;
LocalScan scan_local_files(const std::string& folder);

Result<SyncReport> sync_folder(KnowledgeTransport& server, const std::string& folder, int64_t ns,
                               bool read_only);

}  // namespace orvo::filesync
