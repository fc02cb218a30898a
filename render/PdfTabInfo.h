#pragma once

#include "platform/FileIdentity.h"
#include "render/PageRecord.h"
#include "render/TabGeneration.h"

#include <QString>
#include <mupdf/fitz.h>

#include <mutex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Lirvo {

// The state of one open document in one tab. Owned through shared_ptr by the window's tab map and,
// while it runs, by each coroutine working on the tab (the coroutine frame returns to the UI thread
// before it lets go, so the document is always dropped there). Thread-pool lambdas get raw pointers.
//
// Generation rule: see TabGeneration; advancing `generation` also stops the tab's renders in flight.
class PdfTabInfo {
public:
    // Opens the document with the window's base context (UI thread). Throws SystemError when MuPDF
    // cannot open it or it needs a user password; nothing exists then.
    PdfTabInfo(fz_context* context, const std::string& utf8Path);
    // The same for a PDF held in memory: the bytes are copied into the document's own buffer, so
    // they need not outlive the call.
    PdfTabInfo(fz_context* context, std::span<const unsigned char> pdfBytes);
    ~PdfTabInfo(); // drops the document; the base context must still exist

    PdfTabInfo(const PdfTabInfo&) = delete;
    PdfTabInfo& operator=(const PdfTabInfo&) = delete;

    QString title = QStringLiteral("unknown");
    std::vector<PageRecord> pages;
    int32_t currentPage = 0; // 1-based; 0 while the tab has no pages
    double requestedZoom = 1.0;
    double appliedZoom = 1.0;
    int32_t rotation = 0;
    TabGeneration generation;
    fz_context* const context;
    fz_document* document = nullptr;
    int32_t pageCount = 0;
    std::vector<fz_rect> pageBounds;
    uint64_t documentId = 0;
    int32_t keepFrom = 0;
    int32_t keepTo = -1;
    // Held by a worker for as long as it uses `document`: page renders for the screen and for a print
    // job may run at the same time, and MuPDF lets only one thread use a document at a time.
    std::mutex documentUse;
    // The file the document was opened from, taken right after opening (none for bytes): nothing the
    // program writes may land on it.
    const std::optional<FileIdentity> file;
};

} // namespace Lirvo
