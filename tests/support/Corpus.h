#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// One row of the corpus's INDEX.tsv.
struct CorpusEntry {
    std::string file;     // relative to the corpus folder
    std::string pages;    // as mutool counted them, or a note such as "NA"
    std::string category; // e.g. "encrypted-userpw", "malformed-unopenable"
};

// The rows of INDEX.tsv, found by its header's column names; empty when it cannot be read.
inline std::vector<CorpusEntry> CorpusIndex()
{
    std::ifstream index(CorpusFile("INDEX.tsv"));
    std::vector<CorpusEntry> entries;
    const auto split = [](const std::string& line) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');)
            cells.push_back(cell);
        return cells;
    };
    std::string line;
    if (!std::getline(index, line))
        return entries;
    const std::vector<std::string> header = split(line);
    const auto column = [&](const char* name) {
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == name)
                return i;
        return header.size();
    };
    const size_t file = column("file"), pages = column("pages"), category = column("category");
    const size_t needed = std::max({file, pages, category});
    if (needed >= header.size())
        return entries;
    while (std::getline(index, line)) {
        const std::vector<std::string> row = split(line);
        if (row.size() > needed)
            entries.push_back({row[file], row[pages], row[category]});
    }
    return entries;
}

} // namespace LirvoTest

// Ends the current test as skipped when the corpus is absent.
#define LIRVO_SKIP_WITHOUT_CORPUS()                                                      \
    do {                                                                                 \
        if (!LirvoTest::HasCorpus())                                                     \
            GTEST_SKIP() << "no third-party corpus at " << LIRVO_CORPUS_DIR;             \
    } while (false)
