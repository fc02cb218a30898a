#pragma once

#include <QIcon>

namespace Lirvo {

// The symbol every tab carries, empty or not.
QIcon DocumentIcon();

} // namespace Lirvo
