/*
 * Draws one frame of the open scenes and keeps a count of the calls in progress. A call made from
 * inside a frame, say by a mode hook, only raises and lowers that count and draws nothing.
 */
#include "render/device/RenderFrame.h"

#include "core/Seams.h"
#include "platform/MainWindow.h"
#include "render/device/DeviceCreation.h"
#include "render/device/RenderDevice.h"
#include "scene/Scene.h"

namespace {
int gNesting = 0;
} // namespace

int GetRenderFrameNesting() { return gNesting; }

void RenderFrame() {
    ++gNesting;
    if (gNesting == 1 && MainWindow::Get()) {
        RenderDevice::Clear();
        // A hook may close the window: it is looked up again before each use.
        if (MainWindow* window = MainWindow::Get()) window->CallModePreRender();
        for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene)) {
            // Hidden is tested first, so no bracket opens for a skipped scene; a failed BeginScene
            // gets no EndScene.
            if (scene->mbHidden || !RenderDevice::BeginScene()) continue;
            scene->Render();
            Seams::FlushDebugLines();
            RenderDevice::EndScene();
            RenderDevice::ClearDepth();
        }
        if (RenderDevice::BeginScene()) {
            if (MainWindow* window = MainWindow::Get()) window->CallModeOverlay();
            RenderDevice::EndScene();
        }
        PresentFrame();
        if (MainWindow* window = MainWindow::Get()) window->CallModePostPresent();
    }
    --gNesting;
}
