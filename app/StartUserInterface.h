#pragma once

namespace Lirvo {

// Runs the user interface until it ends and returns the process exit code. Called only when the
// command line held no settings command.
int StartUserInterface(int argc, char** argv);

} // namespace Lirvo
