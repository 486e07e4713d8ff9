/*
 * Checks how the device's block memory is kept on disk. Some tests pass blocks straight through
 * EncodeState and DecodeState and compare exact error texts; others save and load real files, in a
 * folder that the StateFolder fixture makes for most of them. The last ones take a StateLock on a
 * state file or let a StateKeeper save a live DeviceMemory, and follow how a failed save reaches
 * the memory as held writes. The tests start from the small Layout(), so a changed value there
 * shifts sizes, offsets and messages expected further down.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "DeviceMemory.h"
#include "SoapHandler.h"
#include "StateFile.h"
#include "StateLock.h"

namespace {

using device::DecodeState;
using device::DeviceMemory;
using device::EncodeState;
using device::MemoryBlock;
using device::MemoryLayout;
using device::StateFileError;

// Small on purpose: with 8-byte blocks, two ports and a cap of 4, the tests can spell out whole
// blocks and reach each limit by changing one field.
MemoryLayout Layout() {
  MemoryLayout layout;
  layout.ports = {801, 811};
  layout.blockSize = 8;
  layout.maxBlocks = 4;
  return layout;
}

// Two blocks on different ports, one with an empty netId and group 0. The layout tests rely on
// both: dropping port 811 or lowering the cap to 1 must make this state unacceptable.
std::vector<MemoryBlock> SomeBlocks() {
  return {{"1.2.3.4.1.1", 801, 16416, {1, 2, 3, 4, 5, 6, 7, 8}}, {"", 811, 0, {0, 0, 0, 0, 0, 0, 0, 9}}};
}

// Gives the refusal text, or an empty string when the text decodes. Only StateFileError is caught,
// so another exception type escapes and fails the test. The name "f" is what the expected messages
// repeat.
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
  // The write put 3 bytes at offset 2 of an 8-byte block, so a read from offset 0 gives two zeros,
  // xyz and three zeros. The length is passed because the literal contains NULs.
  EXPECT_EQ(bytes, std::string("\0\0xyz\0\0\0", 8));
  EXPECT_EQ(DecodeState(EncodeState({}, 8), Layout(), "f"), std::vector<MemoryBlock>{});
}

// Every truncation and every damaged byte is detected: none loads as a memory.
TEST(StateFileTest, EveryTruncationAndEveryDamagedByteIsRefused) {
  const std::string text = EncodeState(SomeBlocks(), 8);
  // Starts at length 0, so an empty text is refused too, unlike a missing file, which loads as an
  // empty memory.
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_NE(ErrorOf(text.substr(0, length)), "") << "truncated to " << length;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string damaged = text;
    // The XOR flips a single bit, so the byte is certain to differ from the original whatever its
    // value was.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_NE(ErrorOf(damaged), "") << "byte " << at;
  }
  // One byte too many counts as damage as well, even when everything before it is intact.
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
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quendal-state-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "memory.state").string();
  EXPECT_TRUE(device::LoadState(path, Layout()).empty());
  device::SaveState(path, SomeBlocks(), 8);
  EXPECT_EQ(device::LoadState(path, Layout()), SomeBlocks());
  // The second state is shorter than the first, so bytes left from the earlier save would show up
  // in the load that follows.
  device::SaveState(path, {SomeBlocks()[1]}, 8);
  EXPECT_EQ(device::LoadState(path, Layout()), std::vector<MemoryBlock>{SomeBlocks()[1]});
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "QDSTATE\n"; }
  EXPECT_THROW(device::LoadState(path, Layout()), StateFileError);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A folder of its own per test, removed after it.
class StateFolder : public testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("quendal-state-folder-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended before TearDown may have left, since process ids are reused and
    // an old state file would change the result.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_path = (m_dir / "memory.state").string();
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  static std::string LoadError(const std::string& path, const MemoryLayout& layout = Layout()) {
    try {
      device::LoadState(path, layout);
    } catch (const StateFileError& e) {
      return e.what();
    }
    return "";
  }

  std::filesystem::path m_dir;
  std::string m_path;
};

// Reads in binary so that bytes arrive unchanged; a file that cannot be opened gives an empty
// string.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using StateFileSaveTest = StateFolder;

// A link where the temporary file goes (planted, or left over) is removed, not written
// through: the file it names keeps its bytes, and the state becomes a file of its own.
TEST_F(StateFileSaveTest, ALinkInPlaceOfTheTemporaryFileIsNotFollowed) {
  const std::filesystem::path victim = m_dir / "victim";
  { std::ofstream(victim, std::ios::binary) << "precious"; }
  std::filesystem::create_symlink(victim, m_path + ".tmp");
  device::SaveState(m_path, SomeBlocks(), 8);
  EXPECT_EQ(FileText(victim), "precious");
  // Were the planted link renamed into place, the state path itself would now be a link to the
  // victim.
  EXPECT_FALSE(std::filesystem::is_symlink(m_path));
  // symlink_status looks at the name itself and not at its target, so even a dangling link would
  // count as still there.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_path + ".tmp")));
  EXPECT_EQ(device::LoadState(m_path, Layout()), SomeBlocks());
  // A plain file left there by a crash is replaced the same way.
  { std::ofstream(m_path + ".tmp", std::ios::binary) << "left over"; }
  device::SaveState(m_path, {}, 8);
  EXPECT_TRUE(device::LoadState(m_path, Layout()).empty());
}

using StateFileLoadTest = StateFolder;

// A FIFO would block the start in open(2) and /dev/zero never ends: neither is read.
TEST_F(StateFileLoadTest, WhatIsNotARegularFileIsRefusedWithoutReadingIt) {
  const std::string fifo = (m_dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), m_dir.string()}) {
    EXPECT_EQ(LoadError(path), "the state file " + path + " is not usable: it is not a regular file");
  }
}

// The largest state a layout can hold loads; one byte more is refused before it is read.
TEST_F(StateFileLoadTest, TheSizeLimitIsTheLargestStateOfTheLayout) {
  const MemoryLayout layout = Layout();
  std::vector<MemoryBlock> largest;
  for (std::uint32_t group = 0; group < layout.maxBlocks; ++group) {
    // Each block has the longest netId and a group of its own, which keeps the four blocks
    // distinct. Together they fill the layout's cap.
    largest.push_back({std::string(device::kMaxNetIdLength, 'n'), 801, group, std::vector<char>(8, 'b')});
  }
  const std::string text = EncodeState(largest, 8);
  ASSERT_EQ(text.size(), device::MaxStateSize(layout));
  { std::ofstream(m_path, std::ios::binary) << text; }
  EXPECT_EQ(device::LoadState(m_path, layout), largest);

  // Growing the file appends a zero byte. The message must give the size, so the refusal comes
  // from the length and not from decoding.
  std::filesystem::resize_file(m_path, text.size() + 1);
  EXPECT_EQ(LoadError(m_path), "the state file " + m_path + " is not usable: it is " + std::to_string(text.size() + 1) +
                                   " bytes, more than a state of this layout can be (" + std::to_string(text.size()) +
                                   ")");
  // A huge sparse file is refused as fast as that.
  std::filesystem::resize_file(m_path, std::uintmax_t{1} << 40);
  EXPECT_NE(LoadError(m_path).find("bytes, more than a state of this layout can be"), std::string::npos);
}

TEST(StateFileTest, ANetIdIsAtMostAsLongAsTheDeviceTakesOne) {
  for (const std::size_t length : {device::kMaxNetIdLength, device::kMaxNetIdLength + 1}) {
    // The encoder takes a netId of 257 bytes without complaint; the limit is enforced on decoding.
    // The block is otherwise valid, so the length alone decides.
    const std::string text = EncodeState({{std::string(length, 'n'), 801, 1, std::vector<char>(8, 0)}}, 8);
    EXPECT_EQ(ErrorOf(text), length <= device::kMaxNetIdLength
                                 ? ""
                                 : "the state file f is not usable: it holds a netId of 257 bytes, over the limit "
                                   "of 256")
        << length;
  }
}

using StateLockTest = StateFolder;

TEST_F(StateLockTest, ASecondClaimOnTheFileIsRefusedUntilTheFirstIsGone) {
  {
    const device::StateLock first(m_path);
    try {
      const device::StateLock second(m_path);
      ADD_FAILURE() << "a second lock on one state file";
    } catch (const StateFileError& e) {
      // Both claims come from this process, so the holder named in the message is our own process
      // id.
      EXPECT_EQ(std::string(e.what()), "the state file " + m_path + " is in use by another device (process " +
                                           std::to_string(::getpid()) + ")");
    }
    // Another state file in the same folder is another claim.
    const device::StateLock other((m_dir / "other.state").string());
  }
  // The inner scope has ended and released the first lock, so the same path can be claimed again.
  EXPECT_NO_THROW(device::StateLock again(m_path));
}

using StateKeeperTest = StateFolder;

// While the state cannot be saved, a write is refused and changes nothing; once a save
// succeeds, writes are taken again, and the one taken before the failure is in the file.
TEST_F(StateKeeperTest, WritesAreHeldWhileTheStateCannotBeSaved) {
  const std::filesystem::path folder = m_dir / "not-yet";
  const std::string path = (folder / "memory.state").string();
  DeviceMemory memory(Layout());
  // The folder does not exist yet, so saves fail at creating the temporary file. The 5 ms interval
  // makes the failure, and later the recovery, show up quickly.
  device::StateKeeper keeper(memory, path, std::chrono::milliseconds(5), true);
  ASSERT_EQ(memory.Write({"a", 801, 1, 0}, "x"), device::MemoryStatus::kOk);
  // One deadline of 3 seconds covers both waiting loops, so the second has only what the first
  // left over.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (memory.HoldReason().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_NE(memory.HoldReason().find("cannot create the state file " + path + ".tmp"), std::string::npos)
      << memory.HoldReason();
  EXPECT_EQ(memory.Write({"a", 801, 1, 1}, "y"), device::MemoryStatus::kWritesHeld);
  // Writing nothing stores nothing, and is not refused.
  EXPECT_EQ(memory.Write({"a", 801, 1, 1}, ""), device::MemoryStatus::kOk);
  std::string bytes;
  ASSERT_EQ(memory.Read({"a", 801, 1, 0}, 2, bytes), device::MemoryStatus::kOk);
  // Reads still work during the hold. The zero at offset 1 shows that the refused "y" left no
  // trace, while the earlier "x" stayed.
  EXPECT_EQ(bytes, std::string("x\0", 2));

  // Creating the folder removes the cause of the failure. Nothing else is called, so the keeper
  // has to retry by itself to lift the hold.
  std::filesystem::create_directories(folder);
  while (!memory.HoldReason().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(memory.HoldReason(), "");
  EXPECT_EQ(memory.Write({"a", 801, 1, 1}, "y"), device::MemoryStatus::kOk);
  // Stop comes before the load because the "y" just written may not have been saved by the
  // interval yet.
  EXPECT_TRUE(keeper.Stop());
  const std::vector<MemoryBlock> saved = device::LoadState(path, Layout());
  ASSERT_EQ(saved.size(), 1u);
  // "x" was written before the failure and "y" after it, at offsets 0 and 1. The length 2 is
  // needed because the block's bytes are not a C string.
  EXPECT_EQ(std::string(saved[0].bytes.data(), 2), "xy");
}

// A stop that cannot save says so.
TEST_F(StateKeeperTest, AStopThatCannotSaveFails) {
  DeviceMemory memory(Layout());
  // With an interval of an hour, no periodic save is due during the test, so the failure has to
  // come from the save that Stop makes. The folder "gone" is never created.
  device::StateKeeper keeper(memory, (m_dir / "gone" / "memory.state").string(), std::chrono::hours(1), true);
  ASSERT_EQ(memory.Write({"a", 801, 1, 0}, "x"), device::MemoryStatus::kOk);
  EXPECT_FALSE(keeper.Stop());
}

}  // namespace
