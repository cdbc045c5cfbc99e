/*
 * Reads rows out of an SQLite file with plain positioned reads. SqliteReader::open checks the
 * header and fixes the page geometry and the byte budget, and walk_table then follows page numbers
 * from a root down to the leaves. For each leaf cell it joins the payload, decodes the record and
 * hands the values to the visitor. Tree pages and overflow pages both come through read_page, so
 * they draw on the same two counters in the reader. Those counters last as long as the reader and
 * are not reset between walks.
 */
#include "folders/svn/sqlite_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "base/utf8.h"

namespace orvo::svn {

namespace {

constexpr size_t kHeaderSize = 100;
// The explicit length keeps the closing NUL, which is part of the 16 bytes compared.
constexpr std::string_view kMagic{"SQLite format 3\0", 16};
constexpr uint32_t kMinPageSize = 512;
// Keeps the subtractions in local_size from wrapping: at 480 the smallest local part is still 468
// * 32 / 255 - 23 = 35.
constexpr uint32_t kMinUsableSize = 480;
constexpr uint64_t kBudgetFloor = 1 << 20;
constexpr uint64_t kBudgetPerFileByte = 4;
constexpr size_t kMaxPayload = 65536;
constexpr size_t kMaxValues = 8;
constexpr uint8_t kInteriorTable = 5;
constexpr uint8_t kLeafTable = 13;

uint32_t byte_at(std::string_view b, size_t at) {
  // Without the cast a signed char of 0xff would widen to 0xffffffff.
  return static_cast<uint8_t>(b[at]);
}
uint32_t be16(std::string_view b, size_t at) {
  return byte_at(b, at) << 8 | byte_at(b, at + 1);
}
uint32_t be32(std::string_view b, size_t at) {
  return be16(b, at) << 16 | be16(b, at + 2);
}

// Whether [at, at + len) lies within a buffer of `size` bytes.
bool fits(size_t size, uint64_t at, uint64_t len) {
  // Subtracts instead of adding because `len` can come from a 64-bit varint, and at + len could
  // wrap round to a small number.
  return at <= size && len <= size - at;
}

// Fills `out` from `offset`; false on an error or at the end of the file.
bool read_exact(int fd, char* out, size_t len, uint64_t offset) {
  while (len > 0) {
    const ssize_t got = pread(fd, out, len, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    len -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Types 0 and 8 to 12 take no bytes in the record body. From 12 on, even types are blobs and odd
// ones text: 16 gives 2 bytes, 19 gives 3.
uint64_t serial_size(uint64_t type) {
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
      return type;
    case 5:
      return 6;
    case 6:
    case 7:
      return 8;
    default:
      if (type < 12) return 0;
      return type % 2 == 0 ? (type - 12) / 2 : (type - 13) / 2;
  }
}

SqlValue decode_value(uint64_t type, std::string_view bytes) {
  switch (type) {
    case 0:
      return SqlNull{};
    case 8:
      return int64_t{0};
    case 9:
      return int64_t{1};
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: {
      // Big-endian two's complement, sign-extended from its first byte.
      uint64_t v = (byte_at(bytes, 0) & 0x80) ? ~uint64_t{0} : 0;
      // The bytes ff ff fe push in behind a fill of ones and give -2. With eight bytes the fill is
      // shifted out entirely.
      for (char c : bytes) v = v << 8 | static_cast<uint8_t>(c);
      return static_cast<int64_t>(v);
    }
    default:
      // The lower bound matters because 7 and 11 are odd too, yet are not text.
      if (type >= 13 && type % 2 == 1) return utf8::make_valid(bytes);
      return SqlOther{};
  }
}

// How many payload bytes a leaf cell keeps on its own page.
uint64_t local_size(uint64_t payload, uint64_t usable) {
  if (payload <= usable - 35) return payload;
  const uint64_t min_local = (usable - 12) * 32 / 255 - 23;
  const uint64_t k = min_local + (payload - min_local) % (usable - 4);
  return k <= usable - 35 ? k : min_local;
}

// The payload of the leaf cell at `cell`, its overflow chain followed up to
// kMaxPayload bytes; none when the cell or its chain is damaged.
std::optional<std::string> cell_payload(SqliteReader& reader, std::string_view page, size_t cell,
                                        int64_t& rowid) {
  size_t pos = cell;
  const std::optional<uint64_t> size = read_varint(page, pos);
  if (!size) return std::nullopt;
  const std::optional<uint64_t> id = read_varint(page, pos);
  if (!id) return std::nullopt;
  rowid = static_cast<int64_t>(*id);
  const uint64_t usable = reader.usable_size();
  const uint64_t local = local_size(*size, usable);
  if (!fits(page.size(), pos, local)) return std::nullopt;
  std::string payload(page.substr(pos, local));
  if (local == *size) return payload;

  const size_t limit = static_cast<size_t>(std::min<uint64_t>(*size, kMaxPayload));
  if (!fits(page.size(), pos + local, 4)) return std::nullopt;
  uint32_t next = be32(page, pos + local);
  // Each round adds at least one byte, so a chain that loops still stops at `limit`. A chain that
  // ends early is no failure: the short payload is returned and decode_record stops where the
  // bytes do.
  while (next != 0 && payload.size() < limit) {
    const std::optional<std::string> overflow = read_page(reader, next);
    if (!overflow || overflow->size() < 4) return std::nullopt;
    const size_t take = std::min<uint64_t>(limit - payload.size(), usable - 4);
    if (!fits(overflow->size(), 4, take)) return std::nullopt;
    payload.append(*overflow, 4, take);
    next = be32(*overflow, 0);
  }
  return payload;
}

}  // namespace

std::optional<SqliteReader> SqliteReader::open(const std::string& path,
                                               std::optional<uint64_t> byte_budget) {
  SqliteReader reader;
  // Never waits on a pipe or a device that someone put in a file's place.
  reader.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (reader.fd_ < 0) return std::nullopt;
  struct stat st {};
  // Checks the open descriptor, not the path, so the file tested is the file read. Every early
  // return closes it through the destructor of `reader`.
  if (fstat(reader.fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  char header[kHeaderSize];
  if (!read_exact(reader.fd_, header, sizeof header, 0)) return std::nullopt;
  const std::string_view h(header, sizeof header);
  if (h.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  const uint32_t size_field = be16(h, 16);
  // 65536 does not fit the two-byte field, so the format writes it as 1.
  const uint32_t page_size = size_field == 1 ? 65536 : size_field;
  const uint32_t reserved = byte_at(h, 20);
  if (page_size < kMinPageSize || reserved > page_size) return std::nullopt;
  if (page_size - reserved < kMinUsableSize) return std::nullopt;
  reader.page_size_ = page_size;
  reader.usable_size_ = page_size - reserved;
  reader.byte_budget_ =
      byte_budget.value_or(static_cast<uint64_t>(st.st_size) * kBudgetPerFileByte + kBudgetFloor);
  return reader;
}

// The source is left with -1, so just one of the two objects closes the descriptor. The counts
// move along, and the new reader goes on with what is left of the budget.
SqliteReader::SqliteReader(SqliteReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      page_size_(other.page_size_),
      usable_size_(other.usable_size_),
      pages_read_(other.pages_read_),
      bytes_read_(other.bytes_read_),
      byte_budget_(other.byte_budget_) {}

SqliteReader& SqliteReader::operator=(SqliteReader&& other) noexcept {
  // Assigning a reader to itself would otherwise close the descriptor and keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    page_size_ = other.page_size_;
    usable_size_ = other.usable_size_;
    pages_read_ = other.pages_read_;
    bytes_read_ = other.bytes_read_;
    byte_budget_ = other.byte_budget_;
  }
  return *this;
}

SqliteReader::~SqliteReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> read_page(SqliteReader& reader, uint32_t page) {
  ++reader.pages_read_;
  if (reader.pages_read_ > SqliteReader::kMaxPageReads || page == 0) return std::nullopt;
  // The min keeps the remaining budget from wrapping below zero.
  if (reader.byte_budget_ - std::min(reader.byte_budget_, reader.bytes_read_) < reader.page_size_)
    return std::nullopt;
  // Charged before the read, so a page that turns out short still costs its full size.
  reader.bytes_read_ += reader.page_size_;
  std::string buffer(reader.page_size_, '\0');
  // Widened to 64 bits before multiplying, since a 32-bit product would wrap in files past 4 GiB.
  // Page 3 of 512 bytes starts at 1024.
  const uint64_t offset = uint64_t{page - 1} * reader.page_size_;
  if (!read_exact(reader.fd_, buffer.data(), buffer.size(), offset)) return std::nullopt;
  return buffer;
}

std::optional<uint64_t> read_varint(std::string_view bytes, size_t& pos) {
  uint64_t value = 0;
  for (size_t i = 0; i < 9; ++i) {
    if (pos + i >= bytes.size()) return std::nullopt;
    const uint32_t b = byte_at(bytes, pos + i);
    // The ninth byte gives all 8 bits and has no continuation flag: 8 * 7 + 8 = 64.
    if (i == 8) {
      pos += 9;
      return value << 8 | b;
    }
    value = value << 7 | (b & 0x7f);
    if ((b & 0x80) == 0) {
      pos += i + 1;
      return value;
    }
  }
  return std::nullopt;  // not reached
}

std::vector<SqlValue> decode_record(std::string_view payload) {
  std::vector<SqlValue> values;
  size_t pos = 0;
  const std::optional<uint64_t> header_size = read_varint(payload, pos);
  // The header size counts its own varint, so a size not beyond `pos` leaves no room for types.
  if (!header_size || pos >= *header_size) return values;
  uint64_t value_at = *header_size;
  // Two cursors advance together, `pos` over the types and `value_at` over the bodies. In 02 01 07
  // the type at offset 1 describes the value 7 at offset 2.
  while (values.size() < kMaxValues && pos < *header_size) {
    const std::optional<uint64_t> type = read_varint(payload, pos);
    if (!type) break;
    const uint64_t size = serial_size(*type);
    if (!fits(payload.size(), value_at, size)) break;
    values.push_back(decode_value(*type, payload.substr(value_at, size)));
    value_at += size;
  }
  return values;
}

bool walk_table(SqliteReader& reader, uint32_t root, const RowVisitor& visit) {
  std::vector<uint32_t> stack{root};
  std::unordered_set<uint32_t> visited;
  while (!stack.empty()) {
    const uint32_t number = stack.back();
    stack.pop_back();
    if (!visited.insert(number).second) return false;
    const std::optional<std::string> page = read_page(reader, number);
    if (!page) return false;
    const std::string_view p(*page);
    // On page 1 the tree header follows the file header, but cell pointers still count from the
    // start of the page.
    const size_t h = number == 1 ? kHeaderSize : 0;
    if (p.size() < h + 5) return false;
    const uint32_t cells = be16(p, h + 3);
    const uint32_t type = byte_at(p, h);
    if (type == kInteriorTable) {
      if (p.size() < h + 12) return false;
      // Pushed first and therefore popped last, after all the cells' children.
      stack.push_back(be32(p, h + 8));
      for (uint32_t i = 0; i < cells; ++i) {
        const size_t pointer = h + 12 + 2 * size_t{i};
        if (!fits(p.size(), pointer, 2)) return false;
        const size_t cell = be16(p, pointer);
        if (!fits(p.size(), cell, 4)) return false;
        stack.push_back(be32(p, cell));
      }
    } else if (type == kLeafTable) {
      for (uint32_t i = 0; i < cells; ++i) {
        const size_t pointer = h + 8 + 2 * size_t{i};
        if (!fits(p.size(), pointer, 2)) return false;
        int64_t rowid = 0;
        // A pointer past the page needs no check here, as read_varint then finds no bytes and the
        // cell fails.
        const std::optional<std::string> payload = cell_payload(reader, p, be16(p, pointer), rowid);
        if (!payload) return false;
        const std::vector<SqlValue> values = decode_record(*payload);
        // The span handed over views `values`, which dies with this iteration, so a visitor must
        // copy what it keeps.
        visit(rowid, values);
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace orvo::svn
