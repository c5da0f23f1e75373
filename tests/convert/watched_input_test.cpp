// The pipe in front of an input that has no size: its bytes come through as
// they are, the filling ends once the program holds more than the limit, and
// stopping waits neither for an input that says nothing nor for a reader
// that reads no more.
#include "convert/model/watched_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// What the reader gets by that name, up to `most` bytes.
std::string read_from(const std::string& name, std::size_t most) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes;
  char buffer[1 << 16];
  ssize_t n = 0;
  while (bytes.size() < most && (n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

int open_zeros() { return open("/dev/zero", O_RDONLY | O_CLOEXEC); }

// A failure here would wait for ever: the alarm ends the test instead.
class WatchedInputTest : public ::testing::Test {
 protected:
  void SetUp() override { alarm(60); }
  void TearDown() override { alarm(0); }
};

TEST_F(WatchedInputTest, PassesEveryByteOfAnInputUnderTheLimit) {
  // More than the pipe holds, so that the filling waits for the reader.
  std::string sent(std::size_t{3} << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 4099);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < sent.size();) {
      const ssize_t n = write(ends[1], sent.data() + at, sent.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(ends[1]);
  });
  mxd::WatchedInput watched(ends[0], mxd::most_memory_limit_mb);
  EXPECT_EQ(read_from(watched.name(), sent.size() + 1), sent);
  writer.join();
  EXPECT_FALSE(watched.stop());
}

TEST_F(WatchedInputTest, EndsTheInputOnceTheProgramHoldsMoreThanTheLimit) {
  // The test holds more than a megabyte before it reads a byte.
  mxd::WatchedInput watched(open_zeros(), 1);
  EXPECT_EQ(read_from(watched.name(), std::size_t{64} << 20), "");
  EXPECT_TRUE(watched.stop());
}

TEST_F(WatchedInputTest, StopsAtOnceOverASilentInputOrAReaderThatStopped) {
  int silent[2];
  ASSERT_EQ(pipe2(silent, O_CLOEXEC), 0);  // its write end stays open, and nothing comes
  {
    SCOPED_TRACE("SilentInput");
    mxd::WatchedInput watched(silent[0], mxd::most_memory_limit_mb);
    EXPECT_FALSE(watched.stop());
  }
  close(silent[1]);
  {
    SCOPED_TRACE("ReaderThatStopped");  // the filling waits for room that never comes
    mxd::WatchedInput watched(open_zeros(), mxd::most_memory_limit_mb);
    EXPECT_EQ(read_from(watched.name(), 1 << 16).size(), std::size_t{1} << 16);
    EXPECT_FALSE(watched.stop());
  }
}

TEST(MemoryLimitOf, TakesWholeMegabytesWithinTheRangeOnly) {
  EXPECT_EQ(mxd::memory_limit_of("1"), 1u);
  EXPECT_EQ(mxd::memory_limit_of("1099511627776"), mxd::most_memory_limit_mb);
  for (const char* bad : {"", "0", "-1", "+1", " 1", "1 ", "1.5", "1e3", "1099511627777", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(mxd::memory_limit_of(bad), std::invalid_argument);
  }
}

}  // namespace
