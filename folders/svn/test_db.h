// For tests: database files made by the sqlite3 program, and hand-made
// files with the pages a test needs (what sqlite3 would never write).
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "testing/process.h"

namespace orvo::svn::test_db {

// Runs sqlite3 on the file with the statements on its standard input; its
// trimmed output. Throws when sqlite3 fails.
inline std::string sqlite(const std::string& path, const std::string& sql) {
  testing_support::ProcessOptions options;
  options.input = sql;
  const testing_support::ProcessResult r =
      testing_support::run_process("/usr/bin/env", {"sqlite3", "-batch", path}, options);
  if (r.code != 0) throw std::runtime_error("sqlite3: " + r.err);
  return std::string(utf8::trim(r.out));
}

inline std::string varint(uint64_t v) {
  if (v >> 56) {
    std::string out(9, '\0');
    out[8] = static_cast<char>(v & 0xff);
    v >>= 8;
    for (int i = 7; i >= 0; --i, v >>= 7) out[i] = static_cast<char>((v & 0x7f) | 0x80);
    return out;
  }
  std::string out(1, static_cast<char>(v & 0x7f));
  for (v >>= 7; v != 0; v >>= 7) out.insert(out.begin(), static_cast<char>((v & 0x7f) | 0x80));
  return out;
}

inline std::string be(uint64_t v, int bytes) {
  std::string out(static_cast<size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v);
  return out;
}

// A record of (serial type, value bytes) pairs.
inline std::string record(const std::vector<std::pair<uint64_t, std::string>>& values) {
  std::string types, body;
  for (const auto& [type, bytes] : values) {
    types += varint(type);
    body += bytes;
  }
  size_t header = types.size() + 1;
  while (varint(header).size() + types.size() != header) ++header;
  return varint(header) + types + body;
}

inline std::string leaf_cell(int64_t rowid, const std::string& payload) {
  return varint(payload.size()) + varint(static_cast<uint64_t>(rowid)) + payload;
}

// A cell claiming `size` payload bytes, `local` of them here, the rest from
// overflow page `first` on.
inline std::string overflow_cell(int64_t rowid, uint64_t size, const std::string& local,
                                 uint32_t first) {
  return varint(size) + varint(static_cast<uint64_t>(rowid)) + local + be(first, 4);
}

inline std::string header(uint32_t size_field, uint32_t reserved) {
  std::string h("SQLite format 3\0", 16);
  h += be(size_field, 2);
  h.resize(100, '\0');
  h[20] = static_cast<char>(reserved);
  return h;
}

// A file of 512-byte pages; page 1 starts with the header.
class Crafted {
 public:
  std::string& page(uint32_t n) {
    if (pages_.size() < n) pages_.resize(n, std::string(kPage, '\0'));
    return pages_[n - 1];
  }
  // A leaf table page; cells are laid from the end of the page down, or
  // the first one at `first_at`.
  void leaf(uint32_t n, const std::vector<std::string>& cells,
            std::optional<size_t> first_at = std::nullopt) {
    std::string& p = page(n);
    const size_t h = n == 1 ? 100 : 0;
    p[h] = 13;
    put(p, h + 3, be(cells.size(), 2));
    size_t end = kPage;
    for (size_t i = 0; i < cells.size(); ++i) {
      size_t at = end - cells[i].size();
      if (i == 0 && first_at) at = *first_at;
      put(p, at, cells[i]);
      put(p, h + 8 + 2 * i, be(at, 2));
      end = std::min(end, at);
    }
  }
  // Makes the leaf's first cell pointer appear `count` times.
  void repeat_first_cell(uint32_t n, size_t count) {
    std::string& p = page(n);
    const std::string pointer = p.substr(8, 2);
    put(p, 3, be(count, 2));
    for (size_t i = 0; i < count; ++i) put(p, 8 + 2 * i, pointer);
  }
  void interior(uint32_t n, const std::vector<uint32_t>& children, uint32_t right) {
    std::string& p = page(n);
    p[0] = 5;
    put(p, 3, be(children.size(), 2));
    put(p, 8, be(right, 4));
    for (size_t i = 0; i < children.size(); ++i) {
      const size_t at = kPage - 8 * (i + 1);
      put(p, at, be(children[i], 4) + varint(i));
      put(p, 12 + 2 * i, be(at, 2));
    }
  }
  void overflow(uint32_t n, uint32_t next, const std::string& bytes) {
    put(page(n), 0, be(next, 4) + bytes);
  }
  std::string write(const std::string& path) {
    put(page(1), 0, header(kPage, 0));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& p : pages_) out << p;
    return path;
  }

 private:
  static constexpr size_t kPage = 512;
  static void put(std::string& page, size_t at, const std::string& bytes) {
    if (at >= page.size()) return;
    page.replace(at, std::min(bytes.size(), page.size() - at), bytes, 0,
                 std::min(bytes.size(), page.size() - at));
  }
  std::vector<std::string> pages_;
};

}  // namespace orvo::svn::test_db
