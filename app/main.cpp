#include "app/StartUserInterface.h"
#include "settings/RunCommandLine.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A copy: the application object created later takes its own options out of argv.
    const std::vector<std::string> arguments(argv, argv + argc);
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);

    // Before any Qt application object: the settings commands need no display.
    if (const std::optional<int32_t> exitCode = Lirvo::RunCommandLine(argc, pointers.data()))
        return *exitCode;

    return Lirvo::StartUserInterface(argc, argv, arguments);
}
