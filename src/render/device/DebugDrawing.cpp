/*
 * Draws coloured debug shapes by building DebugVertex arrays and passing them to DrawPrimitiveUP.
 * The RenderDevice shapes are submitted at once and, apart from DrawArrow's blend mode, set no
 * states themselves, so the caller's transform and vertex format matter. AddDebugSphere instead
 * queues world-space lines in one shared vector. FlushDebugLines sets its own states, sends the
 * queue as a single line list and empties it, so lines must be added again for the next flush.
 */
#include "render/device/DebugDrawing.h"

#include "render/device/BuiltInResources.h"
#include "render/device/RenderDevice.h"

#include <cmath>
#include <cstring>

namespace {

// Position, then packed colour: the order kDebugFvf demands. The size is also the stride of the
// draws, so padding would break them.
struct DebugVertex {
    float x, y, z;
    uint32_t color;
};
static_assert(sizeof(DebugVertex) == 16);

constexpr uint32_t kDebugFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr int kCurveSteps = 32;
constexpr float kPi = 3.14159265358979f;

std::vector<DebugLine>& Queue() {
    // Allocated once and never freed, so the queue stays usable while other static objects are
    // destroyed at exit.
    static std::vector<DebugLine>& queue = *new std::vector<DebugLine>;
    return queue;
}

DebugVertex V(const Vector3& p, uint32_t color) { return {p.x, p.y, p.z, color}; }

template <size_t N>
void Draw(D3DPRIMITIVETYPE type, uint32_t primitives, const DebugVertex (&vertices)[N]) {
    RenderDevice::DrawPrimitiveUP(type, primitives, vertices, sizeof(DebugVertex));
}

// The point of an arc or pie: (0, 0, r) turned by `degrees` about -Y.
Vector3 CirclePoint(float radius, float degrees) {
    // 0 degrees gives (0, 0, r) and 90 degrees gives (-r, 0, 0).
    const float a = degrees * kPi / 180.0f;
    return Vector3(-std::sin(a) * radius, 0.0f, std::cos(a) * radius);
}

// From `from` in 32 steps towards `to` (stopping 0.001 short), then `to` itself.
int CurvePoints(DebugVertex* out, float radius, float from, float to, uint32_t color) {
    // From 0 to 90 the step is 2.8125 degrees: 32 points from 0 to 87.1875, then 90, so out needs
    // room for 33. Equal or descending angles leave just the end point.
    const float step = (to - from) / kCurveSteps;
    int n = 0;
    // Summing the step can drift, so the 0.001 margin keeps a point from landing almost on the end
    // point, and the limit on n protects the array.
    if (step > 0.0f)
        for (float angle = from; angle < to - 0.001f && n < kCurveSteps; angle += step)
            out[n++] = V(CirclePoint(radius, angle), color);
    out[n++] = V(CirclePoint(radius, to), color);
    return n;
}

} // namespace

void RenderDevice::DrawBox(const Color& color, const Vector3& a, const Vector3& b) {
    const uint32_t c = PackColor(color);
    // Corner i takes x from b when bit 0 is set, y from bit 1, z from bit 2.
    auto k = [&](int i) {
        return V(Vector3(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z), c);
    };
    // Each face as a quad of corners in fan order.
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    DebugVertex v[36];
    int n = 0;
    // 6 faces of 2 triangles make 36 vertices. The faces turn the same way round seen from
    // outside, so culling treats them alike; exchanging a and b along one axis reverses that.
    for (const auto& f : kFaces)
        for (int i : {f[0], f[1], f[2], f[0], f[2], f[3]}) v[n++] = k(i);
    Draw(D3DPT_TRIANGLELIST, 12, v);
}

void RenderDevice::DrawBoxOutline(const Color& color, const Vector3& a, const Vector3& b) {
    const uint32_t c = PackColor(color);
    // Each strip draws three sides of one face and a neighbouring strip draws the fourth, so 4
    // strips of 3 segments cover the 12 edges without repeating one.
    const DebugVertex strips[4][4] = {
        {V({b.x, b.y, b.z}, c), V({b.x, b.y, a.z}, c), V({a.x, b.y, a.z}, c), V({a.x, b.y, b.z}, c)},
        {V({b.x, b.y, a.z}, c), V({b.x, a.y, a.z}, c), V({a.x, a.y, a.z}, c), V({a.x, b.y, a.z}, c)},
        {V({b.x, a.y, a.z}, c), V({b.x, a.y, b.z}, c), V({a.x, a.y, b.z}, c), V({a.x, a.y, a.z}, c)},
        {V({b.x, a.y, b.z}, c), V({b.x, b.y, b.z}, c), V({a.x, b.y, b.z}, c), V({a.x, a.y, b.z}, c)},
    };
    for (const auto& strip : strips) Draw(D3DPT_LINESTRIP, 3, strip);
}

