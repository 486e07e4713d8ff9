// Fails the test run when a test leaves component objects alive: every reference that a
// component or fake handed out must have been released by the end of the test.
#pragma once

namespace testsupport {
// Call once before RUN_ALL_TESTS.
void InstallLiveObjectCheck();
// The exit code of the run: rc, or 1 when some test leaked objects.
int LiveObjectCheckedResult(int rc);
}  // namespace testsupport
