// The settings file's reader on any bytes: it gives no values or string values, and the values it
// reads come back unchanged from the bytes Save writes for them.
#include "Require.h"
#include "settings/FileSettingsStore.h"

#include <cstddef>
#include <cstdint>

using lirvo::FileSettingsStore;
using LirvoFuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<FileSettingsStore::Values> values = FileSettingsStore::ParseValues(bytes);
    if (!values)
        return 0;
    Require(FileSettingsStore::ParseValues(FileSettingsStore::SerializeValues(*values)) == values,
            "saved values read back unchanged");
    return 0;
}
