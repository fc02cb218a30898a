#include "render/PdfTabInfo.h"

#include "platform/SystemError.h"

namespace Lirvo {

PdfTabInfo::PdfTabInfo(fz_context* context, const std::string& utf8Path) : context(context)
{
    fz_document* volatile opened = nullptr;
    bool failed = false;
    fz_try(context) {
        opened = fz_open_document(context, utf8Path.c_str());
    }
    fz_catch(context) {
        failed = true;
    }
    if (failed || !opened)
        throw SystemError(SystemError::MuPdfFailure, "cannot open document");
    document = opened;
}

PdfTabInfo::~PdfTabInfo()
{
    fz_drop_document(context, document);
}

} // namespace Lirvo
