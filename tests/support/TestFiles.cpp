/*
 * Reads and writes whole files for tests, reporting trouble through gtest; ReadJsonObject builds
 * on ReadFile.
 */
#include "TestFiles.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace LirvoTest {

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // An ASSERT here returns from WriteFile only, so the calling test runs on unless it checks for
    // a fatal failure.
    ASSERT_TRUE(out.good()) << path;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QJsonObject ReadJsonObject(const std::filesystem::path& path)
{
    const std::optional<std::string> bytes = ReadFile(path);
    // A file that cannot be opened gives an empty object and no failure.
    if (!bytes)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes), &error);
    // EXPECT rather than ASSERT, so a bad file is recorded and an object, possibly empty, is still
    // returned.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path << ": " << *bytes;
    EXPECT_TRUE(document.isObject()) << path;
    return document.object();
}

} // namespace LirvoTest
