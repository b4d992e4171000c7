// The text a dump prints converts back into byte-identical files.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabpack/tabpack.h"
#include "tests/tabdump/dump_run.h"

namespace {

// Converts text into a table file, dumps it with text as its text table and
// converts the dump. Whenever the dump succeeds, the second table file has
// the bytes of the first; when it fails, it named a field.
void expect_table_round_trip(const std::string& text, const std::string& what) {
  SCOPED_TRACE(what);
  TempDir dir;
  write_text(dir.path("t.txt"), text);
  int status = 0;
  const std::string original = convert_file(dir.path("t.txt"), dir.path("t.dbt"), &status);
  if (status != 0) return;
  const s_dump dump = run_tabdump({dir.path("t.dbt"), dir.path("t.txt")});
  if (dump.status != 0) {
    EXPECT_NE(dump.console.find(" field "), std::string::npos) << dump.console;
    return;
  }
  EXPECT_EQ(dump.console, "");
  write_text(dir.path("d.txt"), dump.out);
  const std::string back = convert_file(dir.path("d.txt"), dir.path("d.dbt"), &status);
  EXPECT_EQ(status, 0) << dump.out;
  EXPECT_TRUE(back == original) << "dump:\n" << dump.out;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder,
                                            const std::string& extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (extension.empty() || item.path().extension() == extension) files.push_back(item.path());
  }
  return files;
}

std::string file_text(const std::filesystem::path& path) {
  bool exists = false;
  return read_text(path.string(), &exists);
}

TEST(TabdumpRoundTrip, ExampleAndFixtureTablesConvertBack) {
  const std::filesystem::path source(TABTOOLS_SOURCE_DIR);
  std::vector<std::filesystem::path> tables = files_in(source / "examples", ".txt");
  ASSERT_GE(tables.size(), 4u);
  for (const auto& path : files_in(source / "fuzz" / "corpus" / "text_table", "")) {
    tables.push_back(path);
  }
  for (const auto& path : tables) expect_table_round_trip(file_text(path), path.string());
}

TEST(TabdumpRoundTrip, RandomTablesConvertBack) {
  int nb_exact = 0;
  for (unsigned seed = 0; seed < 400; ++seed) {
    const std::string text = random_text_table(seed, seed, static_cast<int>(seed % 255));
    expect_table_round_trip(text, "seed " + std::to_string(seed) + ":\n" + text);
    TempDir dir;
    write_text(dir.path("t.txt"), text);
    int status = 0;
    convert_file(dir.path("t.txt"), dir.path("t.dbt"), &status);
    if (status == 0) nb_exact += run_tabdump({dir.path("t.dbt"), dir.path("t.txt")}).status == 0;
  }
  // Most random tables must take the whole path, or the property says little.
  EXPECT_GT(nb_exact, 200);
}

int pack(const std::string& archive, const std::vector<std::string>& tables) {
  std::vector<std::string> words = {"tabpack", archive};
  words.insert(words.end(), tables.begin(), tables.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  return tabpack_main(static_cast<int>(argv.size()), argv.data());
}

// Table files of random tables, some sharing a table ID (and then its
// fields), packed; each table dumped on its own with its text table,
// converted, and the results packed in table order. Returns false when the
// dump of some table had no exact text, so nothing could be compared.
bool expect_archive_round_trip(unsigned seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  TempDir dir;
  std::vector<std::string> tables;
  std::map<int, std::string> text_of_table;
  for (int i = 0; i < 1 + static_cast<int>(seed % 4); ++i) {
    const int tableID = static_cast<int>((seed * 7 + i * 3) % 5);
    const std::string name = dir.path("t" + std::to_string(i));
    write_text(name + ".txt", random_text_table(seed * 10 + tableID, seed * 100 + i, tableID));
    int status = 0;
    convert_file(name + ".txt", name + ".dbt", &status);
    if (status != 0) continue;
    tables.push_back(name + ".dbt");
    text_of_table.emplace(tableID, name + ".txt");
  }
  if (tables.empty()) return false;
  EXPECT_EQ(pack(dir.path("a.dba"), tables), 0);
  std::vector<std::string> again;
  for (const auto& [tableID, text] : text_of_table) {
    const s_dump dump = run_tabdump({"--table=" + std::to_string(tableID), dir.path("a.dba"), text});
    if (dump.status != 0) return false;
    const std::string name = dir.path("d" + std::to_string(tableID));
    write_text(name + ".txt", dump.out);
    int status = 0;
    convert_file(name + ".txt", name + ".dbt", &status);
    EXPECT_EQ(status, 0) << dump.out;
    again.push_back(name + ".dbt");
  }
  EXPECT_EQ(pack(dir.path("b.dba"), again), 0);
  EXPECT_TRUE(file_text(dir.path("a.dba")) == file_text(dir.path("b.dba")));
  return true;
}

TEST(TabdumpRoundTrip, ArchivesPackBackTableByTable) {
  int nb_compared = 0;
  for (unsigned seed = 0; seed < 120; ++seed) nb_compared += expect_archive_round_trip(seed);
  EXPECT_GT(nb_compared, 40);
}

}  // namespace
