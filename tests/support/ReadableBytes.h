#pragma once

#include <QByteArray>

#include <cstdio>
#include <ostream>
#include <string>

namespace LirvoTest {

// Path bytes as they read in a failure message: printable ASCII as it is, every other byte as \xHH.
inline std::string Readable(const QByteArray& bytes)
{
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7f && value != '\\') {
            text += byte;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", value);
            text += escape;
        }
    }
    return text;
}

} // namespace LirvoTest

// Found by argument-dependent lookup: QByteArray lives in the global namespace.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << LirvoTest::Readable(bytes) << '"';
}
