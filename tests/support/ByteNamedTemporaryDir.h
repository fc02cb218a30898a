#pragma once

#include <QTemporaryDir>

namespace LirvoTest {

// A temporary folder that may hold names that are not UTF-8 (say Latin-1 "caf\xe9.pdf"). QTemporaryDir
// removes its folder through decoded names, which cannot name those files, and so leaves the folder
// behind; this one removes it by the names' bytes.
class ByteNamedTemporaryDir : public QTemporaryDir {
public:
    ByteNamedTemporaryDir();
    ~ByteNamedTemporaryDir();

    ByteNamedTemporaryDir(const ByteNamedTemporaryDir&) = delete;
    ByteNamedTemporaryDir& operator=(const ByteNamedTemporaryDir&) = delete;
};

} // namespace LirvoTest
