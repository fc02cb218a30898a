/*
 * Supplies the current style's standard file icon for document tabs.
 */
#include "viewer/DocumentIcon.h"

#include <QApplication>
#include <QStyle>

namespace Lirvo {

QIcon DocumentIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

} // namespace Lirvo
