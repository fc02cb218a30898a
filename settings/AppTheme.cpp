/*
 * Maps themes to their stored names and back; parsing compares against the same names, so each
 * theme round-trips.
 */
#include "settings/AppTheme.h"

namespace Lirvo {

QString AppThemeName(AppTheme theme)
{
    switch (theme) {
    case AppTheme::Light:
        return QStringLiteral("Light");
    case AppTheme::Dark:
        return QStringLiteral("Dark");
    default:
        return QStringLiteral("Default");
    }
}

std::optional<AppTheme> ParseAppTheme(QStringView text)
{
    // Only the three named values are tried, so no other number can come back.
    for (AppTheme theme : {AppTheme::Default, AppTheme::Light, AppTheme::Dark}) {
        if (text == AppThemeName(theme))
            return theme;
    }
    return std::nullopt;
}

} // namespace Lirvo
