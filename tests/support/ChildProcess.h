#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace LirvoTest {

struct ChildResult {
    int exitCode = -1; // -1 when the child did not exit normally (signal)
    std::string out;   // everything written to stdout
    std::string err;   // everything written to stderr
};

// Pointers to the characters of each of `strings`, then a null one, as argv and envp are: valid while
// `strings` lives unchanged.
std::vector<char*> NullTerminated(std::vector<std::string>& strings);

// Runs program with arguments (argv[0] is the program) in the current environment changed by
// `environment`: a value sets the variable, no value removes it. Waits for the child; stdout and
// stderr are captured through files in captureFolder. Throws std::runtime_error when it cannot start.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
    const std::map<std::string, std::optional<std::string>>& environment, const std::string& captureFolder);

} // namespace LirvoTest
