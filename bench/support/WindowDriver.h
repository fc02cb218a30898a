#pragma once

// Driving the real main window from a benchmark, as the tests' probes do: waits through the event
// loop and reads of what the page view shows.

#include "viewer/MemoryBound.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lirvo {
class MainWindow;
class PdfTabInfo;
} // namespace Lirvo

namespace LirvoBench {

// Runs the event loop until `condition` holds; false after `timeoutMs` (two minutes by default).
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 120000);

std::shared_ptr<Lirvo::PdfTabInfo> Shown(const Lirvo::MainWindow& window);

// The visible pages of the shown tab (indices from 0), or none.
std::vector<int32_t> VisiblePages(const Lirvo::MainWindow& window);

// Every visible page shows a bitmap at the level it is wanted at now, and no document loads (the
// pump may still render the neighbours).
bool VisiblePagesAtWantedLevel(const Lirvo::MainWindow& window);

// Zooms the shown tab in with the window's + button until it shows at `zoom` or more, and waits until
// its visible pages show at that zoom; ends the benchmark when they never do.
void ZoomInTo(Lirvo::MainWindow& window, float zoom);
// Steps to the next page with the window's button and waits until it shows sharp and the render pump
// rests; ends the benchmark when it never does.
void StepToNextPage(Lirvo::MainWindow& window);

// Puts the window on the offscreen platform at display scale `scale`; call before the application
// object exists.
void UseOffscreenDisplay(const char* scale);
// Puts the window on the X server named by DISPLAY, where it pays for painting as a user's window
// does, at display scale `scale`; on the offscreen platform when DISPLAY is not set. Returns the
// platform's name for the benchmark to print.
const char* UseXServerWhenSet(const char* scale);

// FILE [--OPTION N] of a benchmark, in either order: the file and the option's value, `fallback` when
// it is not given. A count below 1, no file or anything else prints the usage and ends the program
// with code 2.
struct FileAndCount {
    std::string file;
    int count;
};
FileAndCount ParseFileAndCount(int argc, char** argv, const char* option, int fallback, const char* usage);
// [--OPTION N] of a benchmark that takes no file, checked as ParseFileAndCount checks it.
int ParseCount(int argc, char** argv, const char* option, int fallback, const char* usage);

// Ends the benchmark with code 1, naming the program and what went wrong.
[[noreturn]] void Fail(const char* message);

// The peak resident memory of this process so far, in MiB.
double PeakResidentMiB();

// The program's memory bound (see MemoryBound).
inline constexpr double ViewerMemoryBoundMiB = double(Lirvo::MemoryBound::Total) / double(Lirvo::MemoryBound::MiB);

} // namespace LirvoBench