void RenderDevice::DrawTriangle(const Color& color, const Vector3& a, const Vector3& b, const Vector3& c,
                                bool filled) {
    const uint32_t k = PackColor(color);
    if (filled) {
        const DebugVertex v[3] = {V(a, k), V(b, k), V(c, k)};
        Draw(D3DPT_TRIANGLELIST, 1, v);
    } else {
        const DebugVertex v[4] = {V(a, k), V(b, k), V(c, k), V(a, k)};
        Draw(D3DPT_LINESTRIP, 3, v);
    }
}

void RenderDevice::DrawQuad(const Color& color, const Vector3& a, const Vector3& b, const Vector3& c,
                            const Vector3& d, bool filled) {
    const uint32_t k = PackColor(color);
    if (filled) {
        // The corners come row by row, not around the rim: b and c end the shared diagonal. The
        // outline below therefore goes a, b, d, c and back to a.
        const DebugVertex v[6] = {V(a, k), V(b, k), V(c, k), V(b, k), V(c, k), V(d, k)};
        Draw(D3DPT_TRIANGLELIST, 2, v);
    } else {
        const DebugVertex v[5] = {V(a, k), V(b, k), V(d, k), V(c, k), V(a, k)};
        Draw(D3DPT_LINESTRIP, 4, v);
    }
}

void RenderDevice::DrawLine(const Color& color, const Vector3& start, const Vector3& end) {
    DrawLine(color, color, start, end);
}

void RenderDevice::DrawLine(const Color& startColor, const Color& endColor, const Vector3& start,
                            const Vector3& end) {
    const float dx = end.x - start.x, dy = end.y - start.y, dz = end.z - start.z;
    // Compares squared length: lines shorter than 0.001 units are dropped.
    if (dx * dx + dy * dy + dz * dz < 1e-6f) return;
    const DebugVertex v[2] = {V(start, PackColor(startColor)), V(end, PackColor(endColor))};
    Draw(D3DPT_LINELIST, 1, v);
}

void RenderDevice::DrawArc(const Color& color, float radius, float startAngle, float endAngle) {
    DebugVertex v[kCurveSteps + 1];
    const int n = CurvePoints(v, radius, startAngle, endAngle, PackColor(color));
    // A single point, from equal or descending angles, draws nothing.
    if (n > 1) DrawPrimitiveUP(D3DPT_LINESTRIP, uint32_t(n - 1), v, sizeof(DebugVertex));
}

void RenderDevice::DrawPie(const Color& color, float radius, float angle1, float angle2) {
    const uint32_t c = PackColor(color);
    DebugVertex v[kCurveSteps + 2];
    v[0] = V(Vector3(0, 0, 0), c);
    // Sorted because CurvePoints gives one point for a descending range; callers may pass the
    // angles in either order.
    const float low = angle1 < angle2 ? angle1 : angle2, high = angle1 < angle2 ? angle2 : angle1;
    const int n = CurvePoints(v + 1, radius, low, high, c);
    // A pie of no width is one point: a degenerate triangle from the centre.
    if (n == 1) v[2] = v[1];
    // The centre and n rim points make n - 1 triangles, 32 for the full 33 points.
    DrawPrimitiveUP(D3DPT_TRIANGLEFAN, uint32_t(n > 1 ? n - 1 : 1), v, sizeof(DebugVertex));
}

void RenderDevice::DrawArrow(const Color& color) {
    const uint32_t c = PackColor(color);
    // Alpha test and blending off.
    SetBlendMode(kBlendNormal);
    // The arrow runs 1 unit along +Z from the origin: a shaft to 0.75, then four triangles from
    // the tip to a square of half-width 0.075, with no base.
    const DebugVertex shaft[2] = {V({0, 0, 0}, c), V({0, 0, 0.75f}, c)};
    Draw(D3DPT_LINESTRIP, 1, shaft);
    const float e = 0.075f;
    const DebugVertex tip = V({0, 0, 1}, c);
    const DebugVertex head[12] = {tip, V({e, e, 0.75f}, c),   V({-e, e, 0.75f}, c),  tip, V({-e, e, 0.75f}, c),
                                  V({-e, -e, 0.75f}, c), tip, V({-e, -e, 0.75f}, c), V({e, -e, 0.75f}, c), tip,
                                  V({e, -e, 0.75f}, c),  V({e, e, 0.75f}, c)};
    Draw(D3DPT_TRIANGLELIST, 4, head);
}

