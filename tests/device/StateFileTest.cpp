#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DeviceMemory.h"
#include "StateFile.h"

namespace {

using device::DecodeState;
using device::DeviceMemory;
using device::EncodeState;
using device::MemoryBlock;
using device::MemoryLayout;
using device::StateFileError;

MemoryLayout Layout() {
  MemoryLayout layout;
  layout.ports = {801, 811};
  layout.blockSize = 8;
  layout.maxBlocks = 4;
  return layout;
}

std::vector<MemoryBlock> SomeBlocks() {
  return {{"1.2.3.4.1.1", 801, 16416, {1, 2, 3, 4, 5, 6, 7, 8}}, {"", 811, 0, {0, 0, 0, 0, 0, 0, 0, 9}}};
}

std::string ErrorOf(const std::string& text, const MemoryLayout& layout = Layout()) {
  try {
    DecodeState(text, layout, "f");
  } catch (const StateFileError& e) {
    return e.what();
  }
  return "";
}

TEST(StateFileTest, AMemoryComesBackAsItWasSaved) {
  DeviceMemory memory(Layout());
  ASSERT_EQ(memory.Write({"a", 801, 5, 2}, "xyz"), device::MemoryStatus::kOk);
  ASSERT_EQ(memory.Write({"b", 811, 6, 0}, std::string(8, 'q')), device::MemoryStatus::kOk);
  const std::vector<MemoryBlock> blocks = memory.Snapshot();
  const std::vector<MemoryBlock> loaded = DecodeState(EncodeState(blocks, 8), Layout(), "f");
  EXPECT_EQ(loaded, blocks);
  DeviceMemory restored(Layout());
  restored.Restore(loaded);
  std::string bytes;
  ASSERT_EQ(restored.Read({"a", 801, 5, 0}, 8, bytes), device::MemoryStatus::kOk);
  EXPECT_EQ(bytes, std::string("\0\0xyz\0\0\0", 8));
  EXPECT_EQ(DecodeState(EncodeState({}, 8), Layout(), "f"), std::vector<MemoryBlock>{});
}

// Every truncation and every damaged byte is detected: none loads as a memory.
TEST(StateFileTest, EveryTruncationAndEveryDamagedByteIsRefused) {
  const std::string text = EncodeState(SomeBlocks(), 8);
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_NE(ErrorOf(text.substr(0, length)), "") << "truncated to " << length;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string damaged = text;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_NE(ErrorOf(damaged), "") << "byte " << at;
  }
  EXPECT_NE(ErrorOf(text + '\0'), "");
}

TEST(StateFileTest, AStateThatDoesNotFitTheLayoutIsRefusedWithTheReason) {
  const std::string text = EncodeState(SomeBlocks(), 8);
  MemoryLayout otherSize = Layout();
  otherSize.blockSize = 16;
  EXPECT_EQ(ErrorOf(text, otherSize),
            "the state file f is not usable: it holds blocks of 8 bytes, the device has --memory-size 16");
  MemoryLayout otherPorts = Layout();
  otherPorts.ports = {801};
  EXPECT_EQ(ErrorOf(text, otherPorts),
            "the state file f is not usable: it holds memory of port 811, which --ports does not list");
  MemoryLayout fewer = Layout();
  fewer.maxBlocks = 1;
  EXPECT_EQ(ErrorOf(text, fewer), "the state file f is not usable: it holds 2 blocks, over the device's cap of 1");
  EXPECT_EQ(ErrorOf("QDSTATE\n"), "the state file f is not usable: truncated: it ends within its header");
  EXPECT_EQ(ErrorOf(std::string(40, 'x')), "the state file f is not usable: it does not begin like a state file");
}

TEST(StateFileTest, AMissingFileIsAnEmptyMemoryAndASaveReplacesTheFileWhole) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quendal-state-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "memory.state").string();
  EXPECT_TRUE(device::LoadState(path, Layout()).empty());
  device::SaveState(path, SomeBlocks(), 8);
  EXPECT_EQ(device::LoadState(path, Layout()), SomeBlocks());
  device::SaveState(path, {SomeBlocks()[1]}, 8);
  EXPECT_EQ(device::LoadState(path, Layout()), std::vector<MemoryBlock>{SomeBlocks()[1]});
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "QDSTATE\n"; }
  EXPECT_THROW(device::LoadState(path, Layout()), StateFileError);
  std::filesystem::remove_all(dir);
}

}  // namespace
