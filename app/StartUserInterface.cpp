#include "app/StartUserInterface.h"

namespace Lirvo {

// The window does not exist yet: end quietly.
int StartUserInterface(int, char**)
{
    return 0;
}

} // namespace Lirvo