void RenderDevice::DrawAxes(const Color&, const Quaternion& rotation, float alpha) {
    // The half turn about Y reverses X and Z: with an identity rotation the red tip is at (-1.5,
    // 0, 0) and the blue one at (0, 0, -1.5).
    Quaternion halfTurn;
    halfTurn.SetAxisAngle(Vector3(0, 1, 0), kPi);
    const Quaternion turn = rotation * halfTurn;
    const float length = 1.5f, head = 1.3f, spread = 0.1f;
    // Expects alpha from 0 to 1: 0.5 gives 127, so 0x7F in the top byte. The Color parameter is
    // ignored, as the axes have fixed colours.
    const uint32_t a = uint32_t(int(alpha * 255.0f)) << 24;
    const struct {
        Vector3 axis, side1, side2;
        uint32_t rgb;
    } axes[3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0xFF0000},
                 {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 0x00FF00},
                 {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0x0000FF}};
    for (const auto& axis : axes) {
        const uint32_t c = a | axis.rgb;
        const Vector3 tip = turn * (axis.axis * length);
        const Vector3 base = axis.axis * head;
        // The shaft, then four lines from the tip back to the head's corners.
        const DebugVertex v[10] = {V(Vector3(0, 0, 0), c), V(tip, c),
                                   V(tip, c), V(turn * (base + axis.side1 * spread), c),
                                   V(tip, c), V(turn * (base - axis.side1 * spread), c),
                                   V(tip, c), V(turn * (base + axis.side2 * spread), c),
                                   V(tip, c), V(turn * (base - axis.side2 * spread), c)};
        Draw(D3DPT_LINELIST, 5, v);
    }
}

void AddDebugSphere(const float sphere[4], const Color& color, int n) {
    if (n < 1) return;
    const Vector3 centre(sphere[0], sphere[1], sphere[2]);
    const float r = sphere[3];
    auto point = [&](float theta, float phi) {
        return centre + Vector3(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta)) * r;
    };
    std::vector<DebugLine>& queue = Queue();
    // n bands from the +Y pole down, by 2n sectors, add a ring piece and a meridian piece per
    // cell: 4 * n * n lines, 256 for n = 8. At i = 0 the ring pieces lie on the pole and have no
    // length.
    for (int i = 0; i < n; ++i) {
        const float theta1 = float(i) * kPi / float(n), theta2 = float(i + 1) * kPi / float(n);
        for (int j = 1; j <= 2 * n; ++j) {
            const float previous = 2.0f * kPi * float(j - 1) / float(2 * n);
            const float phi = 2.0f * kPi * float(j) / float(2 * n);
            queue.push_back({point(theta1, previous), point(theta1, phi), color, color});
            queue.push_back({point(theta1, phi), point(theta2, phi), color, color});
        }
    }
}

void FlushDebugLines() {
    std::vector<DebugLine>& queue = Queue();
    if (queue.empty()) return;
    std::vector<DebugVertex> vertices;
    vertices.reserve(queue.size() * 2);
    for (const DebugLine& line : queue) {
        vertices.push_back(V(line.mStart, RenderDevice::PackColor(line.mStartColor)));
        vertices.push_back(V(line.mEnd, RenderDevice::PackColor(line.mEndColor)));
    }
    // Taken before the swap, which empties the queue through the same reference. Swapping also
    // frees the memory, and happens with or without a device.
    const uint32_t lines = uint32_t(queue.size());
    std::vector<DebugLine>().swap(queue);

    if (IDirect3DDevice8* device = RenderDevice::GetDevice()) {
        // Straight to the device: the wrapper's world matrix stays the scene's.
        D3DMATRIX identity{};
        for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
        device->SetTransform(D3DTS_WORLD, &identity);
    }
    RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
    RenderDevice::SetRenderState(D3DRS_CLIPPING, 0);
    RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 1);
    RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, 1);
    RenderDevice::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Forgets a programme in use (and the state shadows with it).
    RenderDevice::SetVertexShader(nullptr);
    ApplyDefaultPixelShader();
    // Comes after the set-up is applied, because a set-up can bind textures of its own.
    RenderDevice::ClearAllTextures();
    RenderDevice::SetVertexShaderHandle(kDebugFvf);
    RenderDevice::DrawPrimitiveUP(D3DPT_LINELIST, lines, vertices.data(), sizeof(DebugVertex));
}

// Refers to the live queue, so the contents grow with AddDebugSphere and vanish at the next flush.
const std::vector<DebugLine>& GetQueuedDebugLines() { return Queue(); }
