#pragma once

#include <filesystem>
#include <string>

namespace LirvoTest {

// Third-party PDFs live beside the project, not in it; a clone of the project alone has none, and
// the tests that read them skip.
inline std::string CorpusFile(const std::string& name)
{
    return std::string(LIRVO_CORPUS_DIR) + "/" + name;
}

inline bool HasCorpus()
{
    return std::filesystem::is_directory(LIRVO_CORPUS_DIR);
}

} // namespace LirvoTest

// Ends the current test as skipped when the corpus is absent.
#define LIRVO_SKIP_WITHOUT_CORPUS()                                                      \
    do {                                                                                 \
        if (!LirvoTest::HasCorpus())                                                     \
            GTEST_SKIP() << "no third-party corpus at " << LIRVO_CORPUS_DIR;             \
    } while (false)
