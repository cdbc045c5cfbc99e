/*
 * Tests the reader from its smallest parts up to whole walks. Varints and records are decoded from
 * literal bytes, then tables written by sqlite3 are compared with what the SQL put in, and last
 * come hand-built pages with broken links, odd cells and looping chains. Most walks go through
 * walk_all, which collects rows and reports whether the tree was read to its end, so a case can
 * expect both a failure and the rows delivered before it. The final two tests spend the byte
 * budget and the page-read limit on purpose.
 */
#include "folders/svn/sqlite_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "folders/svn/test_db.h"
#include "testing/process.h"

namespace orvo::svn {
namespace {

using test_db::Crafted;
using test_db::leaf_cell;
using test_db::record;
using test_db::sqlite;
using test_db::varint;
using testing_support::TempDir;

using namespace std::string_literals;

using Row = std::pair<int64_t, std::vector<SqlValue>>;

// Copies each row, because the visitor's span is valid only during the call. Rows gathered before
// a failure are returned as well, and a caller that passes no `whole` cannot tell a partial result
// from a full one.
std::vector<Row> walk_all(SqliteReader& db, uint32_t root, bool* whole = nullptr) {
  std::vector<Row> rows;
  const bool ok = walk_table(db, root, [&](int64_t id, std::span<const SqlValue> values) {
    rows.emplace_back(id, std::vector<SqlValue>(values.begin(), values.end()));
  });
  if (whole) *whole = ok;
  return rows;
}

std::string text(std::string_view s) {
  return std::string(s);
}

// Pairs of cases sit on both sides of each limit, such as 512 - 32 = 480 accepted and 512 - 33 =
// 479 refused. The first case has just 100 bytes for 65536-byte pages and still opens, since open
// reads no page.
TEST(SqliteReaderOpen, HeaderRules) {
  struct Case {
    std::string name;
    uint32_t size_field;
    uint32_t reserved;
    size_t length;
    bool magic;
    std::optional<uint32_t> page_size;  // none: refused
    uint32_t usable = 0;
  } cases[] = {
      {"field 1 means 65536", 1, 0, 100, true, 65536, 65536},
      {"511 is too small", 511, 0, 4096, true, std::nullopt},
      {"512 is enough", 512, 0, 4096, true, 512, 512},
      {"no power of two needed", 1000, 0, 4096, true, 1000, 1000},
      {"480 usable bytes", 512, 32, 4096, true, 512, 480},
      {"479 usable bytes", 512, 33, 4096, true, std::nullopt},
      {"shorter than the header", 4096, 0, 99, true, std::nullopt},
      {"another magic", 4096, 0, 4096, false, std::nullopt},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string bytes = test_db::header(c.size_field, c.reserved);
    // Offset 14 holds the 3 of "SQLite format 3", so a single wrong character must be enough to
    // refuse the file.
    if (!c.magic) bytes[14] = '2';
    // Cuts as well as pads: the 99-byte case loses the last byte of its header here.
    bytes.resize(c.length, '\0');
    const auto db = SqliteReader::open(dir.write("db", bytes));
    ASSERT_EQ(db.has_value(), c.page_size.has_value()) << c.name;
    if (!db) continue;
    EXPECT_EQ(db->page_size(), *c.page_size) << c.name;
    EXPECT_EQ(db->usable_size(), c.usable) << c.name;
  }
}

TEST(SqliteReaderOpen, OnlyRegularFiles) {
  TempDir dir;
  EXPECT_FALSE(SqliteReader::open(dir.file("missing")));
  // A directory can be opened read-only on Linux, so it is the file type check that refuses this
  // one.
  EXPECT_FALSE(SqliteReader::open(dir.path()));
  // A pipe in the file's place neither blocks nor reads as a database.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(SqliteReader::open(dir.file("fifo")));
}

// Nine ff bytes give 8 * 7 + 8 = 64 one bits. Eight 80 bytes followed by 01 are a needlessly long
// 1 and are accepted. Where the bytes run out, `end` is 0 because a failed read must leave `pos`
// alone.
TEST(ReadVarint, LengthsAndEnds) {
  struct Case {
    std::string bytes;
    std::optional<uint64_t> value;
    size_t end;
  } cases[] = {
      {"\x05", 5, 1},
      {"\x81\x00"s, 128, 2},
      {"\x7f\xff", 127, 1},
      {std::string(9, '\xff'), ~uint64_t{0}, 9},
      {std::string(8, '\x80') + "\x01", 1, 9},
      {std::string(8, '\xff'), std::nullopt, 0},
      {"\x81", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(read_varint(c.bytes, pos), c.value) << testing::PrintToString(c.bytes);
    EXPECT_EQ(pos, c.end);
  }
  // Starts in the middle of the buffer, to show that `pos` is moved on from where it was and not
  // set from zero.
  size_t pos = 2;
  EXPECT_EQ(read_varint("\x01\x02\x03", pos), 3u);
  EXPECT_EQ(pos, 3u);
}

// Literals such as "a\xff" "b" are split because the b would otherwise count as another hex digit.
// In the case of a value past the end, type 4 claims four bytes where one is left, so the 7 before
// it is all that remains. A header size of 9 in a three-byte payload puts the first value out of
// reach.
TEST(DecodeRecord, SerialTypes) {
  // Fills all 64 bits, so the sign must come from the bytes themselves and the low 1 shows that
  // none is lost.
  const std::string bytes8 = "\x80\x00\x00\x00\x00\x00\x00\x01"s;
  struct Case {
    std::string name;
    std::string payload;
    std::vector<SqlValue> values;
  } cases[] = {
      {"one byte 0xff is -1, types 8 and 9 read nothing",
       record({{1, "\xff"}, {8, ""}, {9, ""}, {0, ""}}),
       {int64_t{-1}, int64_t{0}, int64_t{1}, SqlNull{}}},
      {"every integer width",
       record({{2, "\x01\x00"s},
               {3, "\xff\xff\xfe"},
               {4, "\x7f\xff\xff\xff"},
               {5, "\x80\0\0\0\0\0"s},
               {6, bytes8}}),
       {int64_t{256}, int64_t{-2}, int64_t{0x7fffffff}, int64_t{-(int64_t{1} << 47)},
        static_cast<int64_t>(0x8000000000000001ull)}},
      {"float, blob and reserved types are other",
       record({{7, "12345678"}, {16, "ab"}, {10, ""}, {11, ""}, {12, ""}}),
       {SqlOther{}, SqlOther{}, SqlOther{}, SqlOther{}, SqlOther{}}},
      {"text is UTF-8 with bad bytes replaced",
       record({{13 + 2 * 3,
                "a\xff"
                "b"},
               {13, ""},
               {13 + 2 * 6, "한글"}}),
       {text("a\xEF\xBF\xBD"
             "b"),
        text(""), text("한글")}},
      {"eight values at most",
       record({{1, "\x01"},
               {1, "\x02"},
               {1, "\x03"},
               {1, "\x04"},
               {1, "\x05"},
               {1, "\x06"},
               {1, "\x07"},
               {1, "\x08"},
               {1, "\x09"},
               {1, "\x0a"}}),
       {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}, int64_t{5}, int64_t{6}, int64_t{7},
        int64_t{8}}},
      {"a value past the end ends the row",
       record({{1, "\x07"}, {4, "\x01"}}).substr(0, 5),
       {int64_t{7}}},
      {"header size pointing into itself", "\x01\x01\x07", {}},
      {"header size 0", "\x00\x01"s, {}},
      {"header larger than the payload", "\x09\x01\x01", {}},
      {"empty payload", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_record(c.payload), c.values) << c.name;
}

// Tables made by sqlite3 itself read back row for row as sqlite3 lists them.
class MadeBySqlite : public ::testing::Test {
 protected:
  std::string make(const std::string& sql) {
    const std::string path = dir_.file("made.db");
    std::filesystem::remove(path);
    sqlite(path, sql);
    return path;
  }
  // Asks sqlite3 for the root page, so a mistake in reading the schema cannot hide in the table
  // tests. An unknown table gives empty output, on which stoul throws.
  uint32_t root_of(const std::string& path, const std::string& table) {
    return static_cast<uint32_t>(
        std::stoul(sqlite(path, "SELECT rootpage FROM sqlite_master WHERE name='" + table + "';")));
  }
  TempDir dir_;
};

TEST_F(MadeBySqlite, ManyRowsAcrossLevelsOfTheTree) {
  // Small pages make a tree of several levels; each row's values are
  // derived from its row id, so the whole table can be checked.
  const std::string path = make(
      "PRAGMA page_size=512;"
      "CREATE TABLE t(a, b, c, d, e);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
      "INSERT INTO t(rowid, a, b, c, d, e) SELECT i * 7, i - 1500, 'row ' || i,"
      " CASE WHEN i % 3 = 0 THEN NULL ELSE i * 1000000007 END, i / 2.0, X'00FF' FROM n;"
      "INSERT INTO t(rowid, a, b, c, d, e) VALUES (-5, 0, '', 1, -1, 'ㄱㄴ');");
  auto db = SqliteReader::open(path);
  ASSERT_TRUE(db);
  // Guards the setup: on a handful of pages the walk would hardly exercise interior pages.
  ASSERT_GT(std::stoi(sqlite(path, "PRAGMA page_count;")), 100);

  bool whole = false;
  std::vector<Row> rows = walk_all(*db, root_of(path, "t"), &whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(rows.size(), 3001u);
  // The walk takes an interior page's cells from last to first, so rows do not arrive in row id
  // order.
  std::ranges::sort(rows, {}, &Row::first);
  // The row with id -5 sorts to the front, which puts the row made from i at index i for the loop
  // below.
  EXPECT_EQ(rows[0], Row(-5, {int64_t{0}, text(""), int64_t{1}, int64_t{-1}, text("ㄱㄴ")}));
  for (int64_t i = 1; i <= 3000; ++i) {
    const SqlValue c = i % 3 == 0 ? SqlValue(SqlNull{}) : SqlValue(i * 1000000007);
    // The last two columns hold a real number and a blob, both of which arrive as SqlOther.
    const Row expected(i * 7, {i - 1500, "row " + std::to_string(i), c, SqlOther{}, SqlOther{}});
    ASSERT_EQ(rows[static_cast<size_t>(i)], expected) << i;
  }
  // Every page of the file was read once.
  EXPECT_LE(db->pages_read(), std::stoul(sqlite(path, "PRAGMA page_count;")));
}

// Page 1 is the one page whose tree header sits behind the 100-byte file header. In a schema row,
// value 1 is the name and value 3 the root page.
TEST_F(MadeBySqlite, SchemaOnPageOne) {
  const std::string path = make(
      "CREATE TABLE REPOSITORY(id INTEGER PRIMARY KEY, root TEXT, uuid TEXT);"
      "CREATE INDEX i ON REPOSITORY(uuid);"
      "CREATE TABLE NODES(x);");
  auto db = SqliteReader::open(path);
  ASSERT_TRUE(db);
  bool whole = false;
  std::map<std::string, int64_t> roots;
  for (const Row& row : walk_all(*db, 1, &whole)) {
    // Must stop the test before the lookups below, which index up to value 3.
    ASSERT_GE(row.second.size(), 4u);
    roots[std::get<std::string>(row.second[1])] = std::get<int64_t>(row.second[3]);
  }
  EXPECT_TRUE(whole);
  // Comparing whole maps also catches extra rows. An INTEGER PRIMARY KEY gets no index of its own,
  // so three entries are all there should be.
  EXPECT_EQ(roots, (std::map<std::string, int64_t>{
                       {"REPOSITORY", root_of(path, "REPOSITORY")},
                       {"i", root_of(path, "i")},
                       {"NODES", root_of(path, "NODES")},
                   }));
}

TEST_F(MadeBySqlite, OverflowChainsAndTheirCut) {
  const std::string path = make(
      "PRAGMA page_size=512;"
      "CREATE TABLE t(a, b, c);"
      "INSERT INTO t VALUES (1, 'x', 2);"
      "INSERT INTO t VALUES (printf('%.900c', 'a'), 3, CAST(X'41FF42' AS TEXT));"
      "INSERT INTO t VALUES (4, printf('%.100000c', 'b'), 5);"
      "INSERT INTO t VALUES (CAST(zeroblob(65400) AS TEXT), 6, 7);");
  auto db = SqliteReader::open(path);
  ASSERT_TRUE(db);
  bool whole = false;
  std::vector<Row> rows = walk_all(*db, root_of(path, "t"), &whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(rows.size(), 4u);
  // Row ids were given out in insertion order, so sorting lets rows[0] to rows[3] match the four
  // INSERT statements.
  std::ranges::sort(rows, {}, &Row::first);
  EXPECT_EQ(rows[0].second, (std::vector<SqlValue>{int64_t{1}, text("x"), int64_t{2}}));
  // 900 bytes on 512-byte pages: the local part and two overflow pages.
  EXPECT_EQ(rows[1].second, (std::vector<SqlValue>{std::string(900, 'a'), int64_t{3},
                                                   text("A\xEF\xBF\xBD"
                                                        "B")}));
  // The payload is cut at 65,536 bytes: the values behind the cut are gone.
  EXPECT_EQ(rows[2].second, (std::vector<SqlValue>{int64_t{4}}));
  // A payload just under the cut keeps every value.
  ASSERT_EQ(rows[3].second.size(), 3u);
  // The payload is 6 header bytes, 65400 of text and 1 for each integer, 65408 in all and so 128
  // under the cap.
  EXPECT_EQ(std::get<std::string>(rows[3].second[0]).size(), 65400u);
  EXPECT_EQ(rows[3].second[2], SqlValue(int64_t{7}));
}

// Hand-made files for what sqlite3 never writes.
TEST(CraftedTables, DamageEndsTheWalk) {
  // A sound cell with row id 1 and the value 42. Cases use it repeatedly, which works because the
  // reader does not check row ids for order or duplicates.
  const std::string row = leaf_cell(1, record({{1, "\x2a"}}));
  struct Case {
    std::string name;
    std::function<void(Crafted&)> build;
    bool whole;
    size_t rows;
  } cases[] = {
      {"an empty leaf root", [](Crafted& f) { f.leaf(2, {}); }, true, 0},
      {"a two-level tree",
       [&](Crafted& f) {
         // Gives 1 + 2 + 1 = 4 rows, read from page 4, then 3, then 5.
         f.interior(2, {3, 4}, 5);
         f.leaf(3, {row}), f.leaf(4, {row, row}), f.leaf(5, {row});
       },
       true, 4},
      {"a child naming its ancestor",
       [&](Crafted& f) {
         // Pages 3 and 5 deliver one row each before page 4's right-most child leads back to page
         // 2, hence two rows and a failed walk.
         f.interior(2, {3}, 4);
         f.leaf(3, {row});
         f.interior(4, {5}, 2);
         f.leaf(5, {row});
       },
       false, 2},
      {"a child named twice",
       [&](Crafted& f) {
         // Page 3 is first reached through the cell and delivers its row; the right-most pointer
         // then meets it again.
         f.interior(2, {3}, 3);
         f.leaf(3, {row});
       },
       false, 1},
      {"a child past the end of the file", [](Crafted& f) { f.interior(2, {}, 40); }, false, 0},
      {"child page 0", [](Crafted& f) { f.interior(2, {}, 0); }, false, 0},
      {"an index page",
       [&](Crafted& f) {
         // The leaf on page 3 is read before the right-most child, so its row is out before type
         // 10 on page 4 is refused.
         f.interior(2, {3}, 4);
         f.leaf(3, {row});
         f.page(4)[0] = 10;
       },
       false, 1},
      {"an interior index page", [](Crafted& f) { f.page(2)[0] = 2; }, false, 0},
      {"a cell pointer past the page",
       [&](Crafted& f) {
         f.leaf(2, {row, row});
         // Bytes 10 and 11 are the second cell pointer. 0x0200 is 512, the first offset past the
         // page, and the first cell is still delivered.
         f.page(2)[10] = '\x02';
         f.page(2)[11] = '\x00';
       },
       false, 1},
      {"a cell whose local part passes the page",
       [](Crafted& f) {
         // The payload would begin at 480 + 2 = 482 and run for 60 bytes to 542, past the page's
         // 512.
         f.leaf(2, {varint(60) + varint(1) + record({{1, "\x01"}})}, 480);
       },
       false, 0},
      // 995 bytes on 512-byte pages keep 39 on the leaf.
      {"an overflow chain past the end of the file",
       [](Crafted& f) { f.leaf(2, {test_db::overflow_cell(1, 995, std::string(39, 'x'), 9)}); },
       false, 0},
      {"an overflow pointer that passes the page",
       [](Crafted& f) {
         // The cell starts at 468 and spends 2 + 1 + 39 bytes before the overflow pointer, which
         // then begins at 510 and would need two bytes beyond the page. Page 3 exists, so only the
         // pointer can be at fault.
         f.leaf(2, {test_db::overflow_cell(1, 995, std::string(39, 'x'), 3)}, 512 - 44);
         f.overflow(3, 0, "");
       },
       false, 0},
      {"overflow page 0 ends the chain early",
       [](Crafted& f) {
         // The 39 local bytes hold a complete one-value record, so the row survives although the
         // cell claims 995 bytes.
         f.leaf(2,
                {test_db::overflow_cell(1, 995, record({{1, "\x05"}}) + std::string(36, 'x'), 0)});
       },
       true, 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Crafted file;
    c.build(file);
    auto db = SqliteReader::open(file.write(dir.file("crafted.db")));
    ASSERT_TRUE(db) << c.name;
    bool whole = true;
    // Walks start at page 2 because page 1 carries just the file header in these files. This call
    // also sets `whole` for the next check.
    EXPECT_EQ(walk_all(*db, 2, &whole).size(), c.rows) << c.name;
    EXPECT_EQ(whole, c.whole) << c.name;
  }
}

TEST(CraftedTables, OverflowChainFollowedToItsEnd) {
  // A payload of 995 bytes: 39 bytes kept on the leaf (usable 512), then
  // pages 3 and 4 with 508 bytes each at most.
  std::string payload = record({{13 + 2 * 990, std::string(990, 'q')}, {1, "\x09"}});
  // The split into 39, 508 and 448 bytes below holds only for this size.
  ASSERT_EQ(payload.size(), 995u);
  Crafted f;
  const size_t local = 39;
  f.leaf(2, {test_db::overflow_cell(7, payload.size(), payload.substr(0, local), 3)});
  f.overflow(3, 4, payload.substr(local, 508));
  f.overflow(4, 0, payload.substr(local + 508));
  TempDir dir;
  auto db = SqliteReader::open(f.write(dir.file("o.db")));
  ASSERT_TRUE(db);
  bool whole = false;
  const std::vector<Row> rows = walk_all(*db, 2, &whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(rows.size(), 1u);
  // The integer is the very last byte of the payload, so reading 9 proves that the chain was
  // followed to its end in the right order.
  EXPECT_EQ(rows[0], Row(7, {std::string(990, 'q'), int64_t{9}}));
}

// Overflow pages are not tracked as visited, so a chain may lead back to
// itself; the payload cap ends each cell's chain, and the byte budget ends a
// page full of such cells long before the page-read cap would.
TEST(CraftedTables, TheByteBudgetBoundsRereadChains) {
  Crafted f;
  // 200 cell pointers to one cell that claims 65,536 bytes: each reads page 3
  // about 129 times.
  f.leaf(2, {test_db::overflow_cell(1, 65536, std::string(39, 'x'), 3)});
  // The 200 pointers end at byte 8 + 400 = 408, short of the cell they all name, which begins at
  // 465.
  f.repeat_first_cell(2, 200);
  // Page 3 names itself as the next page, so the chain has no end of its own.
  f.overflow(3, 3, "");
  TempDir dir;
  const std::string path = f.write(dir.file("loop.db"));
  const uint64_t file_size = std::filesystem::file_size(path);

  auto bounded = SqliteReader::open(path);
  ASSERT_TRUE(bounded);
  bool whole = true;
  // Three pages make 1536 bytes and a budget of 6144 + 1048576 = 1054720. A cell costs 129 * 512 =
  // 66048, so the money runs out during the sixteenth.
  walk_all(*bounded, 2, &whole);
  EXPECT_FALSE(whole);
  EXPECT_LE(bounded->bytes_read(), 4 * file_size + (1 << 20));

  // 4 GiB is far above the roughly 13 MB that all 200 cells need, so the same file is read whole
  // and the budget alone explains the failure above.
  auto generous = SqliteReader::open(path, uint64_t{1} << 32);
  ASSERT_TRUE(generous);
  EXPECT_EQ(walk_all(*generous, 2, &whole).size(), 200u);
  EXPECT_TRUE(whole);
  EXPECT_GT(generous->bytes_read(), 4 * file_size + (1 << 20));
}

TEST(CraftedTables, OneMillionPageReadsPerReader) {
  Crafted f;
  f.leaf(2, {leaf_cell(1, record({{9, ""}}))});
  TempDir dir;
  // A million pages of 512 bytes are 512 MB, well inside this budget, which leaves the read count
  // as the only limit.
  auto db = SqliteReader::open(f.write(dir.file("cap.db")), uint64_t{1} << 40);
  ASSERT_TRUE(db);
  // Uses up all reads but one. Direct reads may repeat a page, as only walk_table remembers where
  // it has been.
  for (int i = 0; i < 1'000'000 - 1; ++i) ASSERT_TRUE(read_page(*db, 2)) << i;
  bool whole = false;
  EXPECT_EQ(walk_all(*db, 2, &whole).size(), 1u);  // the millionth read
  EXPECT_TRUE(whole);
  EXPECT_FALSE(read_page(*db, 2));
  // The count belongs to the reader and not to the walk, so a fresh walk on it fails at its first
  // page.
  walk_all(*db, 2, &whole);
  EXPECT_FALSE(whole);
}

}  // namespace
}  // namespace orvo::svn
