#include "app/StartUserInterface.h"

#include "app/App.h"

#include <QFile>

namespace Lirvo {

int StartUserInterface(int argc, char** argv, const std::vector<std::string>& arguments)
{
    QStringList decoded;
    for (const std::string& argument : arguments)
        decoded.push_back(QFile::decodeName(QByteArray::fromStdString(argument)));
    App app(argc, argv, decoded);
    return app.Run();
}

} // namespace Lirvo
