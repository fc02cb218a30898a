#include "ByteNamedTemporaryDir.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace LirvoTest {

ByteNamedTemporaryDir::ByteNamedTemporaryDir()
{
    setAutoRemove(false);
}

ByteNamedTemporaryDir::~ByteNamedTemporaryDir()
{
    if (!isValid())
        return;
    // std::filesystem on POSIX takes a path's bytes as they are.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
}

} // namespace LirvoTest
