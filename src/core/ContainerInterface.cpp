#include "core/ContainerInterface.h"

#include <cstdio>

#include "core/Seams.h"
#include "core/String.h"
#include "meta/MetaReport.h"

String ContainerIndexName(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "Element: %d", index);
    return String(text);
}

int gScriptHeldContainers = 0;

// A script's hold takes nothing of the container; it is only counted, so that
// containers end without a look for script objects while scripts hold none.
MetaOpResult MetaOp_ContainerScriptLock(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    ++gScriptHeldContainers;
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_ContainerScriptUnlock(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    --gScriptHeldContainers;
    return eMetaOpSuccess;
}

void ContainerInterface::ReleaseScriptHolds() { Seams::ScriptForgetObject(this); }

void ContainerReportNoKey(MetaClassDescription* keyDescription) {
    String text = "No key given for an entry of a map keyed by \"";
    text += keyDescription && keyDescription->mpTypeName ? keyDescription->mpTypeName : "";
    text += "\"; nothing stored\n";
    MetaReport(0, nullptr, text.c_str());
}
