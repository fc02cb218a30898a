#include "app/StartUserInterface.h"

#include "app/App.h"
#include "app/PlatformStartGuard.h"

#include <QFile>

#include <optional>

namespace Lirvo {

int StartUserInterface(int argc, char** argv, const std::vector<std::string>& arguments)
{
    QStringList decoded;
    for (const std::string& argument : arguments)
        decoded.push_back(QFile::decodeName(QByteArray::fromStdString(argument)));
    std::optional<App> app;
    {
        const PlatformStartGuard guard;
        app.emplace(argc, argv, decoded);
    }
    return app->Run();
}

} // namespace Lirvo
