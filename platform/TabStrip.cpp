/*
 * Wraps a QTabBar with an add button and keeps items_ as a parallel list of TabItem pointers in
 * the bar's order, so each tab index maps to a stable item. Insertion, removal and drag moves
 * update items_ alongside the bar. Insertion and removal change the list before calling the bar,
 * because the bar reports currentChanged from inside those calls. onCurrentChanged turns bar
 * indices into items and emits selectionChanged only when selected_ really differs. Show and hide
 * events feed the WindowPresence behind loaded.
 */
#include "platform/TabStrip.h"

#include "platform/TabItem.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace Lirvo {

TabStrip::TabStrip(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)), addButton_(new QToolButton(this))
{
    bar_->setObjectName(QStringLiteral("TabBar"));
    bar_->setTabsClosable(true);
    bar_->setMovable(true);
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(true);
    bar_->setDocumentMode(true);
    bar_->setElideMode(Qt::ElideRight);
    addButton_->setObjectName(QStringLiteral("AddTabButton"));
    addButton_->setText(QStringLiteral("+"));
    addButton_->setToolTip(tr("New tab"));
    addButton_->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(addButton_);
    layout->addStretch(1);

    connect(bar_, &QTabBar::currentChanged, this, &TabStrip::onCurrentChanged);
    connect(bar_, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (TabItem* item = itemAt(index))
            emit tabCloseRequested(item);
    });
    // The bar has already moved its tab; this mirrors it so items_ stays in the bar's order.
    // Example: A, B, C with from 0 and to 2 become B, C, A.
    connect(bar_, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (from < 0 || to < 0 || from >= count() || to >= count())
            return;
        TabItem* item = items_[from];
        items_.erase(items_.begin() + from);
        items_.insert(items_.begin() + to, item);
    });
    connect(addButton_, &QToolButton::clicked, this, [this] { emit addTabButtonClicked(); });
}

TabStrip::~TabStrip()
{
    // Items are children of the strip and go with it; nothing is reported while it dies.
    QSignalBlocker block(bar_);
}

void TabStrip::appendItem(TabItem* item)
{
    insertItem(count(), item);
}

void TabStrip::insertItem(int index, TabItem* item)
{
    // A null item, or one already in any strip (this one included), is refused, so no item is ever
    // listed twice.
    if (!item || item->strip_)
        return;
    index = std::clamp(index, 0, count());
    item->setParent(this);
    item->strip_ = this;
    // Our list first: QTabBar reports currentChanged from inside insertTab.
    items_.insert(items_.begin() + index, item);
    bar_->insertTab(index, item->icon(), item->header());
    bar_->setTabToolTip(index, item->header());
}

bool TabStrip::removeItem(TabItem* item)
{
    const int index = indexOf(item);
    if (index < 0)
        return false;
    // Our list first: QTabBar reports the new current index from inside removeTab.
    items_.erase(items_.begin() + index);
    item->strip_ = nullptr;
    bar_->removeTab(index);
    if (selected_ == item) {
        // QTabBar did not report (no change of index left): settle the selection here.
        onCurrentChanged(bar_->currentIndex());
    }
    // Deletion is deferred so the item stays valid for the rest of this call and for receivers
    // that were just given it as previous.
    item->deleteLater();
    return true;
}

int TabStrip::indexOf(const TabItem* item) const
{
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

TabItem* TabStrip::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

void TabStrip::setSelectedItem(TabItem* item)
{
    const int index = indexOf(item);
    if (index >= 0)
        bar_->setCurrentIndex(index);
}

void TabStrip::onCurrentChanged(int index)
{
    // Index -1 (no tab left) maps to null, so removing the last tab reports a change of selection
    // to none.
    TabItem* current = itemAt(index);
    if (current == selected_)
        return;
    TabItem* previous = selected_;
    selected_ = current;
    emit selectionChanged(previous, current);
}

void TabStrip::itemChanged(TabItem* item)
{
    const int index = indexOf(item);
    if (index < 0)
        return;
    // The tooltip repeats the header because ElideRight may cut the text shown on the tab.
    bar_->setTabText(index, item->header());
    bar_->setTabIcon(index, item->icon());
    bar_->setTabToolTip(index, item->header());
}

void TabStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // loaded is emitted only when presence_ reports this show as an entry.
    if (presence_.entered(*event))
        emit loaded();
}

void TabStrip::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    presence_.left(*this, *event);
}

} // namespace Lirvo
