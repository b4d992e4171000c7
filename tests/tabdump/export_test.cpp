// CSV, JSON and JSON Lines dumps load with Python's own modules (and CSV
// with sqlite3's import) and carry every byte.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabdump/tabdump.h"
#include "tabpack/tabpack.h"
#include "tests/support/console.h"
#include "tests/tabdump/dump_run.h"

namespace {

bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

bool have_python() { return have("python3"); }

// Record bytes that no converter writes: zero bytes inside texts, bytes
// that are not UTF-8, separators, line ends and quotes, any float bits.
void scramble_records(std::string* table_file, std::mt19937& random) {
  static const char pieces[] = {'\0', '\0', 'a', ',', '"', '\n', '\r', ';', '\xC3', '\xA9',
                                '\xFF', '\xED', '\xA0', '\x80', '\x7F', '\x01', ' ', '\\'};
  for (std::size_t i = 8; i < table_file->size(); ++i) {
    (*table_file)[i] = random() % 2 == 0 ? pieces[random() % sizeof pieces]
                                         : static_cast<char>(random());
  }
}

// Converts a random text table into name.dbt, then scrambles its records,
// first making it records long where records is not 0; returns whether
// the text table converted.
bool write_scrambled_table(const std::string& name, unsigned seed, std::size_t records,
                           std::mt19937& random) {
  write_text(name + ".txt", random_text_table(seed, seed, static_cast<int>(seed)));
  int status = 0;
  std::string table_file = convert_file(name + ".txt", name + ".dbt", &status);
  if (status != 0) return false;
  if (records != 0) {
    const std::size_t length = static_cast<unsigned char>(table_file[0]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(table_file[1])) << 8;
    table_file.resize(8 + records * length);
  }
  scramble_records(&table_file, random);
  write_text(name + ".dbt", table_file);
  return true;
}

// Records enough for several parts on several threads, the last part
// short, and more than an archive's table can key.
constexpr std::size_t large_records = 65536 + 3 * (1 << 12) + 7;

// Writes dumps of table files in format (sqlite: CSV); returns the
// arguments for check_export.py. Scrambled records hold any bytes, which
// only Python's modules are asked to read; the last table is a large one.
std::string make_dumps(const TempDir& dir, const std::string& format, bool scrambled) {
  constexpr unsigned nb_tables = 60;
  const std::string option = format == "sqlite" ? "csv" : format;
  std::string arguments;
  std::mt19937 random(77);
  for (unsigned seed = 0; seed <= nb_tables; ++seed) {
    const std::string name = dir.path(format + std::to_string(seed));
    if (scrambled) {
      if (!write_scrambled_table(name, seed, seed == nb_tables ? large_records : 0, random)) continue;
    } else {
      write_text(name + ".txt", random_text_table(seed, seed, static_cast<int>(seed), seed % 2 == 0));
      int status = 0;
      if (convert_file(name + ".txt", name + ".dbt", &status).empty()) continue;
    }
    const s_dump dump = run_tabdump({"--format=" + option, name + ".dbt", name + ".txt"});
    EXPECT_EQ(dump.status, 0) << dump.console;
    write_text(name + "." + format, dump.out);
    arguments += " " + name + "." + format + " " + name + ".dbt " + name + ".txt";
  }
  return arguments;
}

void expect_read_back(const std::string& format, const std::string& arguments) {
  ASSERT_FALSE(arguments.empty());
  const std::string command =
      "python3 " TABTOOLS_SOURCE_DIR "/tests/tabdump/check_export.py " + format + arguments;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// A write that fails while the parts of a large table are written on
// several threads fails the run.
TEST(TabdumpExport, FailedWritesOfLargeTablesAreReported) {
  TempDir dir;
  std::mt19937 random(5);
  const std::string name = dir.path("large");
  ASSERT_TRUE(write_scrambled_table(name, 60, large_records, random));
  for (const char* format : {"--format=csv", "--format=text", "--format=json", "--format=jsonl"}) {
    const s_dump dump = run_tabdump({format, "--output=/dev/full", name + ".dbt", name + ".txt"});
    EXPECT_EQ(dump.status, 1) << format;
    EXPECT_NE(dump.console.find("Cannot write output file /dev/full"), std::string::npos)
        << format << ": " << dump.console;
  }
}

// A large table's parts are formatted on any number of worker threads, and
// the dump, its messages and its status are those of the calling thread
// alone, in every format.
TEST(TabdumpExport, AnyNumberOfWorkersGivesTheSameDump) {
  TempDir dir;
  std::mt19937 random(9);
  const std::string name = dir.path("large");
  ASSERT_TRUE(write_scrambled_table(name, 61, large_records, random));
  for (const char* format : {"--format=text", "--format=csv", "--format=json", "--format=jsonl",
                             "--format=hex"}) {
    std::string words[] = {"tabdump", format, name + ".dbt", name + ".txt"};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
    s_dump_options options;
    ASSERT_EQ(parse_command_line(4, argv, &options), e_dump_command::dump);
    s_dump alone{};
    for (std::size_t workers : {0, 1, 3, 7}) {
      Console out;
      Console console;
      const s_dump dump{run_dump(options, out.stream(), console.stream(), workers), out.text(),
                        console.text()};
      if (workers == 0) {
        EXPECT_GT(dump.out.size(), large_records) << format;
        alone = dump;
        continue;
      }
      EXPECT_EQ(dump.status, alone.status) << format << " on " << workers << " workers";
      EXPECT_TRUE(dump.out == alone.out) << format << " on " << workers << " workers";
      EXPECT_EQ(dump.console, alone.console) << format << " on " << workers << " workers";
    }
  }
}

class TabdumpExport : public ::testing::TestWithParam<const char*> {};

TEST_P(TabdumpExport, PythonReadsBackEveryRecord) {
  if (!have_python()) GTEST_SKIP() << "python3 is not installed: cannot read the dumps back";
  TempDir dir;
  const std::string format = GetParam();
  expect_read_back(format, make_dumps(dir, format, true));
  expect_read_back(format, make_dumps(dir, format, false));
}

INSTANTIATE_TEST_SUITE_P(Formats, TabdumpExport, ::testing::Values("json", "jsonl", "csv"));

// sqlite3 imports the CSV of tables with and without named fields, every
// cell as it was written.
TEST(TabdumpExport, SqliteImportsEveryCsvRecord) {
  if (!have_python() || !have("sqlite3")) GTEST_SKIP() << "python3 or sqlite3 is not installed";
  TempDir dir;
  expect_read_back("sqlite", make_dumps(dir, "sqlite", false));
}

// Archives of several tables, one without a text table and one whose text
// table gives another record length: raw entries and records side by side
// still make one JSON document.
TEST(TabdumpExport, MixedArchivesAreOneJsonDocument) {
  if (!have_python()) GTEST_SKIP() << "python3 is not installed: cannot read the dumps back";
  TempDir dir;
  std::string arguments;
  for (unsigned seed = 0; seed < 20; ++seed) {
    std::vector<std::string> words = {"tabpack", dir.path("a" + std::to_string(seed) + ".dba")};
    std::vector<std::string> dump_words = {"--format=json", words[1]};
    for (int table = 0; table < 3; ++table) {
      const std::string name = dir.path("t" + std::to_string(seed) + "_" + std::to_string(table));
      write_text(name + ".txt", random_text_table(seed * 3 + table, seed, table));
      int status = 0;
      convert_file(name + ".txt", name + ".dbt", &status);
      if (status == 0) words.push_back(name + ".dbt");
      if (table == 1) write_text(name + ".txt", random_text_table(seed * 3 + 7, seed, table));
      if (table > 0) dump_words.push_back(name + ".txt");
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    if (words.size() < 3 || tabpack_main(static_cast<int>(argv.size()), argv.data()) != 0) continue;
    const s_dump dump = run_tabdump(dump_words);
    write_text(words[1] + ".json", dump.out);
    arguments += " " + words[1] + ".json";
  }
  ASSERT_FALSE(arguments.empty());
  const std::string command =
      "python3 -c 'import json, sys\nfor p in sys.argv[1:]: json.load(open(p, encoding=\"utf-8\"))'" +
      arguments;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}


// A dump into a folder stopped by a write that fails names no text table
// as unused: the tables it had not reached yet are in the archive.
TEST(TabdumpExport, AStoppedFolderDumpNamesNoTextTableUnused) {
  TempDir dir;
  std::mt19937 random(11);
  std::vector<std::string> pack_words = {"tabpack", dir.path("a.dba")};
  std::vector<std::string> dump_words = {"--format=csv", "--output-dir=" + dir.path("csv"), pack_words[1]};
  for (unsigned table : {1u, 2u, 3u}) {
    const std::string name = dir.path("t" + std::to_string(table));
    ASSERT_TRUE(write_scrambled_table(name, table, 20000, random)) << table;
    pack_words.push_back(name + ".dbt");
    dump_words.push_back(name + ".txt");
  }
  std::vector<char*> argv;
  for (std::string& word : pack_words) argv.push_back(word.data());
  ASSERT_EQ(tabpack_main(static_cast<int>(argv.size()), argv.data()), 0);
  std::filesystem::create_directories(dir.path("csv"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No file grows past 16 KiB: the first table's CSV already fails.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 14, 1 << 14};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const s_dump dump = run_tabdump(dump_words);
    const bool quiet = dump.console.find("not used") == std::string::npos;
    const bool failed = dump.console.find("Cannot write output file") != std::string::npos;
    ::_exit(dump.status == 1 && failed ? (quiet ? 0 : 3) : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: a text table named unused; 4: the run did not fail so";
}

}  // namespace
