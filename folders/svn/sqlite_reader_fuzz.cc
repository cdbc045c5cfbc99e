// Fuzz target: the working-copy database reader on any file. The input
// becomes the database file; the schema table is walked, then every root page
// it names, as the working-copy probe does. Each walk must end (the limits
// keep the work bounded) and every row must hold at most 8 values.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folders/svn/sqlite_reader.h"

namespace svn = orvo::svn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)svn::decode_record(input);

  const int fd = memfd_create("wc.db", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  auto db = svn::SqliteReader::open("/proc/self/fd/" + std::to_string(fd));
  close(fd);
  if (!db) return 0;

  std::vector<uint32_t> roots;
  const auto check = [](std::span<const svn::SqlValue> values) {
    if (values.size() > 8) __builtin_trap();
  };
  svn::walk_table(*db, 1, [&](int64_t, std::span<const svn::SqlValue> values) {
    check(values);
    if (values.size() >= 4 && std::holds_alternative<int64_t>(values[3]))
      roots.push_back(static_cast<uint32_t>(std::get<int64_t>(values[3])));
  });
  for (uint32_t root : roots) {
    svn::walk_table(*db, root,
                    [&](int64_t, std::span<const svn::SqlValue> values) { check(values); });
  }
  if (db->pages_read() > svn::SqliteReader::kMaxPageReads + roots.size() + 1) __builtin_trap();
  return 0;
}
