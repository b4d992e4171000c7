// A fresh temporary directory for tests, removed with everything in it.
#ifndef TABTOOLS_TESTS_SUPPORT_TEMP_DIR_H_
#define TABTOOLS_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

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

#endif  // TABTOOLS_TESTS_SUPPORT_TEMP_DIR_H_
