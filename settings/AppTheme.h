#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace Lirvo {

// Stored and exchanged only by its exact names; the numbers are used in memory and as selector indexes.
enum class AppTheme : int32_t {
    Default = 0,
    Light = 1,
    Dark = 2,
};

// 1 "Light", 2 "Dark", any other value "Default".
QString AppThemeName(AppTheme theme);

// Exact, case-sensitive comparison of the whole text; no trimming.
std::optional<AppTheme> ParseAppTheme(QStringView text);

} // namespace Lirvo
