// Writes the scanned documents the memory benchmarks read, so that builds side by side read one file:
//
//   write_scanned_document FILE [--pages N] [--quality Q] [--progressive] [--upright]
//
// By default 18 pages as print_memory_bench makes them (see ScannedDocument.h); --upright leaves out
// the /Rotate 90.
#include "ScannedDocument.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const auto usage = [] {
        std::fprintf(stderr, "usage: write_scanned_document FILE [--pages N] [--quality Q] [--progressive] [--upright]\n");
        return 2;
    };
    if (argc < 2 || argv[1][0] == '-')
        return usage();
    int pages = 18;
    LirvoBench::ScanStyle style;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc)
            pages = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc)
            style.quality = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--progressive") == 0)
            style.progressive = true;
        else if (std::strcmp(argv[i], "--upright") == 0)
            style.sideways = false;
        else
            return usage();
    }
    if (pages < 1 || style.quality < 1 || style.quality > 100)
        return usage();
    if (!LirvoBench::WriteScannedDocument(QString::fromLocal8Bit(argv[1]), pages, style)) {
        std::fprintf(stderr, "write_scanned_document: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
