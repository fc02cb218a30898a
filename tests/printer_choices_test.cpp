// A job option as one argument of `lp -o`: plain values as they are, values the print system's option
// parser would split or unescape quoted, and names it cannot take left out.
#include "viewer/PrinterChoices.h"

#include <gtest/gtest.h>

using namespace Lirvo;

namespace {

TEST(PrinterChoices, LpOptionArgumentTable)
{
    struct Case {
        const char* name;
        PrinterJobOption option;
        QString expected;
    } cases[] = {
        {"a plain value", {"number-up", "2"}, "number-up=2"},
        {"a list stays a list", {"job-sheets", "none,none"}, "job-sheets=none,none"},
        {"an empty value", {"job-billing", ""}, "job-billing="},
        {"spaces are quoted", {"job-billing", "Dept 7"}, "job-billing=\"Dept 7\""},
        {"quotes and backslashes are escaped", {"job-billing", "a\"b\\c'd"}, "job-billing=\"a\\\"b\\\\c'd\""},
        {"braces do not open a collection", {"job-billing", "{x}"}, "job-billing=\"{x}\""},
        {"a driver option keeps its case", {"InputSlot", "Tray1"}, "InputSlot=Tray1"},
        {"a name with a space is left out", {"bad name", "1"}, ""},
        {"a name with an equals sign is left out", {"a=b", "1"}, ""},
        {"an empty name is left out", {"", "1"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LpOptionArgument(c.option), c.expected);
    }
}

} // namespace
