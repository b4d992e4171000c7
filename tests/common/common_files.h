// File helpers of the common tests: modes, real paths, an unprivileged child.
#ifndef TABTOOLS_TESTS_COMMON_COMMON_FILES_H_
#define TABTOOLS_TESTS_COMMON_COMMON_FILES_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "temp_dir.h"

// The permission bits of path; 07777 when it cannot be told.
mode_t mode_of(const std::string& path);
// The real path, through links.
std::string real_path(const std::string& path);

// Runs body in a child process as an unprivileged user (nobody) when this
// process is the super-user, who may write any file; returns the child's
// exit status, or -1 when it did not exit or could not drop its privileges.
int as_unprivileged_user(void (*body)(const std::string&), const std::string& argument);

#endif  // TABTOOLS_TESTS_COMMON_COMMON_FILES_H_
