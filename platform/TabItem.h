#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

namespace Lirvo {

class TabStrip;

// One tab of a TabStrip, with a stable identity: indices shift when tabs close, items do not. The
// window keys its tab map by the item's address. Owned by the strip while it is in it; a removed item
// is deleted later (deleteLater), so it stays valid until control returns to the event loop.
// UI thread only.
class TabItem : public QObject {
    Q_OBJECT

public:
    explicit TabItem(const QString& header = {}, const QIcon& icon = {}, QObject* parent = nullptr);

    QString header() const { return header_; }
    void setHeader(const QString& header);
    QIcon icon() const { return icon_; }
    void setIcon(const QIcon& icon);

    TabStrip* strip() const { return strip_; } // null when the item is in no strip

private:
    friend class TabStrip;
    QString header_;
    QIcon icon_;
    TabStrip* strip_ = nullptr;
};

} // namespace Lirvo
