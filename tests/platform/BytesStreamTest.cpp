// A stream over bytes held in memory reads and seeks as a file holding the
// same bytes does.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/BytesStream.h"

namespace {

// What a stream gives for a seek made after three bytes were read: the
// seek's result and up to three bytes read from where it left the stream,
// then the same for a step of one byte back from there.
std::string ReadAfterSeek(FILE* stream, long offset, int whence) {
  char head[3];
  if (std::fread(head, 1, sizeof head, stream) != sizeof head) return "(the first bytes unread)";
  std::string text;
  for (const auto& [by, from] : {std::pair{offset, whence}, std::pair{-1L, SEEK_CUR}}) {
    const int sought = std::fseek(stream, by, from);
    char next[3];
    const size_t got = std::fread(next, 1, sizeof next, stream);
    text += std::to_string(sought) + " " + std::string(next, got) + ";";
  }
  return text;
}

TEST(BytesStream, EverySeekLandsWhereAFilesWouldFromTheStartTheCurrentPlaceOrTheEnd) {
  const std::string bytes = "0123456789";
  const struct {
    const char* what;
    long offset;
    int whence;
  } seeks[] = {
      {"ahead of the current place", 2, SEEK_CUR},
      {"back from the current place", -2, SEEK_CUR},
      {"from the start", 6, SEEK_SET},
      {"back from the end", -1, SEEK_END},
      {"past the end", 20, SEEK_SET},
      {"before the start", -1, SEEK_SET},
      {"before the start from the current place", -4, SEEK_CUR},
      {"before the start from the end", -11, SEEK_END},
  };
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.what);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::rewind(file);
    FILE* held = platform::OpenBytesStream(std::make_shared<const std::string>(bytes));
    ASSERT_NE(held, nullptr);
    const std::string expected = ReadAfterSeek(file, s.offset, s.whence);
    EXPECT_EQ(ReadAfterSeek(held, s.offset, s.whence), expected);
    std::fclose(held);
    std::fclose(file);
  }
}

}  // namespace
