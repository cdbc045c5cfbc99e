#include "folders/svn/wc_db.h"

#include <gtest/gtest.h>

#include "folders/svn/test_db.h"
#include "folders/svn/test_print.h"
#include "testing/process.h"

namespace orvo::svn {
namespace {

using Row = std::vector<SqlValue>;

Row node(SqlValue local, SqlValue depth, SqlValue repository, SqlValue path, SqlValue presence) {
  return {int64_t{1}, local, depth, SqlNull{}, repository, path, int64_t{5}, presence};
}

TEST(ChooseBaseNode, TheDeepestPresentBaseNodeOnThePath) {
  const std::vector<std::string> candidates = {"", "a", "a/한", "a/한/c"};
  const std::string jamo_han = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";  // 한 in jamo
  struct Case {
    std::string name;
    std::vector<Row> rows;
    std::optional<BaseNode> chosen;
  } cases[] = {
      {"deepest wins whatever the order",
       {node("a", 0, 1, "t/a", "normal"), node("a/한", 0, 2, "t/h", "incomplete"),
        node("", 0, 1, "t", "normal")},
       BaseNode{2, 2, "t/h"}},
      {"the first of two rows for one folder stays",
       {node("a", 0, 1, "first", "normal"), node("a", 0, 2, "second", "normal")},
       BaseNode{1, 1, "first"}},
      {"a name stored in jamo matches the composed candidate",
       {node("a/" + jamo_han, 0, 1, "t/j", "normal")},
       BaseNode{2, 1, "t/j"}},
      {"other presences, layers and kinds of values never match",
       {node("a", 0, 1, "x", "not-present"), node("a", 0, 1, "x", "Normal"),
        node("a", 0, 1, "x", "deleted"), node("a", 1, 1, "x", "normal"),
        node("a", SqlNull{}, 1, "x", "normal"), node("a", 0, "1", "x", "normal"),
        node("a", 0, 1, SqlNull{}, "normal"), node(int64_t{7}, 0, 1, "x", "normal"),
        node("a/b", 0, 1, "x", "normal"), node("a/한/c/d", 0, 1, "x", "normal"),
        Row{int64_t{1}, "a", int64_t{0}, SqlNull{}, int64_t{1}, "x", int64_t{5}}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<BaseNode> chosen;
    for (const Row& row : c.rows) choose_base_node(chosen, candidates, row);
    EXPECT_EQ(chosen, c.chosen) << c.name;
  }
}

TEST(CollectRows, TablesAndRepositories) {
  std::map<std::string, uint32_t> roots;
  for (const Row& row : std::vector<Row>{
           {"table", "NODES", "NODES", int64_t{5}, "sql"},
           {"index", "I", "NODES", int64_t{6}, "sql"},
           {"table", "REPOSITORY", "REPOSITORY", int64_t{(int64_t{1} << 32) + 3}},
           {"TABLE", "X", "X", int64_t{8}},
           {"table", "Y", "Y", SqlNull{}},
           {"table", "Z", "Z"},
           {"table", "NODES", "NODES", int64_t{9}},
       })
    collect_table_root(roots, row);
  EXPECT_EQ(roots, (std::map<std::string, uint32_t>{{"NODES", 9}, {"REPOSITORY", 3}}));

  std::map<int64_t, Repository> repositories;
  collect_repository(repositories, 1, Row{SqlNull{}, "svn://a", "u1"});
  collect_repository(repositories, 2, Row{SqlNull{}, "svn://b", int64_t{3}});
  collect_repository(repositories, 3, Row{SqlNull{}, "svn://c"});
  collect_repository(repositories, 1, Row{SqlNull{}, "svn://d", "u4"});
  EXPECT_EQ(repositories, (std::map<int64_t, Repository>{{1, {"svn://d", "u4"}}}));
}

TEST(ReadWcDb, MissingPiecesFailTheDatabase) {
  testing_support::TempDir dir;
  const std::string schema =
      "CREATE TABLE REPOSITORY(id INTEGER PRIMARY KEY, root TEXT, uuid TEXT);"
      "CREATE TABLE NODES(wc_id, local_relpath, op_depth, parent_relpath, repos_id, repos_path,"
      " revision, presence);"
      "INSERT INTO REPOSITORY VALUES (1, 'svn://h/r', 'u');"
      "INSERT INTO NODES VALUES (1, '', 0, NULL, 1, 'trunk', 1, 'normal');";
  const std::vector<std::string> parts = {"a b"};
  const std::vector<std::string> candidates = {"", "a b"};
  struct Case {
    std::string name;
    std::string sql;
    std::optional<remote::SvnInfo> info;
  } cases[] = {
      {"whole", "", remote::SvnInfo{"svn://h/r/trunk/a%20b", "svn://h/r", "u"}},
      {"no repository table", "DROP TABLE REPOSITORY;", std::nullopt},
      {"no nodes table", "DROP TABLE NODES;", std::nullopt},
      {"a node of an unknown repository", "UPDATE NODES SET repos_id = 2;", std::nullopt},
      {"no base node", "UPDATE NODES SET op_depth = 1;", std::nullopt},
      {"an empty repository path", "UPDATE NODES SET repos_path = '';",
       remote::SvnInfo{"svn://h/r/a%20b", "svn://h/r", "u"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name + ".db");
    test_db::sqlite(path, schema + c.sql);
    EXPECT_EQ(read_wc_db(path, parts, candidates), c.info) << c.name;
  }
  EXPECT_EQ(read_wc_db(dir.write("junk.db", std::string(4096, 'x')), parts, candidates),
            std::nullopt);
}

}  // namespace
}  // namespace orvo::svn
