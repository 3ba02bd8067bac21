#include "scene/LightGroup.h"

#include "app/Console.h"
#include "render/LightInstance.h"
#include "scene/Agent.h"

void LightGroup::RemoveLight(LightInstance* light) {
    const size_t before = mLights.size();
    mLights.remove(light);
    if (mLights.size() == before || !light) return;
    ConsoleReportf(1, nullptr, "%s", light->mpAgent ? light->mpAgent->GetName().c_str() : "");
}
