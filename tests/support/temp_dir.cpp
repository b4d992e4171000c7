// Temporary directories of the tests.
#include "temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "store_checks.h"

// Gives each test its own directory, deleted along with the TempDir object, and handles whole
// files by path in binary mode.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tabtools_test_XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so p_path can take the name only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) fuzz_fail("cannot create a temporary directory");
  p_path = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed deletion here instead of throwing out of the
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(p_path, error);
}

std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir.path(""))) {
    names.push_back(item.path().filename().string());
  }
  // directory_iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_text(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) fuzz_fail("cannot write " + path);
}
