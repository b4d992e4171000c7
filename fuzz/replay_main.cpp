// Runs a fuzz target over every file given, or found in the folders given,
// so that its corpus and regression inputs run as an ordinary test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The files named, folders replaced by the regular files in them, in name
// order so that every run replays the same sequence.
bool collect(const char* argument, std::vector<std::filesystem::path>* files) {
  std::error_code error;
  const std::filesystem::path path(argument);
  if (std::filesystem::is_regular_file(path, error)) {
    files->push_back(path);
    return true;
  }
  if (!std::filesystem::is_directory(path, error)) return false;
  std::vector<std::filesystem::path> found;
  for (const auto& item : std::filesystem::directory_iterator(path, error)) {
    if (item.is_regular_file(error)) found.push_back(item.path());
  }
  std::sort(found.begin(), found.end());
  files->insert(files->end(), found.begin(), found.end());
  return !error;
}

bool replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], &files)) {
      std::fprintf(stderr, "Cannot read %s\n", argv[i]);
      return 1;
    }
  }
  for (const std::filesystem::path& file : files) {
    if (!replay(file)) {
      std::fprintf(stderr, "Cannot read %s\n", file.string().c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "Replayed %zu inputs\n", files.size());
  // A corpus that went missing must not pass as an empty success.
  return files.empty() ? 1 : 0;
}
