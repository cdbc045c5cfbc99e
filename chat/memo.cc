/*
 * Loads and saves the chat's remembered choices so that several chats can share one file. Loading
 * keeps a second copy of the record as the base. Saving rereads the file under a lock and applies
 * only the differences between that base and the present record, then makes the result the new
 * base. A file that cannot be read or names another server counts as no memo.
 */
#include "chat/memo.h"

#include <utility>

#include "chat/account.h"
#include "chat/memo_wire.h"
#include "os/file_lock.h"
#include "os/folders.h"
#include "os/private_file.h"
#include "os/small_file.h"
#include "remote/texts/text.h"

namespace orvo::chat {
namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string conv_memo_key(int64_t namespace_id, const std::optional<std::string>& folder) {
  std::string key = std::to_string(namespace_id);
  // Namespace 7 with folder /home/kim/app gives "7@/home/kim/app".
  if (folder) key += "@" + *folder;
  return key;
}

std::string memo_file_name(std::string_view account) {
  if (account.empty()) return "chat.json";
  std::string name = "chat-";
  text::push_name_safe(name, account);
  return name + ".json";
}

std::string memo_path() {
  return os::join_path(os::config_dir(), memo_file_name(init_account_name()));
}

std::optional<Memo> read_stored_memo(const std::string& path, std::string_view server) {
  // Far past what the remembered choices of any number of folders take.
  constexpr size_t kMemoLimit = 16 << 20;
  const std::optional<std::string> text = os::read_small_file(path, kMemoLimit);
  if (!text) return std::nullopt;
  Result<MemoRecord> record = wire::memo_from_text(*text);
  if (!record || record->server != server) return std::nullopt;
  Memo memo;
  // Fills only the record part; the base stays unset until load_memo_from sets it.
  static_cast<MemoRecord&>(memo) = std::move(*record);
  return memo;
}

std::optional<Memo> read_stored_memo(std::string_view server) {
  return read_stored_memo(memo_path(), server);
}

Memo load_memo_from(const std::string& path, std::string_view server) {
  Memo memo = read_stored_memo(path, server).value_or(Memo{});
  memo.server = std::string(server);
  // Set after the server name, so the base equals the memo at this moment. For a fresh memo the
  // base is empty, and choices made later count as changes.
  memo.loaded = static_cast<const MemoRecord&>(memo);
  return memo;
}

Memo load_memo(std::string_view server) {
  return load_memo_from(memo_path(), server);
}

void merge_number_map(const std::map<std::string, uint64_t>& loaded,
                      const std::map<std::string, uint64_t>& current,
                      std::map<std::string, uint64_t>& stored) {
  merge_map(loaded, current, stored);
}

MemoRecord merge_memo(const MemoRecord& loaded, const MemoRecord& current, MemoRecord stored) {
  const auto take = [](const std::optional<std::string>& was, const std::optional<std::string>& now,
                       std::optional<std::string>& kept) {
    // Loaded "12", now "15", stored "13" gives "15"; if now is still "12", the stored "13" stays.
    // A choice cleared since the load is cleared in the file too.
    if (now != was) kept = now;
  };
  take(loaded.project, current.project, stored.project);
  take(loaded.namespace_name, current.namespace_name, stored.namespace_name);
  take(loaded.model, current.model, stored.model);
  merge_map(loaded.conv, current.conv, stored.conv);
  merge_map(loaded.folders, current.folders, stored.folders);
  merge_number_map(loaded.folders_at, current.folders_at, stored.folders_at);
  merge_number_map(loaded.external, current.external, stored.external);
  return stored;
}

void save_memo_to(const std::string& path, Memo& memo) {
  const std::string folder = folder_of(path);
  // Declared outside the block so that the lock lasts until the function returns, after the write.
  os::FileLock lock;
  if (os::make_folders(folder)) {
    if (auto taken = os::lock_file_exclusive(os::join_path(folder, "chat.lock"))) {
      lock = std::move(*taken);
    }
  }
  const MemoRecord current = memo;
  // Read only after the lock is taken; an earlier read could miss what another chat writes in
  // between, and the save would undo it.
  const std::optional<Memo> stored = read_stored_memo(path, memo.server);
  // Without a base or a stored memo there is nothing to merge, and the present record is written
  // whole.
  MemoRecord result = memo.loaded && stored ? merge_memo(*memo.loaded, current, *stored) : current;
  (void)os::write_private_file(path, wire::memo_to_text(result));
  // Copied here before the move below empties it. With memo and base equal again, the next save
  // carries only later changes.
  static_cast<MemoRecord&>(memo) = result;
  memo.loaded = std::move(result);
}

void save_memo(Memo& memo) {
  save_memo_to(memo_path(), memo);
}

}  // namespace orvo::chat
