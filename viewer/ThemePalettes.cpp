/*
 * Builds the program's light and dark QPalette values from lists of role and colour pairs.
 * BuildPalette writes each role of the first list into the Active, Inactive and Disabled groups
 * alike, then overwrites the Disabled group with the second list. LightPalette and DarkPalette
 * each pass both lists. Both set the same twenty roles, and their disabled lists dim the text-like
 * roles and give Highlight its own colour. The order inside BuildPalette matters: the disabled
 * changes must come second, or the first loop would overwrite them.
 */
#include "viewer/ThemePalettes.h"

#include <initializer_list>
#include <utility>

namespace Lirvo {

namespace {

using RoleColours = std::initializer_list<std::pair<QPalette::ColorRole, QColor>>;

// Active and inactive windows look alike; the disabled group takes the same colours except for the
// roles listed in `disabledChanges`.
QPalette BuildPalette(RoleColours colours, RoleColours disabledChanges)
{
    QPalette palette;
    // Example: WindowText with text ends up in all three groups; then the disabled list replaces
    // only the Disabled entry with dimmed.
    for (const auto& [role, colour] : colours) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, role, colour);
    }
    // A role listed only here gets a Disabled colour and nothing in Active or Inactive.
    for (const auto& [role, colour] : disabledChanges)
        palette.setColor(QPalette::Disabled, role, colour);
    return palette;
}

} // namespace

QPalette LightPalette()
{
    // text serves WindowText, Text, ButtonText and ToolTipText; accent serves Highlight and Link;
    // dimmed serves most disabled roles. Changing one of these constants moves every role that
    // uses it.
    const QColor text(0x1b, 0x1b, 0x1b);
    const QColor accent(0x00, 0x5f, 0xb8);
    const QColor dimmed(0xa0, 0xa0, 0xa0);
    // In this palette the disabled list leaves HighlightedText alone, so disabled highlighted text
    // keeps Qt::white on the disabled Highlight colour.
    return BuildPalette(
        {
            {QPalette::Window, QColor(0xf3, 0xf3, 0xf3)},
            {QPalette::WindowText, text},
            {QPalette::Base, Qt::white},
            {QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7)},
            {QPalette::Text, text},
            {QPalette::PlaceholderText, QColor(0x6b, 0x6b, 0x6b)},
            {QPalette::Button, QColor(0xfb, 0xfb, 0xfb)},
            {QPalette::ButtonText, text},
            {QPalette::BrightText, Qt::white},
            {QPalette::Light, Qt::white},
            {QPalette::Midlight, QColor(0xec, 0xec, 0xec)},
            {QPalette::Mid, QColor(0xc8, 0xc8, 0xc8)},
            {QPalette::Dark, QColor(0xa0, 0xa0, 0xa0)},
            {QPalette::Shadow, QColor(0x76, 0x76, 0x76)},
            {QPalette::Highlight, accent},
            {QPalette::HighlightedText, Qt::white},
            {QPalette::Link, accent},
            {QPalette::LinkVisited, QColor(0x6b, 0x2f, 0xba)},
            {QPalette::ToolTipBase, QColor(0xf9, 0xf9, 0xf9)},
            {QPalette::ToolTipText, text},
        },
        {
            {QPalette::WindowText, dimmed},
            {QPalette::Text, dimmed},
            {QPalette::PlaceholderText, dimmed},
            {QPalette::ButtonText, dimmed},
            {QPalette::Highlight, QColor(0x91, 0x91, 0x91)},
            {QPalette::Link, dimmed},
            {QPalette::LinkVisited, dimmed},
        });
}

// Sets the same twenty roles as LightPalette, each with its own colour. Its disabled list adds
// HighlightedText, so disabled highlighted text is not left black.
QPalette DarkPalette()
{
    const QColor text(Qt::white);
    const QColor accent(0x60, 0xcd, 0xff);
    const QColor dimmed(0x78, 0x78, 0x78);
    return BuildPalette(
        {
            {QPalette::Window, QColor(0x20, 0x20, 0x20)},
            {QPalette::WindowText, text},
            {QPalette::Base, QColor(0x1c, 0x1c, 0x1c)},
            {QPalette::AlternateBase, QColor(0x26, 0x26, 0x26)},
            {QPalette::Text, text},
            {QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0)},
            {QPalette::Button, QColor(0x2d, 0x2d, 0x2d)},
            {QPalette::ButtonText, text},
            // Qt wants it far from WindowText.
            {QPalette::BrightText, Qt::black},
            {QPalette::Light, QColor(0x45, 0x45, 0x45)},
            {QPalette::Midlight, QColor(0x3a, 0x3a, 0x3a)},
            {QPalette::Mid, QColor(0x1a, 0x1a, 0x1a)},
            {QPalette::Dark, QColor(0x14, 0x14, 0x14)},
            {QPalette::Shadow, Qt::black},
            // A light accent on dark ground carries dark text.
            {QPalette::Highlight, accent},
            {QPalette::HighlightedText, Qt::black},
            {QPalette::Link, accent},
            {QPalette::LinkVisited, QColor(0xd0, 0xa8, 0xff)},
            {QPalette::ToolTipBase, QColor(0x2b, 0x2b, 0x2b)},
            {QPalette::ToolTipText, text},
        },
        {
            {QPalette::WindowText, dimmed},
            {QPalette::Text, dimmed},
            {QPalette::PlaceholderText, dimmed},
            {QPalette::ButtonText, dimmed},
            {QPalette::Highlight, QColor(0x4a, 0x4a, 0x4a)},
            {QPalette::HighlightedText, QColor(0xa0, 0xa0, 0xa0)},
            {QPalette::Link, dimmed},
            {QPalette::LinkVisited, dimmed},
        });
}

} // namespace Lirvo
