// Temporary directories of the tests.
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tabtools_test_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory";
  p_path = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(p_path, error);
}
