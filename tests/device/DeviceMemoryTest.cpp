#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DeviceMemory.h"

namespace {

using device::DeviceMemory;
using device::MemoryAddress;
using device::MemoryLayout;
using device::MemoryStatus;

TEST(DeviceMemoryTest, RefusesWithoutChangingAnything) {
  DeviceMemory memory(MemoryLayout{{801}, 8, 1});
  std::string bytes = "unchanged";
  EXPECT_EQ(memory.Read({"n", 802, 1, 0}, 1, bytes), MemoryStatus::kUnknownPort);
  EXPECT_EQ(memory.Read({"n", 801, 1, 7}, 2, bytes), MemoryStatus::kPastTheEnd);
  EXPECT_EQ(memory.Read({"n", 801, 1, 0xFFFFFFFF}, 0xFFFFFFFF, bytes), MemoryStatus::kPastTheEnd);
  EXPECT_EQ(bytes, "unchanged");
  EXPECT_EQ(memory.Write({"n", 801, 1, 4}, "12345"), MemoryStatus::kPastTheEnd);
  EXPECT_EQ(memory.Write({"n", 801, 1, 4}, "1234"), MemoryStatus::kOk);
  // The one block there may be is taken; a zero-length write to another creates none.
  EXPECT_EQ(memory.Write({"n", 801, 2, 0}, ""), MemoryStatus::kOk);
  EXPECT_EQ(memory.Write({"n", 801, 2, 0}, "x"), MemoryStatus::kOutOfBlocks);
  ASSERT_EQ(memory.Read({"n", 801, 1, 0}, 8, bytes), MemoryStatus::kOk);
  EXPECT_EQ(bytes, std::string("\0\0\0\0"
                               "1234",
                               8));
  ASSERT_EQ(memory.Read({"n", 801, 2, 0}, 8, bytes), MemoryStatus::kOk);
  EXPECT_EQ(bytes, std::string(8, '\0'));
}

// Writers fill one range with their own byte while readers read it: every read must see one
// whole write, never parts of two.
TEST(DeviceMemoryTest, ConcurrentOverlappingWritesNeverMix) {
  DeviceMemory memory;
  constexpr std::uint32_t kLength = 16384;
  constexpr int kWriters = 4, kRounds = 300;
  std::atomic<int> mixed{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round) {
        // Shifted windows overlap each other in part and the reader's range in whole.
        const std::string bytes(kLength, static_cast<char>('A' + w));
        memory.Write({"n", 801, 1, 0}, bytes);
        memory.Write({"n", 801, 1, static_cast<std::uint32_t>(w) * 1024}, bytes);
      }
    });
  }
  std::thread reader([&] {
    std::string bytes;
    for (int round = 0; round < 20000 && writing; ++round) {
      memory.Read({"n", 801, 1, 0}, 1024, bytes);
      if (std::count(bytes.begin(), bytes.end(), bytes.front()) != 1024) ++mixed;
    }
  });
  for (auto& thread : threads) thread.join();
  writing = false;
  reader.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
