/*
 * Words the diagnostics of meta operations and passes them to the console; a convert failure goes
 * through the general report, at level 0 and without a channel.
 */
#include "meta/MetaReport.h"

#include "core/Console.h"
#include "core/String.h"
#include "meta/MetaClassDescription.h"

void MetaReport(int level, const char* channel, const char* text)
{
    ConsoleReport(level, channel, String(text));
}

void MetaReportConvertFailure(MetaClassDescription* from, MetaClassDescription* to)
{
    String text = "Don't know how to convert from \"";
    // A null description or name leaves empty quotes.
    text += from && from->mpTypeName ? from->mpTypeName : "";
    text += "\" to \"";
    text += to && to->mpTypeName ? to->mpTypeName : "";
    text += "\".\n";
    MetaReport(0, nullptr, text.c_str());
}
