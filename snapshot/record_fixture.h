// Test helpers: a work folder and snapshot records of it written straight
// into the archive store, without the folder scanner.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "snapshot/local/context.h"
#include "snapshot/marks/records.h"
#include "snapshot/marks/store.h"
#include "testing/process.h"

namespace snapshot::test {

namespace fs = std::filesystem;

inline uint64_t mtime_of(const struct stat& st) {
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000ULL +
         static_cast<uint64_t>(st.st_mtim.tv_nsec);
}

// The entries a snapshot of `root` would hold: files (contents stored in
// `store`) and links by path, and empty folders as "dir".
inline std::map<std::string, marks::Entry> entries_of(const std::string& root,
                                                      const std::string& store) {
  std::map<std::string, marks::Entry> out;
  EXPECT_TRUE(marks::ensure_folders(store).has_value());
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string full = it->path().string();
    const std::string rel = full.substr(root.size() + 1);
    if (rel == ".git" || rel.starts_with(".git/")) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    EXPECT_EQ(lstat(full.c_str(), &st), 0) << full;
    if (S_ISLNK(st.st_mode)) {
      out[rel] = marks::Entry::link(fs::read_symlink(full).string());
    } else if (S_ISREG(st.st_mode)) {
      auto blob = marks::store_blob(store, full, UINT64_MAX);
      EXPECT_TRUE(blob.has_value()) << full;
      const uint32_t mode = st.st_mode & 0777;  // as a snapshot records it
      out[rel] = marks::Entry::file(blob ? blob->hash : "", static_cast<uint64_t>(st.st_size),
                                    mtime_of(st), mode);
    } else if (S_ISDIR(st.st_mode) && fs::is_empty(full)) {
      out[rel] = marks::Entry::dir();
    }
  }
  return out;
}

// A work folder outside any git work tree, with its snapshot context.
struct Work {
  testing_support::TempDir tmp;
  std::string root = fs::canonical(tmp.path()).string() + "/work";
  std::string base = fs::canonical(tmp.path()).string() + "/base";

  Work() { fs::create_directories(root); }

  local::SnapshotContext ctx() const { return local::open_folder(base, root, {}); }
  std::string path(const std::string& rel) const { return root + "/" + rel; }
  void write(const std::string& rel, const std::string& content) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    std::FILE* f = std::fopen(path(rel).c_str(), "wb");
    ASSERT_NE(f, nullptr) << rel;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  void link(const std::string& rel, const std::string& target) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    fs::create_symlink(target, path(rel));
  }

  // Records the folder as it is now; `changes` replace or add entries, and an
  // entry of kind Dir whose hash is "-" removes the path from the record.
  std::string record(const std::map<std::string, marks::Entry>& changes = {}) const {
    const local::SnapshotContext c = ctx();
    const std::string store = local::store_dir(c);
    marks::FlatSnapshot flat;
    flat.worktree = c.folder;
    flat.entries = entries_of(root, store);
    for (const auto& [rel, e] : changes) {
      if (e.kind == marks::EntryKind::Dir && e.hash == "-") {
        flat.entries.erase(rel);
      } else {
        flat.entries[rel] = e;
      }
    }
    auto id = marks::write_root(store, flat);
    EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().render());
    return id.value_or("");
  }
};

// Leaves a path out of a record (see Work::record).
inline marks::Entry dropped() {
  marks::Entry e = marks::Entry::dir();
  e.hash = "-";
  return e;
}

// Every file and link below a folder: its bytes, or "-> target" for a link,
// with empty folders as "<dir>".
inline std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().string().substr(root.size() + 1);
    if (e.is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      out[rel] = testing_support::read_file(e.path().string());
    } else if (e.is_directory() && fs::is_empty(e.path())) {
      out[rel] = "<dir>";
    }
  }
  return out;
}

}  // namespace snapshot::test
