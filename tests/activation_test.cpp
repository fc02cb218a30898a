#include "viewer/Activation.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

using namespace Lirvo;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

TEST(ReadActivation, Table)
{
    struct Case {
        QStringList arguments;
        bool fileActivation;
        QString activationFile;
        QString pendingPath;
    } cases[] = {
        {{"lirvo"}, false, {}, {}},
        {{"lirvo", ""}, false, {}, {}},
        {{"lirvo", "report.pdf"}, false, {}, "/docs/report.pdf"},
        {{"lirvo", "./a/../b.pdf", "ignored.pdf"}, false, {}, "/docs/b.pdf"},
        {{"lirvo", "../../../x.pdf"}, false, {}, "/x.pdf"},
        {{"lirvo", "/abs//dir/./f.PDF"}, false, {}, "/abs/dir/f.PDF"},
        {{"lirvo", "sub/dir/"}, false, {}, "/docs/sub/dir"},
        {{"lirvo", "notes.txt"}, false, {}, "/docs/notes.txt"}, // the type is tested on opening
        {{"lirvo", "file:///tmp/My%20Doc%25.pdf"}, true, "/tmp/My Doc%.pdf", {}},
        {{"lirvo", "file:///tmp/R%C3%A9sum%C3%A9.txt"}, true, QString::fromUtf8("/tmp/Résumé.txt"), {}},
        {{"lirvo", "FILE:///tmp/a.pdf"}, true, "/tmp/a.pdf", {}},
        {{"lirvo", "file://localhost/tmp/a.pdf"}, true, "/tmp/a.pdf", {}},
        {{"lirvo", "file://elsewhere/tmp/a.pdf"}, true, {}, {}}, // not a local file: nothing, no fallback
        {{"lirvo", "file:relative.pdf"}, true, {}, {}},
    };
    for (const Case& c : cases) {
        const Activation activation = ReadActivation(c.arguments, "/docs");
        const QString label = c.arguments.join(' ');
        EXPECT_EQ(activation.isFileActivation, c.fileActivation) << label.toStdString();
        EXPECT_EQ(activation.activationFile, c.activationFile) << label.toStdString();
        EXPECT_EQ(activation.pendingPath, c.pendingPath) << label.toStdString();
    }
}

TEST(HasPdfExtension, Table)
{
    struct Case {
        const char* path;
        bool expected;
    } cases[] = {
        {"a.pdf", true},       {"a.PDF", true},          {"/x/y/A.Pdf", true}, {".pdf", true},
        {"a.pdfx", false},     {"a.pd", false},          {"pdf", false},       {"", false},
        {"a.pdf.txt", false},  {"/dir.pdf/file", false}, {"a.", false},        {"a pdf", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasPdfExtension(QString::fromUtf8(c.path)), c.expected) << c.path;
}

} // namespace
