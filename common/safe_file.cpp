// Temporary-file-and-rename writer shared by the archive writer and the converter.
#include "common/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// True when the target exists and is something other than a regular file,
// which cannot be replaced by a rename (a device, a pipe).
bool is_special_target(const char* target) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(target, error);
  if (error) return false;
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

// Creates a fresh temporary file beside target; "x" makes the creation
// exclusive, so an existing file of that name is never reused or clobbered.
std::FILE* create_temp(const std::string& target, std::string* temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = target + ".tmp";
    if (attempt > 0) *temp += std::to_string(attempt);
    errno = 0;
    std::FILE* file = std::fopen(temp->c_str(), "wbx");
    if (file != nullptr) return file;
    if (errno != EEXIST) break;
  }
  temp->clear();
  return nullptr;
}

// The file a target names: a link is followed, so that the rename replaces
// the file it points to rather than the link (/dev/stdout redirected to a
// file must not turn into a file in /dev).
std::string resolved_target(const char* target) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::canonical(target, error);
  return error ? std::string(target) : path.string();
}

}  // namespace

SafeFile::~SafeFile() { abort(); }

bool SafeFile::open(const char* target) {
  abort();
  p_target = resolved_target(target);
  p_position = 0;
  p_failed = false;
  if (is_special_target(target)) {
    p_file = std::fopen(target, "wb");
  } else {
    p_file = create_temp(p_target, &p_temp);
  }
  return p_file != nullptr;
}

bool SafeFile::write(const void* data, std::size_t size) {
  if (p_file == nullptr || p_failed) return false;
  if (size > 0 && std::fwrite(data, 1, size, p_file) != size) {
    p_failed = true;
    return false;
  }
  p_position += size;
  return true;
}

bool SafeFile::commit() {
  if (p_file == nullptr) return false;
  bool ok = !p_failed && std::fflush(p_file) == 0;
  ok = (std::fclose(p_file) == 0) && ok;
  p_file = nullptr;
  if (!p_temp.empty()) {
    if (ok) ok = std::rename(p_temp.c_str(), p_target.c_str()) == 0;
    if (!ok) std::remove(p_temp.c_str());
    p_temp.clear();
  }
  return ok;
}

void SafeFile::abort() {
  if (p_file != nullptr) {
    std::fclose(p_file);
    p_file = nullptr;
  }
  if (!p_temp.empty()) {
    std::remove(p_temp.c_str());
    p_temp.clear();
  }
}
