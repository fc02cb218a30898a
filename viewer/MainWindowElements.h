#pragma once

class QAbstractButton;
class QFrame;
class QLabel;
class QWidget;

namespace Lirvo {

class DropPanel;
class PageNumberBox;
class PageRepeater;
class PageScroller;
class TabStrip;
class TitleBarArea;

// The named elements of the window markup that the window keeps. Each is set once when the markup
// is connected and lives as long as the window (the widgets are its children).
struct MainWindowElements {
    QFrame* BackgroundLayer = nullptr;
    QWidget* MainWindowUI = nullptr;
    QFrame* AboutFrame = nullptr;
    QWidget* SettingsOverlay = nullptr;
    QFrame* SettingsFrame = nullptr;
    ::Lirvo::TitleBarArea* TitleBarArea = nullptr;
    ::Lirvo::PageScroller* PageScroller = nullptr;
    ::Lirvo::DropPanel* EmptyTabPanel = nullptr;
    QAbstractButton* OpenButton = nullptr;
    QWidget* DropHint = nullptr;
    ::Lirvo::PageRepeater* PageRepeater = nullptr;
    QAbstractButton* ZoomInButton = nullptr;
    QAbstractButton* ZoomOutButton = nullptr;
    QAbstractButton* RotateButton = nullptr;
    QAbstractButton* TwoPageButton = nullptr;
    QAbstractButton* PrintButton = nullptr;
    ::Lirvo::TabStrip* Tabs = nullptr;
    // Held by the bindings as their targets; kept here too so tests and the window can reach them.
    ::Lirvo::PageNumberBox* PageNumberBox = nullptr;
    QLabel* PageCountRun = nullptr;
};

} // namespace Lirvo
