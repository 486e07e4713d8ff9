// The standard descriptors of a program started with some of them closed: opened on /dev/null
// in the mode that makes their use fail, so that nothing the program opens later takes their
// numbers, and each program's output checked, so that a closed stdout fails the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "StandardDescriptors.h"

namespace {

// What a forked child found after the call, as bits of its exit code: 1 the call failed, 2 a
// descriptor that was closed is not /dev/null in the refusing mode, 4 one that was open is not
// the same file as before, 8 a new file took one of their numbers.
int ChildAfterClosing(const std::vector<int>& closed) {
  const pid_t pid = fork();
  if (pid == 0) {
    struct stat before[3]{};
    for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
    for (int fd : closed) close(fd);
    int result = cmdline::OpenStandardDescriptors() ? 0 : 1;
    struct stat null {};
    stat("/dev/null", &null);
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat now {};
      const bool open = fstat(fd, &now) == 0;
      const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (wasClosed) {
        const int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
        char byte = 'x';
        const bool refused =
            fd == 0 ? read(fd, &byte, 1) == -1 && errno == EBADF : write(fd, &byte, 1) == -1 && errno == EBADF;
        if (!open || now.st_rdev != null.st_rdev || mode != (fd == 0 ? O_WRONLY : O_RDONLY) || !refused) result |= 2;
      } else if (!open || now.st_ino != before[fd].st_ino || now.st_dev != before[fd].st_dev) {
        result |= 4;
      }
    }
    const int next = open("/dev/null", O_RDONLY);
    if (next <= 2) result |= 8;
    _exit(result);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(StandardDescriptors, EachClosedOneIsOpenedOnNullAndTheOpenOnesStay) {
  const std::vector<std::vector<int>> rows = {{}, {0}, {1}, {2}, {0, 1}, {1, 2}, {0, 2}, {0, 1, 2}};
  for (const auto& closed : rows) {
    std::string which;
    for (int fd : closed) which += std::to_string(fd) + " ";
    EXPECT_EQ(ChildAfterClosing(closed), 0) << "closed: " << which;
  }
}

// Each program told to print its version with stdout closed: the line goes nowhere, and the
// program says so by its exit code.
TEST(StandardDescriptors, EveryProgramFailsWhenItsOutputCannotBeWritten) {
  for (const char* program : {QUENDAL_CLI_PATH, QUENDAL_DEVICE_PATH, QUENDAL_APP_PATH}) {
    const testsupport::ProcessResult closed =
        testsupport::RunProcess("/bin/sh", {"-c", "exec \"$0\" --version >&-", program}, std::chrono::seconds(20));
    EXPECT_EQ(closed.exitCode, 1) << program << ": " << closed.err;
    const testsupport::ProcessResult open =
        testsupport::RunProcess("/bin/sh", {"-c", "exec \"$0\" --version", program}, std::chrono::seconds(20));
    EXPECT_EQ(open.exitCode, 0) << program << ": " << open.err;
    EXPECT_FALSE(open.out.empty()) << program;
  }
}

}  // namespace
