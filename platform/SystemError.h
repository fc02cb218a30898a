#pragma once

#include <stdexcept>
#include <string>

namespace Lirvo {

// The one exception type of the program: a failure of a system or library call with its error code
// (an errno value, or one of the codes below). It is caught at the edges, never across Qt's event loop.
class SystemError : public std::runtime_error {
public:
    static constexpr int MuPdfFailure = -1000; // MuPDF raised an error
    static constexpr int InvalidData = -1001;  // input that does not have the expected form

    explicit SystemError(int code, const std::string& what = {})
        : std::runtime_error(what.empty() ? "error " + std::to_string(code) : what), code_(code) {}

    int code() const noexcept { return code_; }

private:
    int code_;
};

} // namespace Lirvo
