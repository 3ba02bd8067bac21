#pragma once
// Diagnostics of the meta operations: they set the console's level and
// channel and hand over the text.
class MetaClassDescription;

void MetaReport(int level, const char* channel, const char* text);
// "Don't know how to convert from \"<from>\" to \"<to>\".\n"
void MetaReportConvertFailure(MetaClassDescription* from, MetaClassDescription* to);
