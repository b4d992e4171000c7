// The text a dump prints converts back into byte-identical files.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tabpack/tabpack.h"
#include "tests/tabdump/dump_run.h"

namespace {

// Runs tabdump with its file read from a pipe that another thread fills
// with bytes, as "/dev/fd/N" names it.
s_dump run_tabdump_on_pipe(const std::string& bytes, const std::vector<std::string>& words) {
  int ends[2];
  if (::pipe(ends) != 0) {
    ADD_FAILURE() << "no pipe";
    return {1, "", ""};
  }
  std::thread writer([&bytes, &ends] {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t put = ::write(ends[1], bytes.data() + at, bytes.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    ::close(ends[1]);
  });
  std::vector<std::string> all = {"/dev/fd/" + std::to_string(ends[0])};
  all.insert(all.end(), words.begin(), words.end());
  const s_dump dump = run_tabdump(all);
  writer.join();
  ::close(ends[0]);
  return dump;
}

// Converts text into a table file, dumps it with text as its text table
// (read from a pipe, with through_pipe) and converts the dump. Whenever the
// dump succeeds, the second table file has the bytes of the first; when it
// fails, it named a field.
void expect_table_round_trip(const std::string& text, const std::string& what,
                             bool through_pipe = false) {
  SCOPED_TRACE(what);
  TempDir dir;
  write_text(dir.path("t.txt"), text);
  int status = 0;
  const std::string original = convert_file(dir.path("t.txt"), dir.path("t.dbt"), &status);
  if (status != 0) return;
  const s_dump dump = through_pipe ? run_tabdump_on_pipe(original, {dir.path("t.txt")})
                                   : run_tabdump({dir.path("t.dbt"), dir.path("t.txt")});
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
    // Every third with named fields, every fifth read from a pipe.
    const std::string text = random_text_table(seed, seed, static_cast<int>(seed % 255), seed % 3 == 0);
    expect_table_round_trip(text, "seed " + std::to_string(seed) + ":\n" + text, seed % 5 == 0);
    TempDir dir;
    write_text(dir.path("t.txt"), text);
    int status = 0;
    convert_file(dir.path("t.txt"), dir.path("t.dbt"), &status);
    if (status == 0) nb_exact += run_tabdump({dir.path("t.dbt"), dir.path("t.txt")}).status == 0;
  }
  // Most random tables must take the whole path, or the property says little.
  EXPECT_GT(nb_exact, 200);
}

// The names line goes back where it was read, and heads the CSV columns.
TEST(TabdumpRoundTrip, NamedFieldsComeBackInTheTextDump) {
  TempDir dir;
  write_text(dir.path("t.txt"),
             "BYTE;STRING 8;DWORD;\nTABLEID 3\n<ENDSTRING>\n//  level ;name;time_ms\n"
             "1;//Sword;-1;\n<ENDDATA>\n");
  int status = 0;
  const std::string original = convert_file(dir.path("t.txt"), dir.path("t.dbt"), &status);
  ASSERT_EQ(status, 0);
  const s_dump text = run_tabdump({dir.path("t.dbt"), dir.path("t.txt")});
  EXPECT_EQ(text.status, 0) << text.console;
  EXPECT_EQ(text.out,
            "BYTE;STRING 8;DWORD;\nTABLEID 3\n<ENDSTRING>\n// level; name; time_ms;\n"
            "1;//Sword;-1;\n<ENDDATA>\n");
  const s_dump csv = run_tabdump({"--format=csv", dir.path("t.dbt"), dir.path("t.txt")});
  EXPECT_EQ(csv.out, "table,key,level,name,time_ms\r\n3,0,1,//Sword,4294967295\r\n");
}

// A table file of more records than an archive keys: every record is
// dumped, from a file and from a pipe, and converts back to the same bytes.
TEST(TabdumpRoundTrip, TableFilesOfAnySizeConvertBack) {
  TempDir dir;
  std::string text = "INT;WORD;\nTABLEID 7\n<ENDSTRING>\n// id; low;\n";
  constexpr int nb_records = 70000;
  for (int i = 0; i < nb_records; ++i) {
    text += std::to_string(i * 7 - 100000) + ";" + std::to_string(i % 65536) + ";\n";
  }
  text += "<ENDDATA>\n";
  write_text(dir.path("t.txt"), text);
  int status = 0;
  const std::string original = convert_file(dir.path("t.txt"), dir.path("t.dbt"), &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(original.size(), 8u + 6u * nb_records);
  for (const bool through_pipe : {false, true}) {
    SCOPED_TRACE(through_pipe ? "pipe" : "file");
    const s_dump dump = through_pipe ? run_tabdump_on_pipe(original, {dir.path("t.txt")})
                                     : run_tabdump({dir.path("t.dbt"), dir.path("t.txt")});
    EXPECT_EQ(dump.status, 0) << dump.console;
    EXPECT_EQ(dump.console, "");
    EXPECT_NE(dump.out.find("\n" + std::to_string((nb_records - 1) * 7 - 100000) + ";4463;\n<ENDDATA>\n"),
              std::string::npos);
    write_text(dir.path("d.txt"), dump.out);
    EXPECT_TRUE(convert_file(dir.path("d.txt"), dir.path("d.dbt"), &status) == original);
  }
  const s_dump last = run_tabdump({"--format=jsonl", "--key=69999", dir.path("t.dbt"), dir.path("t.txt")});
  EXPECT_EQ(last.out, "{\"table\":7,\"key\":69999,\"id\":389993,\"low\":4463}\n");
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
