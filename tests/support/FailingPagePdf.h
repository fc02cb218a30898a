#pragma once

#include <QColor>
#include <QString>

#include <vector>

namespace LirvoTest {

// `colours` as solid 300 x 400 pages, page `failing` (0-based) replaced by one that cannot be rendered:
// an image that asks for far more memory than a render may take. Fails the calling test when the file
// cannot be written.
void WritePagesWithFailingPdf(const QString& path, const std::vector<QColor>& colours, int failing);

} // namespace LirvoTest
