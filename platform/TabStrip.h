#pragma once

#include "platform/WindowPresence.h"

#include <QWidget>

#include <vector>

class QTabBar;
class QToolButton;

namespace Lirvo {

class TabItem;

// The tab strip over a QTabBar: closable tabs, an add ("+") button after them, and one stable
// TabItem per tab. The page content is one shared view elsewhere; a tab carries none.
//
// selectionChanged(previous, current) is emitted only when the selected item really changes (QTabBar
// also reports an index change when a tab left of the current one is removed); `previous` may be an
// item that has just been removed. Removing the selected tab selects a neighbour, as QTabBar does;
// removing the last one leaves no selection (current null).
// UI thread only.
class TabStrip : public QWidget {
    Q_OBJECT

public:
    explicit TabStrip(QWidget* parent = nullptr);
    ~TabStrip() override;

    // The strip takes the item (reparents it). Inserting into an empty strip selects the item.
    void appendItem(TabItem* item);
    void insertItem(int index, TabItem* item); // index clamped to 0..count
    // Removes the item's tab; false when the item is not in this strip. The item is deleted later.
    bool removeItem(TabItem* item);

    int count() const { return int(items_.size()); }
    int indexOf(const TabItem* item) const; // -1 when absent
    TabItem* itemAt(int index) const;        // null when out of range
    const std::vector<TabItem*>& items() const { return items_; }

    TabItem* selectedItem() const { return selected_; }
    void setSelectedItem(TabItem* item); // an item not in the strip is ignored

    QTabBar* tabBar() const { return bar_; }
    QToolButton* addButton() const { return addButton_; }
    bool isLoaded() const { return presence_.isLoaded(); }

signals:
    void selectionChanged(Lirvo::TabItem* previous, Lirvo::TabItem* current);
    void addTabButtonClicked();
    void tabCloseRequested(Lirvo::TabItem* item);
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class TabItem;
    void itemChanged(TabItem* item);
    void onCurrentChanged(int index);

    QTabBar* bar_;
    QToolButton* addButton_;
    std::vector<TabItem*> items_; // in the bar's order
    TabItem* selected_ = nullptr;
    WindowPresence presence_;
};

} // namespace Lirvo
