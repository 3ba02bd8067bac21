#include "meta/MetaReport.h"

#include "core/String.h"
#include "meta/MetaClassDescription.h"

void MetaReport(int, const char*, const char*)
{
    // Console not wired yet: the text is discarded, as the console's sink does.
}

void MetaReportConvertFailure(MetaClassDescription* from, MetaClassDescription* to)
{
    String text = "Don't know how to convert from \"";
    text += from && from->mpTypeName ? from->mpTypeName : "";
    text += "\" to \"";
    text += to && to->mpTypeName ? to->mpTypeName : "";
    text += "\".\n";
    MetaReport(0, nullptr, text.c_str());
}
