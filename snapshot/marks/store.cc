/*
 * Keeps each snapshot as a tree of small files named by content: a flat map of paths is split into
 * one node per folder, and a parent names its children by the hashes of their text. Writing runs
 * from the deepest folder up and ends with the root marker, so the marker appears after the nodes
 * it leads to. Reading starts at the top node, follows child ids down and joins the names back
 * into full paths. File contents are streamed through a temporary file, because their final name
 * is known only after the last byte is hashed.
 */
#include "snapshot/marks/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <memory>
#include <vector>

#include "base/fd.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "os/folders.h"
#include "snapshot/disk.h"

namespace snapshot::marks {
namespace {

// Read size of store_blob, which keeps its memory use fixed however long the source is.
constexpr size_t kChunk = 65536;
// Deeper than any real folder tree: a record that claims more is broken
// (a node naming itself below itself), not a folder.
constexpr size_t kMaxDepth = 4096;

// Shared by all threads, and fetch_add gives each caller a different number. It restarts at 0 in
// every process, so names can meet leftovers of an earlier one.
std::atomic<uint64_t> temp_counter{0};

// A plain pair without a destructor: whoever receives it must close the descriptor and rename or
// unlink the path.
struct TempFile {
  int fd = -1;
  std::string path;
};

// Creates '<store>/tmp-<pid>-<n>' exclusively, private from its first byte.
// A name left behind by an earlier process of the same id is passed over
// for the next counter value.
Result<TempFile> create_temp(const std::string& store) {
  for (int attempt = 0;; ++attempt) {
    TempFile t;
    t.path = store + "/tmp-" + std::to_string(getpid()) + "-" +
             std::to_string(temp_counter.fetch_add(1));
    t.fd = open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (t.fd >= 0) {
      fchmod(t.fd, 0600);
      return t;
    }
    // Attempts 0 to 7 move on when the name is taken, and the ninth gives up. Any other error ends
    // the loop at once.
    if (errno != EEXIST || attempt == 8) return fail(disk::os_error(t.path, errno));
  }
}

// Writes the bytes to a temporary file and renames it to the target; the
// temporary file is gone afterwards whatever happened.
Result<void> write_through_temp(const std::string& store, const std::string& target,
                                std::string_view bytes) {
  const TempFile t = ORVO_TRY(create_temp(store));
  int err = fdio::write_all(t.fd, bytes);
  // Some file systems report a failed write only on close, so its result counts too. An earlier
  // write error is kept, being the first cause.
  if (close(t.fd) != 0 && !err) err = errno;
  if (err) {
    unlink(t.path.c_str());
    return fail(disk::os_error(t.path, err));
  }
  // Rename swaps the whole file in at once, so readers see the old content or the new, never a
  // part. It cannot cross file systems, and the temporary file lies in the store itself.
  if (rename(t.path.c_str(), target.c_str()) != 0) {
    err = errno;
    unlink(t.path.c_str());
    return fail(disk::os_error(target, err));
  }
  return {};
}

std::string path_in(const std::string& store, std::string_view folder, std::string_view id) {
  std::string out = store;
  out += '/';
  out += folder;
  out += '/';
  out += id;
  return out;
}

// The folder part of a relative path and the name after its last '/'.
std::pair<std::string, std::string> split_last(const std::string& path) {
  // "src/main.c" gives {"src", "main.c"} and "a.txt" gives {"", "a.txt"}. The empty path gives two
  // empty strings, which puts an entry for the top folder into the top node under an empty name.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

Result<void> ensure_folders(const std::string& store) {
  for (const std::string& folder : {store, store + "/trees", store + "/blobs", store + "/roots"}) {
    auto made = orvo::os::make_folders(folder);
    if (!made) return fail(std::move(made.error()).context("보관 폴더를 만들지 못했다"));
  }
  return {};
}

void touch(const std::string& path) {
  // The first slot is the access time, left as it is; the second is the modification time, from
  // which ages are measured.
  const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

Result<void> write_if_absent(const std::string& store, const std::string& target,
                             std::string_view bytes) {
  if (disk::is_regular(target)) {
    touch(target);
    return {};
  }
  auto written = write_through_temp(store, target, bytes);
  // Another writer may have put the same bytes there first.
  if (disk::is_regular(target)) return {};
  // A write that succeeded but left no regular file behind has no error of its own, so ENOENT is
  // reported for it.
  Error cause = written ? disk::os_error(target, ENOENT) : std::move(written.error());
  return fail(std::move(cause).context("보관 목록을 쓰지 못했다"));
}

std::string blob_path(const std::string& store, std::string_view h) {
  // The text must have at least two characters, since substr(2) throws on less. "2cf2..." becomes
  // "blobs/2c/f2...".
  return path_in(store, "blobs", std::string(h.substr(0, 2)) + "/" + std::string(h.substr(2)));
}

bool has_blob(const std::string& store, std::string_view h) {
  return orvo::util::is_hex_id(h) && disk::is_regular(blob_path(store, h));
}

bool has_root(const std::string& store, std::string_view id) {
  return orvo::util::is_hex_id(id) && disk::is_regular(path_in(store, "roots", id));
}

bool keep_blob(const std::string& store, std::string_view h) {
  if (!orvo::util::is_hex_id(h)) return false;
  const std::string path = blob_path(store, h);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto age =
      std::chrono::system_clock::now().time_since_epoch() -
      (std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  // A blob 299 s old is left alone and has 301 s to go under a 600 s grace; at 300 s it is
  // touched. A time in the future gives a negative age and counts as fresh.
  if (age >= kFreshBlob) touch(path);
  return true;
}

Result<StoredBlob> store_blob(const std::string& store, const std::string& source, uint64_t limit) {
  ORVO_TRY(ensure_folders(store));
  const int in = ORVO_TRY(disk::open_source(source));
  // Not wrapped in ORVO_TRY: its early return would leave `in` open.
  auto temp = create_temp(store);
  if (!temp) {
    close(in);
    return fail(std::move(temp.error()));
  }
  const std::string temp_path = temp->path;
  int out = temp->fd;
  // Every return inside the lambda, including those hidden in ORVO_TRY, leads to the one cleanup
  // after the call.
  const auto copy = [&]() -> Result<StoredBlob> {
    orvo::util::Sha256 hash;
    const auto buf = std::make_unique<char[]>(kChunk);
    uint64_t total = 0;
    while (true) {
      const ssize_t n = read(in, buf.get(), kChunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(disk::os_error(source, errno));
      }
      if (n == 0) break;
      total += static_cast<uint64_t>(n);
      // Tested before the chunk is written. Exactly `limit` bytes pass: five bytes fit a limit of
      // 5 and fail a limit of 4.
      if (total > limit) return fail("크기 상한 초과");
      const std::string_view chunk(buf.get(), static_cast<size_t>(n));
      hash.update(chunk);
      if (const int err = fdio::write_all(out, chunk)) return fail(disk::os_error(temp_path, err));
    }
    const int closed = close(out);
    // Cleared before the result is looked at, so the cleanup does not close the number again; by
    // then it could belong to a file opened by another thread.
    out = -1;
    if (closed != 0) return fail(disk::os_error(temp_path, errno));
    StoredBlob blob{hash.hex_digest(), false};
    const std::string target = blob_path(store, blob.hash);
    if (disk::is_regular(target)) {
      touch(target);
      return blob;
    }
    // ensure_folders makes "blobs" but not the two-digit folder inside it.
    ORVO_TRY(orvo::os::make_folders(split_last(target).first));
    if (rename(temp_path.c_str(), target.c_str()) != 0) {
      return fail(disk::os_error(target, errno));
    }
    blob.is_new = true;
    return blob;
  };
  auto result = copy();
  close(in);
  if (out >= 0) close(out);
  unlink(temp_path.c_str());  // still there unless renamed
  return result;
}

Result<Node> read_tree(const std::string& store, std::string_view id) {
  if (!orvo::util::is_hex_id(id)) return fail("보관 목록 값이 이상하다");
  auto bytes = disk::read_whole(path_in(store, "trees", id));
  if (!bytes) {
    return fail(std::move(bytes.error()).context("보관 기간이 지났거나 삭제된 기록입니다"));
  }
  return parse_node(*bytes);
}

Result<std::string> put_node(const std::string& store, const Node& node) {
  Encoded enc = encode_node(node);
  // The same node gives the same id, so storing it again only refreshes the file's time.
  ORVO_TRY(write_if_absent(store, path_in(store, "trees", enc.id), enc.text));
  return std::move(enc.id);
}

Result<std::string> write_root(const std::string& store, const FlatSnapshot& snapshot) {
  ORVO_TRY(ensure_folders(store));
  std::map<std::string, Node> folders;
  // The top node exists even for a snapshot without entries. Map references stay valid while other
  // folders are added.
  Node& top = folders[""];
  top.worktree = snapshot.worktree;
  top.git = snapshot.git;
  for (const auto& [path, entry] : snapshot.entries) {
    auto [folder, name] = split_last(path);
    // Adds the folders above this one. For "src/deep/x/y.txt" it adds "src" and "src/deep";
    // without it "src/deep", holding no entry itself, would be absent from `order` and never be
    // written.
    for (size_t slash = folder.find('/'); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
      folders.try_emplace(folder.substr(0, slash));
    }
    folders[folder].entries.insert_or_assign(std::move(name), entry);
  }

  // Children before parents, so that each parent can name its children's ids.
  std::vector<std::string> order;
  for (const auto& [folder, node] : folders) {
    if (!folder.empty()) order.push_back(folder);
  }
  // Sorts by number of slashes, most first: "src/deep/x" (2), "src/deep" (1), then "src" (0).
  std::ranges::stable_sort(order, std::greater<>(),
                           [](const std::string& f) { return std::ranges::count(f, '/'); });
  for (const std::string& folder : order) {
    // The node is complete here, because its subfolders came earlier and have left their ids in
    // `dirs`.
    auto taken = folders.extract(folder);
    const std::string id = ORVO_TRY(put_node(store, taken.mapped()));
    auto [parent, name] = split_last(folder);
    folders[parent].dirs.insert_or_assign(std::move(name), id);
  }

  std::string id = ORVO_TRY(put_node(store, folders[""]));
  // Last on purpose: a failure before this point leaves nodes without a marker, not a marker
  // without its nodes.
  ORVO_TRY(write_if_absent(store, path_in(store, "roots", id), ""));
  return id;
}

Result<FlatSnapshot> read_root(const std::string& store, std::string_view id) {
  Node top = ORVO_TRY(read_tree(store, id));
  FlatSnapshot out{std::move(top.worktree), std::move(top.git), {}};
  struct Pending {
    std::string folder;
    Node node;
    size_t depth;
  };
  // An explicit stack instead of recursion, so deep trees do not use up the call stack.
  std::vector<Pending> stack;
  stack.push_back(Pending{"", std::move(top), 0});
  while (!stack.empty()) {
    Pending at = std::move(stack.back());
    stack.pop_back();
    for (const auto& [name, child] : at.node.dirs) {
      // The top has depth 0, so a node at depth 4096 may hold entries but no subfolders. This also
      // ends a chain of nodes that leads back to itself.
      if (at.depth >= kMaxDepth) return fail("보관 목록 값이 이상하다");
      stack.push_back(
          Pending{join_rel(at.folder, name), ORVO_TRY(read_tree(store, child)), at.depth + 1});
    }
    for (auto& [name, entry] : at.node.entries) {
      // An empty name stands for the folder itself.
      out.entries.insert_or_assign(name.empty() ? at.folder : join_rel(at.folder, name),
                                   std::move(entry));
    }
  }
  return out;
}

void remove_root(const std::string& store, std::string_view id) {
  if (orvo::util::is_hex_id(id)) unlink(path_in(store, "roots", id).c_str());
}

std::optional<Latest> read_latest(const std::string& store) {
  auto bytes = disk::read_whole(store + "/latest", 4096);
  if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
  const std::string_view text = utf8::trim(*bytes);
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view number = text.substr(space + 1);
  // from_chars does not accept a leading '+', so it is removed first.
  if (number.starts_with('+')) number.remove_prefix(1);
  // With digits only, from_chars reads to the end and can fail only by overflow, as for
  // 18446744073709551616. In "abc  123" the second space lands in the number and is refused here.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  Latest latest{std::string(text.substr(0, space)), 0};
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), latest.time);
  if (ec != std::errc()) return std::nullopt;
  return latest;
}

void write_latest(const std::string& store, std::string_view id, uint64_t time) {
  (void)write_through_temp(store, store + "/latest", std::string(id) + " " + std::to_string(time));
  // Runs even if the pointer could not be written. A marker that does not exist is not created by
  // this.
  if (orvo::util::is_hex_id(id)) touch(path_in(store, "roots", id));
}

std::optional<Why> opaque_reason_above(const FlatSnapshot& snapshot, std::string_view path) {
  const auto opaque_at = [&](std::string_view p) -> std::optional<Why> {
    const auto it = snapshot.entries.find(std::string(p));
    if (it == snapshot.entries.end() || it->second.kind != EntryKind::Opaque) return std::nullopt;
    return it->second.why;
  };
  if (auto why = opaque_at("")) return why;
  // For "a/b/c" this tries "a" and then "a/b", but not the whole path.
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    if (auto why = opaque_at(path.substr(0, slash))) return why;
  }
  return std::nullopt;
}

bool has_path_under(const FlatSnapshot& snapshot, std::string_view folder) {
  const std::string prefix = std::string(folder) + "/";
  // Keys sharing a prefix lie together in the sorted map, so the first key not below it decides.
  // The slash in the prefix keeps "srcx/y" from counting as below "src".
  const auto it = snapshot.entries.lower_bound(prefix);
  return it != snapshot.entries.end() && it->first.starts_with(prefix);
}

std::string join_rel(std::string_view folder, std::string_view name) {
  // Undoes split_last, so read_root rebuilds the keys that write_root took apart: {"", "a.txt"}
  // gives "a.txt" without a leading slash.
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  out += '/';
  out += name;
  return out;
}

}  // namespace snapshot::marks
