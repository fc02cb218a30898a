#include "render/JpegDecoderMemory.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace Lirvo {

void LimitJpegDecoderMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // JPEGMEM counts thousands of bytes.
        ::setenv("JPEGMEM", std::to_string(JpegDecoderMemoryLimit / 1000).c_str(), 1);
    });
}

} // namespace Lirvo
