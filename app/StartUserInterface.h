#pragma once

#include <string>
#include <vector>

namespace Lirvo {

// Runs the user interface until it ends and returns the process exit code. Called only when the
// command line held no settings command; `arguments` is the untouched copy of the command line.
int StartUserInterface(int argc, char** argv, const std::vector<std::string>& arguments);

} // namespace Lirvo
