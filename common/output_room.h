// Room on the device for an output file's text, asked for just before the
// text is written.
#ifndef TABTOOLS_COMMON_OUTPUT_ROOM_H_
#define TABTOOLS_COMMON_OUTPUT_ROOM_H_

#include <cstdint>
#include <cstdio>

// A file system that puts off choosing blocks for buffered text until it
// is written back does much more work per page while writing than one
// whose blocks were chosen in one go beforehand; and closing or renaming
// over a file whose opener emptied it makes it write back at once all the
// text it has not placed. So a regular file not opened for appending has
// its room asked for, without changing its size, from the offset it is
// written at on, within the process's limit on file sizes, and never past
// what is about to be written, so that a finished file holds no blocks
// past its end. A refusal (another file system, a full device) only ends
// the asking; where such room cannot be asked for at all, nothing is.
class OutputRoom {
 public:
  // Asks for nothing.
  OutputRoom() = default;
  // Room of fd, a file that may take it, from offset on; none when fd is
  // -1 or the limit on file sizes is not known.
  OutputRoom(int fd, std::uint64_t offset);
  // Whether fd is a regular file not opened for appending: one whose
  // offset tells where a write lands.
  static bool in_place(int fd);
  // The room of fd when it is in_place, from its offset on; none
  // otherwise.
  static OutputRoom of(int fd);
  // The room of out's file, from where its next byte lands (after the
  // bytes out holds).
  static OutputRoom of(std::FILE* out);

  bool active() const { return p_fd >= 0; }
  // The end of the room asked for so far.
  std::uint64_t reserved() const { return p_reserved; }
  // Asks for the room from reserved() up to offset end, when end lies past
  // it. False, and nothing asked ever after, once that is refused or end
  // lies past the limit on file sizes.
  bool ask_to(std::uint64_t end);
  // The text goes on from offset (the file's offset moved): the room
  // asked for next begins there.
  void move_to(std::uint64_t offset) { p_reserved = offset; }
  // Asks for nothing more.
  void give_up() { p_fd = -1; }

 private:
  int p_fd = -1;
  std::uint64_t p_reserved = 0;
  std::uint64_t p_limit = 0;
};

#endif  // TABTOOLS_COMMON_OUTPUT_ROOM_H_
