#pragma once

// Driving the real main window from a benchmark, as the tests' probes do: waits through the event
// loop and reads of what the page view shows.

#include <functional>
#include <memory>
#include <vector>

namespace Lirvo {
class MainWindow;
class PdfTabInfo;
} // namespace Lirvo

namespace LirvoBench {

// Runs the event loop until `condition` holds; false after two minutes.
bool WaitFor(const std::function<bool()>& condition);

std::shared_ptr<Lirvo::PdfTabInfo> Shown(const Lirvo::MainWindow& window);

// The visible pages of the shown tab (indices from 0), or none.
std::vector<int32_t> VisiblePages(const Lirvo::MainWindow& window);

// Every visible page shows a bitmap at the level it is wanted at now, and no document loads (the
// pump may still render the neighbours).
bool VisiblePagesAtWantedLevel(const Lirvo::MainWindow& window);

} // namespace LirvoBench
