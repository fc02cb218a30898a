#include "render/TabGeneration.h"

#include <utility>

namespace Lirvo {

int64_t TabGeneration::advance()
{
    const int64_t next = value.fetch_add(1) + 1;
    // Advanced first: a callback that looks at the generation finds the new one.
    std::exchange(currentWork, std::stop_source()).request_stop();
    return next;
}

} // namespace Lirvo
