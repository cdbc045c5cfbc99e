// A read-only reader of the database file a Subversion working copy keeps as
// ".svn/wc.db", just large enough to list the rows of a table:
//
//   auto db = SqliteReader::open(path);           // none: not such a file
//   bool whole = walk_table(*db, root_page, [](int64_t rowid, std::span<const SqlValue> row) {});
//
// It reads the header's page size and reserved bytes, table B-tree pages
// (interior type 5, leaf type 13), overflow chains and records of every
// serial type. Index pages, free lists, the journal and the write-ahead log
// are never read, and text is always taken as UTF-8. A walk hands over each
// row's first 8 values; floating-point numbers and blobs come as Other.
//
// Work on a damaged or hostile file is bounded: 1,000,000 page reads and a
// byte budget per reader (by default four times the file's size when opened,
// plus 1 MiB: a sound walk reads each page once), one visit per tree page in
// a walk (a page met again fails the walk), 65,536 bytes per assembled
// payload and 8 values per row. Nothing here reports why it failed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvo::svn {

struct SqlNull {
  bool operator==(const SqlNull&) const = default;
};
// A value read past but not decoded: a floating-point number or a blob.
struct SqlOther {
  bool operator==(const SqlOther&) const = default;
};
using SqlValue = std::variant<SqlNull, int64_t, std::string, SqlOther>;

class SqliteReader {
 public:
  static constexpr uint64_t kMaxPageReads = 1'000'000;

  // None when the file cannot be opened for reading or is not a regular
  // file, holds fewer than 100 bytes, lacks the magic, or has pages below
  // 512 bytes or a usable size below 480. `byte_budget` replaces the
  // default budget.
  static std::optional<SqliteReader> open(const std::string& path,
                                          std::optional<uint64_t> byte_budget = std::nullopt);

  SqliteReader(SqliteReader&& other) noexcept;
  SqliteReader& operator=(SqliteReader&& other) noexcept;
  SqliteReader(const SqliteReader&) = delete;
  SqliteReader& operator=(const SqliteReader&) = delete;
  ~SqliteReader();

  uint32_t page_size() const { return page_size_; }
  uint32_t usable_size() const { return usable_size_; }
  uint64_t pages_read() const { return pages_read_; }
  uint64_t bytes_read() const { return bytes_read_; }

 private:
  SqliteReader() = default;
  friend std::optional<std::string> read_page(SqliteReader& reader, uint32_t page);

  int fd_ = -1;
  uint32_t page_size_ = 0;
  uint32_t usable_size_ = 0;
  uint64_t pages_read_ = 0;
  uint64_t bytes_read_ = 0;
  uint64_t byte_budget_ = 0;
};

// The whole page (numbered from 1), or none: page 0, a read past the limits
// (each call counts, also one that fails), a failed or short read.
std::optional<std::string> read_page(SqliteReader& reader, uint32_t page);

// A varint of 1 to 9 bytes at `pos`, moving `pos` past it; none (and `pos`
// unchanged) when the bytes end first.
std::optional<uint64_t> read_varint(std::string_view bytes, size_t& pos);

// The first values (at most 8) of one record payload. A header that cannot
// be read gives no values; a value that would pass the payload's end ends
// the row.
std::vector<SqlValue> decode_record(std::string_view payload);

using RowVisitor = std::function<void(int64_t rowid, std::span<const SqlValue> values)>;

// Calls `visit` for every row of the table B-tree at `root`; true when the
// whole tree was read. At the first problem it returns false; rows already
// handed over stay handed over. Children of an interior page are visited
// from its last cell back to its first, then its right-most child.
bool walk_table(SqliteReader& reader, uint32_t root, const RowVisitor& visit);

}  // namespace orvo::svn
