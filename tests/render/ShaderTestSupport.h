#pragma once
// What the shader tests draw with: material parameters set field by field, and the
// renderer's reports.
#include "core/Color.h"
#include "core/Console.h"
#include "render/shader/ShaderParams.h"
#include <string>
#include <vector>

// The reports on the channel "Render" while the object lives (the unfilled seams of
// parts not built yet report on none and are left out).
class RenderReports {
public:
    // Those naming a shader.
    static size_t AboutShaders() {
        size_t n = 0;
        for (const std::string& line : Lines()) n += line.find("shader") != std::string::npos;
        return n;
    }
    RenderReports() : mOld(SetConsoleReportWatcher(&Record)) { Lines().clear(); }
    ~RenderReports() { SetConsoleReportWatcher(mOld); }
    RenderReports(const RenderReports&) = delete;
    RenderReports& operator=(const RenderReports&) = delete;
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Record(int, const char* channel, const String& text) {
        if (channel && std::string(channel) == "Render") Lines().push_back(text.c_str());
    }
    ConsoleReportWatcher mOld;
};

class MaterialParams : public ShaderParams {
public:
    float GetBumpHeight() const override { return bumpHeight; }
    D3DTexture* GetBumpMap() const override { return bumpMap; }
    D3DTexture* GetLightMap() const override { return lightMap; }
    float GetEccentricity() const override { return eccentricity; }
    Color GetSpecularColor() const override { return specular; }
    Color GetAmbientColor() const override { return ambient; }
    bool IsSelfIlluminated() const override { return selfLit; }
    int GetAlphaMode() const override { return alphaMode; }
    D3DTexture* GetEnvMap() const override { return envMap; }
    float GetReflectivity() const override { return reflectivity; }
    Vector3 GetBoundingBoxCenter() const override { return center; }
    const String& GetLightingGroup() const override { return group; }

    float bumpHeight = 0.0f, eccentricity = 0.0f, reflectivity = 0.0f;
    D3DTexture *bumpMap = nullptr, *lightMap = nullptr, *envMap = nullptr;
    Color specular{0, 0, 0, 1}, ambient{0, 0, 0, 1};
    bool selfLit = false;
    int alphaMode = 0;
    Vector3 center;
    String group;
};
