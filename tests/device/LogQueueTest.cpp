#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "LogQueue.h"

namespace {

using namespace std::chrono_literals;

// A pipe whose buffer is full: the queue's thread blocks on its first write until the test
// reads.
class FullPipe {
 public:
  FullPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2");
    m_read = fds[0];
    m_write = fds[1];
    Fill();
  }

  // Fills the pipe's buffer; writes block from then on, the queue's too.
  void Fill() {
    fcntl(m_write, F_SETFL, fcntl(m_write, F_GETFL) | O_NONBLOCK);
    const std::string block(4096, 'f');
    while (::write(m_write, block.data(), block.size()) > 0) {
    }
    fcntl(m_write, F_SETFL, fcntl(m_write, F_GETFL) & ~O_NONBLOCK);
  }
  ~FullPipe() {
    close(m_read);
    close(m_write);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  int WriteEnd() const { return m_write; }

  // What came after the filling, read until it is `expected` bytes or 5 s have passed.
  std::string Drain(std::size_t expected) {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + 5s;
    const auto after = [&text] {
      const std::size_t start = text.find_first_not_of('f');
      return start == std::string::npos ? std::string() : text.substr(start);
    };
    while (after().size() < expected && std::chrono::steady_clock::now() < until) {
      pollfd fd{m_read, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      char chunk[65536];
      const ssize_t n = read(m_read, chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
    }
    return after();
  }

 private:
  int m_read = -1;
  int m_write = -1;
};

// The queue holds exactly its limit: a line that fills it to the byte is kept, the next one
// byte is dropped and counted, and the count follows the lines once the pipe takes them.
TEST(LogQueueTest, HoldsItsLimitToTheByteAndCountsWhatItDrops) {
  const std::string note = " dropped: stderr did not take them in time\n";
  FullPipe pipe;
  device::LogQueue queue(pipe.WriteEnd(), 100);
  const std::string first(39, 'a'), second(59, 'b');
  queue.Push(first + "\n");   // 40 bytes, being written (or about to be): still counted
  queue.Push(second + "\n");  // 100 in all: fits
  queue.Push("\n");           // one byte over the 100: dropped
  EXPECT_EQ(queue.Dropped(), 1u);
  EXPECT_FALSE(queue.Flush(50ms)) << "the pipe is full: nothing can be written yet";
  const std::size_t firstRound = 40 + 60 + ("1 log line" + note).size();
  std::string text = pipe.Drain(firstRound);
  EXPECT_TRUE(queue.Flush(5s));
  EXPECT_NE(text.find(first + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find(second + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("1 log line" + note), std::string::npos) << text;
  EXPECT_EQ(text.size(), firstRound) << text;

  // Written, the lines make room again; drops in a row are one line that counts them all.
  pipe.Fill();
  const std::string full(99, 'c');
  queue.Push(full + "\n");
  queue.Push("d\n");
  queue.Push("e\n");
  EXPECT_EQ(queue.Dropped(), 3u);
  text = pipe.Drain(full.size() + 1 + ("2 log lines" + note).size());
  EXPECT_TRUE(queue.Flush(5s));
  EXPECT_EQ(text, full + "\n2 log lines" + note);
}

}  // namespace
