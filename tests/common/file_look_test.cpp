// What an existing file looks like, and the system's reason for a failure.
#include "common/file_look.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "common/system_reason.h"
#include "console.h"
#include "temp_dir.h"

// Writes small byte samples to a temporary file and checks which kind look_of reports for each,
// then checks the lines say_reason puts on a stream for given errno values.
TEST(FileLook, TellsTextTablesTextAndTableFiles) {
  struct s_case {
    const char* label;
    // A std::string rather than a char pointer, because the table file samples hold zero bytes and
    // need an explicit length: 8 leading bytes plus "AB" make 10. Their literals are split there
    // since \x00AB would be read as one hex escape.
    std::string bytes;
    e_file_look look;
  };
  const s_case cases[] = {
      {"a text table", "BYTE;STRING 20;\nTABLEID 4\n", e_file_look::text_table},
      {"one with a byte order mark", "\xEF\xBB\xBFINT;\r\nTABLEID 4\r\n", e_file_look::text_table},
      {"a keyword only after the first line", "notes\nBYTE;\n", e_file_look::text},
      {"UTF-8 text", "Drachenst\xC3\xA4rke\n", e_file_look::text},
      {"a table file", std::string("\x02\x00\x07\x00\x00\x00\x00\x00" "AB", 10),
       e_file_look::table_file},
      {"a cut table file", std::string("\x02\x00\x07\x00\x00\x00\x00\x00" "A", 9),
       e_file_look::other},
      {"a control byte", "BYTE;\x01\n", e_file_look::other},
      {"empty", "", e_file_look::other},
  };
  TempDir dir;
  for (const s_case& c : cases) {
    SCOPED_TRACE(c.label);
    write_text(dir.path("file"), c.bytes);
    EXPECT_EQ(look_of(dir.path("file").c_str()), c.look);
  }
  // Nothing was written under this name: a missing file gives other, as an empty one does.
  EXPECT_EQ(look_of(dir.path("none").c_str()), e_file_look::other);
}

TEST(SystemReason, NamesTheProgramTheFileAndTheReason) {
  Console stream;
  say_reason(stream.stream(), "tabconv", "nosuch.txt", ENOENT);
  // An error number of 0 prints nothing, so the expected text has no line for x.dba.
  say_reason(stream.stream(), "tabpack", "x.dba", 0);
  say_reason(stream.stream(), "tabpack", "/dev/full", ENOSPC);
  EXPECT_EQ(stream.text(), "tabconv: nosuch.txt: No such file or directory\n"
                           "tabpack: /dev/full: No space left on device\n");
}
