#pragma once

#include <cstdio>
#include <cstdlib>

namespace LirvoFuzz {

// A property every input must keep. A broken one aborts, which libFuzzer reports as a crash with the
// input that broke it.
inline void Require(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

} // namespace LirvoFuzz
