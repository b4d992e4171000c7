// The chunk reader: the rest of the input after the line reader's current
// line, in chunks of whole lines that together hold every byte once, with
// the right line counts, whatever the chunk size and wherever a read fails.
#include "texttable/chunk_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "text_streams.h"

namespace {

constexpr std::size_t read_block = 1 << 16;  // the line reader's first read

const std::size_t chunk_sizes[] = {1, 2, 7, 64, 4096, read_block, 1 << 20};

struct s_chunks {
  std::vector<std::string> texts;
  bool read_failed = false;  // the last chunk says so
};

std::size_t line_feeds(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += c == '\n';
  return count;
}

// The chunks after the first line of stream, each checked: lines before it
// counted right, zero bytes after it, no chunk after one that failed.
s_chunks read_chunks(std::FILE* stream, std::size_t chunk_bytes) {
  LineReader lines(stream);
  s_chunks chunks;
  if (!lines.next()) return chunks;
  ChunkReader reader(&lines, chunk_bytes);
  s_text_chunk chunk;
  std::uint64_t lines_before = 1;
  while (reader.read(&chunk)) {
    EXPECT_FALSE(chunks.read_failed) << "a chunk after a failed read";
    EXPECT_EQ(chunk.lines_before, lines_before);
    for (std::size_t i = 0; i <= LineReader::line_slack; ++i) {
      EXPECT_EQ(chunk.text[chunk.size + i], '\0');
    }
    chunks.texts.emplace_back(chunk.text.get(), chunk.size);
    chunks.read_failed = chunk.read_failed;
    lines_before += line_feeds(chunks.texts.back());
  }
  EXPECT_FALSE(reader.out_of_memory());
  return chunks;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text;
  return all;
}

void expect_whole_lines(const std::vector<std::string>& texts, bool last_may_be_cut) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (last_may_be_cut && i + 1 == texts.size()) break;
    EXPECT_TRUE(!texts[i].empty() && texts[i].back() == '\n') << "chunk " << i;
  }
}

std::string random_text(std::mt19937* random) {
  const char pieces[] = {'a', ';', '\r', '\n', '\n'};
  std::string text = "first line\n";
  const std::size_t size = (*random)() % (3 * read_block);
  while (text.size() < size) {
    text += (*random)() % 300 == 0 ? std::string((*random)() % (2 * read_block), 'w')
                                   : std::string(1, pieces[(*random)() % sizeof pieces]);
  }
  return text;
}

}  // namespace

// Every byte after the first line once, in order, carriage returns kept,
// chunks of whole lines but for the input's last line.
TEST(ChunkReader, ChunksHoldTheRestInWholeLines) {
  std::mt19937 random(3);
  std::vector<std::string> texts = {"only\n", "first\n\n", "first\nlast", "a\r\nb\r\nc\r\n",
                                    "a\n" + std::string(5 * read_block, 'x') + "\ny"};
  for (int i = 0; i < 12; ++i) texts.push_back(random_text(&random));
  for (const std::string& text : texts) {
    for (const std::size_t chunk_bytes : chunk_sizes) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk_bytes) + " in " +
                   testing::PrintToString(text.substr(0, 20)));
      std::FILE* stream = stream_of(text);
      ASSERT_NE(stream, nullptr);
      const s_chunks chunks = read_chunks(stream, chunk_bytes);
      std::fclose(stream);
      EXPECT_EQ(joined(chunks.texts), text.substr(text.find('\n') + 1));
      expect_whole_lines(chunks.texts, text.back() != '\n');
      EXPECT_FALSE(chunks.read_failed);
    }
  }
}

// A read error ends the input after the last whole line before it, and the
// chunk that ends there says so; a failure at the very end cuts no line.
TEST(ChunkReader, ReadErrorEndsAfterTheLastWholeLine) {
  std::string text = "first line\n";
  for (int i = 0; text.size() < 3 * read_block; ++i) {
    text += std::string(static_cast<std::size_t>(i % 97), 'v') + (i % 3 == 0 ? "\r\n" : "\n");
  }
  for (const std::size_t fail_at :
       {std::size_t{11}, std::size_t{15}, read_block - 1, read_block, read_block + 1,
        2 * read_block + 33, text.size() - 1, text.size()}) {
    for (const std::size_t chunk_bytes : chunk_sizes) {
      SCOPED_TRACE("failing at " + std::to_string(fail_at) + ", chunks of " +
                   std::to_string(chunk_bytes));
      FailingText source(text, fail_at);
      std::FILE* stream = source.open();
      ASSERT_NE(stream, nullptr);
      const s_chunks chunks = read_chunks(stream, chunk_bytes);
      std::fclose(stream);
      const std::size_t whole = text.rfind('\n', fail_at - 1);
      EXPECT_EQ(joined(chunks.texts), text.substr(11, whole + 1 - 11));
      EXPECT_TRUE(chunks.read_failed);
      // The chunk that says so may hold no line of its own.
      std::vector<std::string> texts = chunks.texts;
      if (!texts.empty() && texts.back().empty()) texts.pop_back();
      expect_whole_lines(texts, false);
    }
  }
}
