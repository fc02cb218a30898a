#include "render/PdfTabInfo.h"

#include "platform/SystemError.h"

namespace Lirvo {

namespace {

// Runs `open` in a MuPDF try frame, so that a path and bytes fail alike: SystemError, nothing open.
template <typename Open>
fz_document* OpenOrThrow(fz_context* context, Open open)
{
    fz_document* volatile opened = nullptr;
    bool failed = false;
    volatile bool locked = false;
    fz_try(context) {
        opened = open();
        // MuPDF has already tried the empty user password; a file that still needs one would show
        // blank pages, and the viewer has no prompt to ask for it.
        locked = fz_needs_password(context, opened);
    }
    fz_catch(context) {
        failed = true;
    }
    if (failed || locked || !opened) {
        fz_drop_document(context, opened);
        throw SystemError(SystemError::MuPdfFailure, locked ? "document needs a password" : "cannot open document");
    }
    return opened;
}

// The document holds the stream and the stream the buffer, so the copy lives as long as the document.
// Raises MuPDF errors; call it inside a try frame.
fz_document* OpenPdfBytes(fz_context* context, std::span<const unsigned char> bytes)
{
    fz_buffer* buffer = fz_new_buffer_from_copied_data(context, bytes.data(), bytes.size());
    fz_stream* volatile stream = nullptr;
    fz_document* volatile document = nullptr;
    fz_try(context) {
        stream = fz_open_buffer(context, buffer);
        document = fz_open_document_with_stream(context, "application/pdf", stream);
    }
    fz_always(context) {
        fz_drop_stream(context, stream);
        fz_drop_buffer(context, buffer);
    }
    fz_catch(context) {
        fz_rethrow(context);
    }
    return document;
}

} // namespace

PdfTabInfo::PdfTabInfo(fz_context* context, const std::string& utf8Path)
    : context(context), document(OpenOrThrow(context, [&] { return fz_open_document(context, utf8Path.c_str()); })),
      file(IdentifyFile(QByteArray::fromStdString(utf8Path)))
{
}

PdfTabInfo::PdfTabInfo(fz_context* context, std::span<const unsigned char> pdfBytes)
    : context(context), document(OpenOrThrow(context, [&] { return OpenPdfBytes(context, pdfBytes); }))
{
}

PdfTabInfo::~PdfTabInfo()
{
    fz_drop_document(context, document);
}

} // namespace Lirvo
