/*
 * Stores a tab's header and icon, and while the item is in a strip, asks that strip to refresh the
 * tab after each change.
 */
#include "platform/TabItem.h"

#include "platform/TabStrip.h"

namespace Lirvo {

TabItem::TabItem(const QString& header, const QIcon& icon, QObject* parent)
    : QObject(parent), header_(header), icon_(icon)
{
}

void TabItem::setHeader(const QString& header)
{
    header_ = header;
    if (strip_)
        strip_->itemChanged(this);
}

void TabItem::setIcon(const QIcon& icon)
{
    icon_ = icon;
    if (strip_)
        strip_->itemChanged(this);
}

} // namespace Lirvo
