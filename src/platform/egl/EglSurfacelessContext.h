#pragma once
// The headless OpenGL context: EGL on Mesa's surfaceless platform, no config and no
// surface, so it draws into framebuffer objects only. It needs no display, which makes
// it the context of tests, CI and the default back end.
#include "platform/GLContext.h"

#include <memory>
#include <string>

class EglSurfacelessContext final : public GLContext {
public:
    // A 3.3 core context, or null with the reason in `problem`.
    static std::unique_ptr<EglSurfacelessContext> Create(std::string& problem);
    ~EglSurfacelessContext() override;

    bool HasWindow() const override { return false; }
    void GetDrawableSize(int& width, int& height) const override { width = height = 0; }
    void GetClientPosition(int& x, int& y) const override { x = y = 0; }
    void SetSwapInterval(int) override {}
    void Swap() override {}
    std::string Describe() const override { return "EGL surfaceless"; }

private:
    EglSurfacelessContext() = default;
    bool Activate() override;
    void* mDisplay = nullptr;
    void* mContext = nullptr;
};
