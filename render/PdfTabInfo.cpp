#include "render/PdfTabInfo.h"

#include "platform/SystemError.h"

namespace Lirvo {

PdfTabInfo::PdfTabInfo(fz_context* context, const std::string& utf8Path) : context(context)
{
    fz_document* volatile opened = nullptr;
    bool failed = false;
    volatile bool locked = false;
    fz_try(context) {
        opened = fz_open_document(context, utf8Path.c_str());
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
    document = opened;
}

PdfTabInfo::~PdfTabInfo()
{
    fz_drop_document(context, document);
}

} // namespace Lirvo
