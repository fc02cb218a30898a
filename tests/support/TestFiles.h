#pragma once

#include <QJsonObject>

#include <filesystem>
#include <optional>
#include <string>

namespace LirvoTest {

// Writes bytes to a file, creating its folders; a failure fails the test.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The whole file, or nothing when it cannot be opened.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// The file parsed as a JSON object; a missing file gives an empty object, a file that is not a JSON
// object fails the test.
QJsonObject ReadJsonObject(const std::filesystem::path& path);

} // namespace LirvoTest
