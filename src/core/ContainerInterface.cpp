#include "core/ContainerInterface.h"

#include <cstdio>

#include "core/String.h"
#include "meta/MetaReport.h"

String ContainerIndexName(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "Element: %d", index);
    return String(text);
}

MetaOpResult MetaOp_ContainerScriptLock(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_ContainerScriptUnlock(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

void ContainerReportNoKey(MetaClassDescription* keyDescription) {
    String text = "No key given for an entry of a map keyed by \"";
    text += keyDescription && keyDescription->mpTypeName ? keyDescription->mpTypeName : "";
    text += "\"; nothing stored\n";
    MetaReport(0, nullptr, text.c_str());
}
