#pragma once

// A window printing through the print seam into PDF files, for the tests that drive the print button.

#include "viewer/MainWindow.h"
#include "viewer/PrintRequest.h"

#include <mupdf/fitz.h>

#include <QColor>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;

namespace LirvoTest {

// The names in `folder`, hidden ones too (where a half-written file could hide).
QStringList FolderNames(const QString& folder);

class WindowPrintFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // A window showing a document of `colours`, one solid page each, at the top of the document.
    void start(const std::vector<QColor>& colours, fz_rect box = {0, 0, 300, 400});
    void startWith(const QString& path, int32_t pageCount);
    // Opens `path` in a new tab, which is then shown.
    void openAnother(const QString& path, int32_t pageCount);

    QAbstractButton* printButton();
    QString takeMessage(QMessageBox::Icon* icon = nullptr);
    // Waits until the job has printed at least one sheet.
    QProgressDialog* progressAfterFirstSheet();
    // Prints through the seam into `output`; `setUp` may choose pages or paper first.
    void print(const QString& output, const std::function<void(QPrinter&)>& setUp = {});
    bool printDone();

    QTemporaryDir folder;
    std::unique_ptr<Lirvo::MainWindow> window;
    int choices = 0;
};

} // namespace LirvoTest
