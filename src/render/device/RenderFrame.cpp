#include "render/device/RenderFrame.h"

#include "app/GameWindow.h"
#include "core/Seams.h"
#include "render/device/DeviceCreation.h"
#include "render/device/RenderDevice.h"
#include "scene/Scene.h"

namespace {
int gNesting = 0;
} // namespace

int GetRenderFrameNesting() { return gNesting; }

void RenderFrame() {
    ++gNesting;
    if (gNesting == 1 && GameWindow::Get()) {
        RenderDevice::Clear();
        // A hook may close the window: it is looked up again before each use.
        if (GameWindow* window = GameWindow::Get()) window->CallModePreRender();
        for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene)) {
            if (scene->mbHidden || !RenderDevice::BeginScene()) continue;
            scene->Render();
            Seams::FlushDebugLines();
            RenderDevice::EndScene();
            RenderDevice::ClearDepth();
        }
        if (RenderDevice::BeginScene()) {
            if (GameWindow* window = GameWindow::Get()) window->CallModeOverlay();
            RenderDevice::EndScene();
        }
        PresentFrame();
        if (GameWindow* window = GameWindow::Get()) window->CallModePostPresent();
    }
    --gNesting;
}
