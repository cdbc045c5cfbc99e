// The chat's remembered choices for one server and account: the last
// project, namespace and model, the last conversation per namespace and
// folder, the project of each folder and when it was chosen, and the
// consents to send work to an external model.
//
//   Memo memo = chat::load_memo(client.server);
//   memo.folders["/home/kim/app"] = "12";
//   chat::save_memo(memo);   // merged with what other chats saved meanwhile
//
// The file is "chat-{account}.json" ("chat.json" without an account) in the
// configuration folder, written privately. A save holds the exclusive lock of
// "chat.lock" in that folder while it reads the stored memo, merges and
// writes: what this process changed since its load (or last save) goes over
// the stored content, everything else of the file stays. A save never fails
// its caller; the memo in memory always becomes the merged result.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::chat {

// The eight members of the file, in the order they are written.
struct MemoRecord {
  std::string server;
  std::optional<std::string> project;
  std::optional<std::string> namespace_name;  // "namespace" in the file
  std::optional<std::string> model;
  std::map<std::string, int64_t> conv;         // conversation key -> conversation id
  std::map<std::string, std::string> folders;  // folder key -> project text
  std::map<std::string, uint64_t> folders_at;  // folder key -> ms since 1970
  std::map<std::string, uint64_t> external;    // consent key -> seconds since 1970
  friend bool operator==(const MemoRecord&, const MemoRecord&) = default;
};

struct Memo : MemoRecord {
  // The memo as loaded or last saved: the base of the next merge. Never
  // written to the file.
  std::optional<MemoRecord> loaded;
};

// "{namespace id}@{folder}" with a folder, else the namespace id alone.
std::string conv_memo_key(int64_t namespace_id, const std::optional<std::string>& folder);

// The memo file's name part for an account: "chat-{account}.json" with every
// character other than ASCII letters, digits, '-', '.', '@' and '_' made one
// '_'; "chat.json" for an empty account.
std::string memo_file_name(std::string_view account);
// The memo file of this process's account in the configuration folder.
std::string memo_path();

// The memo stored at the path when it reads whole and belongs to the server.
std::optional<Memo> read_stored_memo(const std::string& path, std::string_view server);
std::optional<Memo> read_stored_memo(std::string_view server);

// The stored memo of the server, or a fresh one; its loaded copy set.
Memo load_memo_from(const std::string& path, std::string_view server);
Memo load_memo(std::string_view server);

// Merges and writes under the lock of "chat.lock" beside the path.
void save_memo_to(const std::string& path, Memo& memo);
void save_memo(Memo& memo);

// The merged map: the stored map with this process's changes since `loaded`
// applied (new or changed entries set, entries it removed removed).
template <class V>
void merge_map(const std::map<std::string, V>& loaded, const std::map<std::string, V>& current,
               std::map<std::string, V>& stored) {
  for (const auto& [key, value] : current) {
    const auto was = loaded.find(key);
    if (was == loaded.end() || was->second != value) stored[key] = value;
  }
  for (const auto& [key, value] : loaded) {
    if (!current.contains(key)) stored.erase(key);
  }
}
void merge_number_map(const std::map<std::string, uint64_t>& loaded,
                      const std::map<std::string, uint64_t>& current,
                      std::map<std::string, uint64_t>& stored);

// The merge of a save: `stored` with the changes from `loaded` to `current`.
MemoRecord merge_memo(const MemoRecord& loaded, const MemoRecord& current, MemoRecord stored);

}  // namespace orvo::chat
