#pragma once

// Shared by the preload library StopAfterFileCalls and the tests that load it into a child process.
namespace LirvoTest {

// The number N of write() and rename() calls after which the process ends; unset, it never does.
inline constexpr char StopAfterFileCallsVariable[] = "LIRVO_TEST_STOP_AFTER_FILE_CALLS";

// The exit code of a process ended by the library, so a test tells it from a normal end.
inline constexpr int StoppedExitCode = 86;

} // namespace LirvoTest
