// Temporary directories for tests, and the files in them.
#ifndef TABTOOLS_TESTS_SUPPORT_TEMP_DIR_H_
#define TABTOOLS_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <vector>

// A fresh temporary directory, removed with everything in it.

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  std::string path(const std::string& name) const { return p_path + "/" + name; }

 private:
  std::string p_path;
};

// The names in dir, hidden ones included, sorted.
std::vector<std::string> names_in(const TempDir& dir);

// A whole file's bytes; *exists, when given, tells whether it could be opened.
std::string read_text(const std::string& path, bool* exists = nullptr);
void write_text(const std::string& path, const std::string& text);

#endif  // TABTOOLS_TESTS_SUPPORT_TEMP_DIR_H_
