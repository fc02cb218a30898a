#include "app/StartUserInterface.h"

#include "app/App.h"
#include "app/PlatformStartGuard.h"
#include "render/FreedHeapMemory.h"

#include <QByteArrayList>

#include <optional>

namespace Lirvo {

int StartUserInterface(int argc, char** argv, const std::vector<std::string>& arguments)
{
    // Kept as bytes: decoding would turn a file name that is not UTF-8 into one that names nothing.
    QByteArrayList copied;
    for (const std::string& argument : arguments)
        copied.push_back(QByteArray::fromStdString(argument));
    MapLargeHeapBlocksApart(); // before the application object starts its threads
    std::optional<App> app;
    {
        const PlatformStartGuard guard;
        app.emplace(argc, argv, copied);
    }
    return app->Run();
}

} // namespace Lirvo
