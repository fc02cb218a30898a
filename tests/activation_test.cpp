/*
 * Table tests for ReadActivation and HasPdfExtension. Each ReadActivation case gives an argument
 * list and expects one of two results. A plain path is resolved against "/docs", normalised and
 * put in pendingPath. A file: URI sets isFileActivation and puts a decoded local path in
 * activationFile, or nothing when the URI is not local or holds a NUL. Paths are compared as
 * bytes, never as text.
 */
#include "viewer/Activation.h"

#include "support/ReadableBytes.h"

#include <QByteArray>
#include <QByteArrayList>

#include <gtest/gtest.h>

using namespace Lirvo;
using LirvoTest::Readable;

namespace {

TEST(ReadActivation, Table)
{
    // Only the second argument is read, as the "ignored.pdf" case shows; an empty one gives no
    // path at all.
    struct Case {
        QByteArrayList arguments;
        bool fileActivation;
        QByteArray activationFile;
        QByteArray pendingPath;
    } cases[] = {
        {{"lirvo"}, false, {}, {}},
        {{"lirvo", ""}, false, {}, {}},
        {{"lirvo", "report.pdf"}, false, {}, "/docs/report.pdf"},
        {{"lirvo", "./a/../b.pdf", "ignored.pdf"}, false, {}, "/docs/b.pdf"},
        {{"lirvo", "../../../x.pdf"}, false, {}, "/x.pdf"},
        {{"lirvo", "/abs//dir/./f.PDF"}, false, {}, "/abs/dir/f.PDF"},
        {{"lirvo", "sub/dir/"}, false, {}, "/docs/sub/dir"},
        {{"lirvo", "notes.txt"}, false, {}, "/docs/notes.txt"}, // the type is tested on opening
        // Names are bytes: Latin-1 ones, which are no UTF-8, come through unchanged.
        {{"lirvo", "caf\xe9.pdf"}, false, {}, "/docs/caf\xe9.pdf"},
        {{"lirvo", "/d\xe9j\xe0/./../d\xe9j\xe0//\xff.pdf"}, false, {}, "/d\xe9j\xe0/\xff.pdf"},
        {{"lirvo", "file:///tmp/My%20Doc%25.pdf"}, true, "/tmp/My Doc%.pdf", {}},
        {{"lirvo", "file:///tmp/R%C3%A9sum%C3%A9.txt"}, true, "/tmp/R\xc3\xa9sum\xc3\xa9.txt", {}},
        {{"lirvo", "file:///tmp/caf%E9.pdf"}, true, "/tmp/caf\xe9.pdf", {}}, // decoded to bytes, not text
        {{"lirvo", "file:///tmp/caf\xe9.pdf"}, true, "/tmp/caf\xe9.pdf", {}}, // unescaped bytes stay bytes
        {{"lirvo", "file:///tmp/caf\xc3\xa9.pdf"}, true, "/tmp/caf\xc3\xa9.pdf", {}},
        {{"lirvo", "FILE:///tmp/a.pdf"}, true, "/tmp/a.pdf", {}},
        {{"lirvo", "file://localhost/tmp/a.pdf"}, true, "/tmp/a.pdf", {}},
        {{"lirvo", "file://elsewhere/tmp/a.pdf"}, true, {}, {}}, // not a local file: nothing, no fallback
        {{"lirvo", "file:relative.pdf"}, true, {}, {}},
        {{"lirvo", "file:///tmp/a.pdf%00.pdf"}, true, {}, {}}, // cut at the NUL it would be /tmp/a.pdf
        {{"lirvo", "file:///tmp/a.pdf%00"}, true, {}, {}},
        {{"lirvo", "file://localhost"}, true, {}, {}},
        {{"lirvo", "file://localhost/tmp/a.pdf%00.pdf"}, true, {}, {}},
    };
    for (const Case& c : cases) {
        // With base "/docs", "./a/../b.pdf" becomes "/docs/b.pdf", and "../../../x.pdf" stops at
        // the root as "/x.pdf".
        const Activation activation = ReadActivation(c.arguments, "/docs");
        const std::string label = Readable(c.arguments.join(' '));
        EXPECT_EQ(activation.isFileActivation, c.fileActivation) << label;
        EXPECT_EQ(activation.activationFile, c.activationFile) << label;
        EXPECT_EQ(activation.pendingPath, c.pendingPath) << label;
    }
}

TEST(HasPdfExtension, Table)
{
    struct Case {
        QByteArray path;
        bool expected;
    } cases[] = {
        {"a.pdf", true},       {"a.PDF", true},          {"/x/y/A.Pdf", true}, {".pdf", true},
        {"a.pdfx", false},     {"a.pd", false},          {"pdf", false},       {"", false},
        {"a.pdf.txt", false},  {"/dir.pdf/file", false}, {"a.", false},        {"a pdf", false},
        {"caf\xe9.pdf", true}, {"a.pdf\xe9", false},     {"/d\xe9.pdf/x", false},
    };
    // Only the last extension counts, and its case is ignored: "a.pdf.txt" and "/dir.pdf/file"
    // fail, while ".pdf" alone passes.
    for (const Case& c : cases)
        EXPECT_EQ(HasPdfExtension(c.path), c.expected) << Readable(c.path);
}

} // namespace
