// Texture stages and blending drawn on the device and worked out on the CPU: each row
// is a small cell of flat colour (1×1 textures, flat vertex colours), and every pixel
// of it must be within 1 of the CPU's result.
#include "DrawFixture.h"
#include "ProgramSupport.h"

#include "platform/d3d8/D3D8Defaults.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// Splits 0xAARRGGBB into floats from 0 to 1, so a byte of 0x66 becomes 102 / 255 = 0.4.
Rgba FromArgb(uint32_t c) {
    return {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
            float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
}

float Sat(float v) { return std::clamp(v, 0.0f, 1.0f); }

constexpr uint32_t kTex = D3DTA_TEXTURE, kDiff = D3DTA_DIFFUSE, kCur = D3DTA_CURRENT,
                   kSpec = D3DTA_SPECULAR;
constexpr uint32_t kDiffuse = 0xB3668CCC;   // (0.4, 0.55, 0.8), alpha 0.7
// 1×1 textures the rows bind: none, three colours, and a luminance bump texel.
enum TextureId { kNone, kBase, kLight, kHigh, kBump };
// Indexed by TextureId. The entries for kNone and kBump are only fillers: Model takes white for no
// texture, and a row must not read the bump texture as a colour, because the 0 here is not what
// the device's texel holds.
constexpr uint32_t kTexels[] = {0, 0x80C04020, 0x5AFF8010, 0xFF3070E0, 0};
// Used both for the texel that SetUp writes and for Model's scaling, so the two sides cannot drift
// apart.
constexpr uint8_t kBumpLuminance = 0xA0;

// One stage's colour operation with its two arguments, then the same for alpha. Rows fills these
// by position, so the order of the fields matters.
struct Stage {
    uint32_t colorOp, c1, c2, alphaOp, a1, a2;
    TextureId texture;
};
// With defaults set, the stages are left empty and defaultTexture is what gets bound; otherwise
// defaultTexture is ignored.
struct Row {
    std::string name;
    std::vector<Stage> stages;   // the stages after these are disabled
    bool defaults = false;       // leave stage 0 at the device's default states
    TextureId defaultTexture = kNone;
};

bool IsBump(uint32_t op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

// The stages on the CPU, as the device defines them (specular is black without a
// vertex programme; bump stages pass the colour on and scale the next texel).
Rgba Model(const Row& row, const Rgba& specular = {}) {
    const Rgba diffuse = FromArgb(kDiffuse);
    std::vector<Stage> stages = row.stages;
    // Writes the device's default states out as an ordinary stage: the colour is texture times
    // current, the alpha is the texture's alone. Without a texture the alpha is therefore 1, not
    // the 0.7 of the diffuse colour.
    if (row.defaults)
        stages = {{D3DTOP_MODULATE, kTex, kCur, D3DTOP_SELECTARG1, kTex, kCur, row.defaultTexture}};
    // At the first stage CURRENT reads the diffuse colour.
    Rgba current = diffuse;
    // A negative value means that no luminance is waiting; 0 would be a real one, turning the next
    // texel black.
    float luminance = -1.0f;
    for (const Stage& s : stages) {
        // A stage with no texture bound samples opaque white, so a modulation with it changes
        // nothing.
        Rgba tex = s.texture == kNone ? Rgba{1, 1, 1, 1} : FromArgb(kTexels[s.texture]);
        // The luminance left by the stage before scales this stage's colour but not its alpha.
        if (luminance >= 0) {
            tex.r *= luminance;
            tex.g *= luminance;
            tex.b *= luminance;
        }
        // It holds for a single stage, so it is cleared before this stage can set its own.
        luminance = -1.0f;
        auto arg = [&](uint32_t a) {
            switch (a) {
            case kTex: return tex;
            case kDiff: return diffuse;
            case kSpec: return specular;
            default: return current;
            }
        };
        // Works on one channel; xa is the alpha of the first argument, which only
        // MODULATEALPHA_ADDCOLOR uses. An operation missing from the switch gives -1, which
        // saturates to 0.
        auto op = [&](uint32_t o, float x, float y, float xa) {
            switch (o) {
            case D3DTOP_SELECTARG1: return x;
            case D3DTOP_SELECTARG2: return y;
            case D3DTOP_MODULATE: return x * y;
            case D3DTOP_MODULATE2X: return 2 * x * y;
            // The weight is the alpha of this stage's own texture, whichever arguments were
            // chosen.
            case D3DTOP_BLENDTEXTUREALPHA: return x * tex.a + y * (1 - tex.a);
            case D3DTOP_MODULATEALPHA_ADDCOLOR: return x + xa * y;
            default: return -1.0f;
            }
        };
        const Rgba x = arg(s.c1), y = arg(s.c2);
        Rgba next = current;
        // The shift of the lookup is left out, because the textures have a single texel and any
        // coordinate finds it. The colour passes through, while the alpha operation below still
        // runs.
        if (IsBump(s.colorOp)) {
            if (s.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) luminance = Sat(kBumpLuminance / 255.0f);
        } else {
            next.r = op(s.colorOp, x.r, y.r, x.a);
            next.g = op(s.colorOp, x.g, y.g, x.a);
            next.b = op(s.colorOp, x.b, y.b, x.a);
        }
        const Rgba xa = arg(s.a1), ya = arg(s.a2);
        // For alpha, MODULATEALPHA_ADDCOLOR just passes the first argument on, instead of applying
        // the colour formula.
        next.a = s.alphaOp == D3DTOP_MODULATEALPHA_ADDCOLOR ? xa.a : op(s.alphaOp, xa.a, ya.a, xa.a);
        // Saturates after each stage, not once at the end: 2 × 0.8 × 0.8 = 1.28 is already 1 when
        // the next stage reads it.
        current = {Sat(next.r), Sat(next.g), Sat(next.b), Sat(next.a)};
    }
    return current;
}

// Inputs have to lie between 0 and 1, as a larger value would spill into the neighbouring channel.
// Rounding is to the nearest step, so 0.5 becomes 128.
uint32_t ToRgb(float r, float g, float b) {
    return uint32_t(std::lround(r * 255)) << 16 | uint32_t(std::lround(g * 255)) << 8 |
           uint32_t(std::lround(b * 255));
}

// Compares channel by channel and ignores the top byte. As whole numbers 0x00FFFF and 0x010000
// differ by 1, yet two of their channels are 255 apart.
bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

// The operations that the last part of Rows runs through every pairing of arguments; a new case in
// Model's switch belongs here too.
constexpr uint32_t kOps[] = {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE,
                             D3DTOP_MODULATE2X, D3DTOP_BLENDTEXTUREALPHA,
                             D3DTOP_MODULATEALPHA_ADDCOLOR};
constexpr uint32_t kBumpOp = D3DTOP_BUMPENVMAPLUMINANCE;
constexpr uint32_t kS1 = D3DTOP_SELECTARG1, kS2 = D3DTOP_SELECTARG2, kMod = D3DTOP_MODULATE,
                   kMod2 = D3DTOP_MODULATE2X, kBlendTA = D3DTOP_BLENDTEXTUREALPHA,
                   kAddC = D3DTOP_MODULATEALPHA_ADDCOLOR;

// Builds 122 rows: 5 simple ones, 9 from each of the two loops over operations, 3 for
// BumpDiffuseLightmap and 96 from the sweep. CheckRows has room for 192.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    rows.push_back({"device defaults, no texture", {}, true, kNone});
    rows.push_back({"device defaults, texture", {}, true, kBase});
    rows.push_back({"Default", {{kMod, kTex, kDiff, kMod, kTex, kDiff, kBase}}});
    rows.push_back({"Default untextured", {{kMod, kTex, kDiff, kMod, kTex, kDiff, kNone}}});
    rows.push_back({"Simple", {{kMod2, kTex, kDiff, kMod, kTex, kDiff, kBase}}});
    // The switched operation: base texture only, light maps only, both.
    for (uint32_t sw : {kS1, kS2, kMod2}) {
        // The operation's number goes into the name so that a failure tells the three variants
        // apart.
        const std::string n = std::to_string(sw);
        rows.push_back({"Lightmap " + n,
                        {{kBlendTA, kTex, kDiff, kS1, kDiff, kDiff, kLight},
                         {sw, kTex, kCur, kS1, kTex, kDiff, kBase}}});
        // The bump stage sits third, so its luminance scales the kHigh texel that the last stage
        // adds, and the colour built by the first two stages passes it unchanged.
        rows.push_back({"BumpLightmap " + n,
                        {{kBlendTA, kTex, kDiff, kS1, kSpec, kDiff, kLight},
                         {sw, kTex, kCur, kS1, kCur, kCur, kBase},
                         {kBumpOp, kTex, kCur, kS1, kCur, kCur, kBump},
                         {kAddC, kCur, kTex, kS1, kCur, kCur, kHigh}}});
        rows.push_back({"EnvLightmap " + n,
                        {{kBlendTA, kTex, kDiff, kS1, kDiff, kDiff, kLight},
                         {sw, kTex, kCur, kS1, kCur, kCur, kBase},
                         {kBumpOp, kTex, kCur, kS1, kCur, kCur, kBump},
                         {kAddC, kCur, kTex, kS1, kCur, kCur, kHigh}}});
    }
    // The bump operation, and SELECTARG2 where a device has none.
    for (uint32_t bump : {kBumpOp, uint32_t(D3DTOP_BUMPENVMAP), kS2}) {
        // With SELECTARG2 in the bump stage's place, CURRENT still passes on but no luminance is
        // left for the next stage, so the expected colours differ between variants.
        const std::string n = std::to_string(bump);
        rows.push_back({"Bump " + n,
                        {{kMod2, kTex, kDiff, kS1, kSpec, kDiff, kBase},
                         {kMod, kCur, kTex, kS1, kCur, kCur, kNone},
                         {bump, kTex, kCur, kS1, kCur, kCur, kBump},
                         {kAddC, kCur, kTex, kS1, kCur, kCur, kHigh}}});
        rows.push_back({"Env " + n,
                        {{kMod2, kTex, kDiff, kS1, kDiff, kDiff, kBase},
                         {kS2, kTex, kCur, kS1, kCur, kCur, kNone},
                         {bump, kTex, kCur, kS1, kCur, kCur, kBump},
                         {kAddC, kCur, kTex, kS1, kCur, kCur, kHigh}}});
        // Red with the luminance operation: the light texel 1.0 is scaled to 0.627 and multiplied
        // by the diffuse 0.4 to give 0.251, then 2 × 0.753 × 0.251 = 0.378 with the base texture.
        rows.push_back({"BumpDiffuse " + n,
                        {{bump, kTex, kCur, kS1, kDiff, kDiff, kBump},
                         {kMod, kDiff, kTex, kS1, kCur, kCur, kLight},
                         {kMod2, kTex, kCur, kS1, kCur, kCur, kBase}}});
    }
    // BumpDiffuseLightmap: plain, lightmaps only, base texture only.
    rows.push_back({"BumpDiffuseLightmap",
                    {{kS1, kTex, kCur, kS1, kCur, kCur, kBase},
                     {kMod, kTex, kCur, kS1, kCur, kCur, kLight},
                     {kBumpOp, kTex, kCur, kS1, kDiff, kDiff, kBump},
                     {kMod2, kCur, kTex, kS1, kDiff, kDiff, kHigh}}});
    rows.push_back({"BumpDiffuseLightmap lightmaps only",
                    {{kS2, kTex, kCur, kS1, kCur, kCur, kBase},
                     {kMod, kTex, kCur, kS1, kCur, kCur, kLight},
                     {kBumpOp, kTex, kCur, kS1, kDiff, kDiff, kBump},
                     {kMod2, kCur, kTex, kS1, kDiff, kDiff, kHigh}}});
    rows.push_back({"BumpDiffuseLightmap base only",
                    {{kS1, kTex, kCur, kS1, kCur, kCur, kBase},
                     {kS2, kTex, kCur, kS1, kCur, kCur, kLight},
                     {kS2, kTex, kCur, kS1, kDiff, kDiff, kBump},
                     {kS1, kCur, kTex, kS1, kDiff, kDiff, kHigh}}});
    // Every operation with every pairing of the arguments, at a stage whose CURRENT
    // differs from DIFFUSE.
    const uint32_t args[] = {kTex, kDiff, kCur, kSpec};
    // Six operations times four by four arguments make 96 rows. Colour and alpha use the same
    // operation and arguments, so each row tests both paths.
    for (uint32_t op : kOps)
        for (uint32_t a1 : args)
            for (uint32_t a2 : args)
                rows.push_back({"op " + std::to_string(op) + " " + std::to_string(a1) + "," +
                                    std::to_string(a2),
                                {{kMod, kTex, kDiff, kMod, kTex, kDiff, kBase},
                                 {op, a1, a2, op, a1, a2, kLight}}});
    return rows;
}

// Holds the 1×1 textures and turns a Row into device states. Apply must run before DrawCell, and
// Cell then reads from a frame fetched after the draws.
class Stages : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        // The base fixture may have ended without a device, and the calls below would go through a
        // null pointer.
        if (!device) return;
        // Relies on kBase, kLight and kHigh being consecutive in the enum. kNone keeps its null
        // pointer and kBump is made separately below.
        for (int id = kBase; id <= kHigh; ++id)
            textures[id] = MakeTexture(1, 1, {kTexels[id]});
        // du 0x10, dv 0xF0, luminance 0xA0 (the X byte is not read).
        IDirect3DTexture8* bump = nullptr;
        ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_X8L8V8U8, D3DPOOL_MANAGED, &bump), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const uint8_t texel[4] = {0x10, 0xF0, kBumpLuminance, 0};
        std::memcpy(locked.pBits, texel, 4);
        bump->UnlockRect(0);
        // From here on TearDown owns the release, as for the other textures.
        textures[kBump] = bump;
        ASSERT_EQ(device->SetVertexShader(kTexFVF), D3D_OK);
    }
    void TearDown() override {
        // The stages hold references of their own, so they are cleared first to let the releases
        // below be the last ones.
        if (device)
            for (uint32_t i = 0; i < 4; ++i) device->SetTexture(i, nullptr);
        for (IDirect3DTexture8* t : textures)
            if (t) t->Release();
        // Comes last because the calls above still need the device.
        DrawFixture::TearDown();
    }

    // Puts the operations and arguments of the four stages back to their defaults before setting
    // the row's own, so that a row does not inherit stages from a longer one drawn earlier.
    void Apply(const Row& row) {
        for (uint32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(device->SetTexture(i, nullptr), D3D_OK);
            uint32_t value;
            for (auto type : {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP,
                              D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2})
                if (D3D8DefaultStageState(i, type, value)) {
                    ASSERT_EQ(device->SetTextureStageState(i, type, value), D3D_OK);
                }
        }
        // A default row must stop here: setting any stage state would defeat its purpose.
        if (row.defaults) {
            ASSERT_EQ(device->SetTexture(0, textures[row.defaultTexture]), D3D_OK);
            return;
        }
        for (uint32_t i = 0; i < row.stages.size(); ++i) {
            const Stage& s = row.stages[i];
            // TEXCOORDINDEX is 0 throughout because TexVertex carries one pair of coordinates,
            // while a later stage would by default look for a set of its own.
            const std::pair<D3DTEXTURESTAGESTATETYPE, uint32_t> states[] = {
                {D3DTSS_COLOROP, s.colorOp}, {D3DTSS_COLORARG1, s.c1}, {D3DTSS_COLORARG2, s.c2},
                {D3DTSS_ALPHAOP, s.alphaOp}, {D3DTSS_ALPHAARG1, s.a1}, {D3DTSS_ALPHAARG2, s.a2},
                {D3DTSS_TEXCOORDINDEX, 0}};
            for (const auto& [type, value] : states)
                ASSERT_EQ(device->SetTextureStageState(i, type, value), D3D_OK);
            if (IsBump(s.colorOp)) {
                // A scale of 1 and an offset of 0 make the luminance factor equal to the texel's
                // own value, which is what Model assumes.
                const float k = 0.25f, one = 1.0f, zero = 0.0f;
                // These states carry a float's bit pattern in an integer. A plain conversion would
                // turn 0.25 into 0.
                auto bits = [](float f) {
                    uint32_t u;
                    std::memcpy(&u, &f, 4);
                    return u;
                };
                for (auto [type, value] :
                     {std::pair{D3DTSS_BUMPENVMAT00, k}, {D3DTSS_BUMPENVMAT11, k},
                      {D3DTSS_BUMPENVMAT01, zero}, {D3DTSS_BUMPENVMAT10, zero},
                      {D3DTSS_BUMPENVLSCALE, one}, {D3DTSS_BUMPENVLOFFSET, zero}})
                    ASSERT_EQ(device->SetTextureStageState(i, type, bits(value)), D3D_OK);
            }
            // For kNone the array entry is null, so this unbinds the stage.
            ASSERT_EQ(device->SetTexture(i, textures[s.texture]), D3D_OK);
        }
        // A disabled colour operation ends the chain at that stage. A row of four stages uses up
        // the ones Apply handles, so it needs no end mark.
        if (row.stages.size() < 4) {
            ASSERT_EQ(device->SetTextureStageState(uint32_t(row.stages.size()), D3DTSS_COLOROP,
                                                   D3DTOP_DISABLE),
                      D3D_OK);
        }
    }

    // Cells are 4×4 pixels, sixteen to a line: cell 18 starts at x = 8, y = 4.
    void DrawCell(uint32_t cell, D3DCOLOR color) {
        const float x = float(cell % 16) * 4, y = float(cell / 16) * 4;
        // Direct3D 8 puts pixel centres at whole coordinates, so the edges are moved by half a
        // pixel to cover exactly four pixels each way.
        std::vector<TexVertex> v = Quad<TexVertex>(x - 0.5f, y - 0.5f, x + 3.5f, y + 3.5f, 0.5f, color);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v.data(), sizeof(TexVertex)), D3D_OK);
    }
    // Every pixel of the cell, as 0xRRGGBB; all must be equal.
    uint32_t Cell(const std::vector<uint32_t>& frame, uint32_t cell) {
        const uint32_t x = cell % 16 * 4, y = cell / 16 * 4;
        // The first pixel stands for the cell. The loop checks the other pixels against it, so a
        // badly placed quad shows up as an uneven cell.
        const uint32_t first = At(frame, x, y);
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(At(frame, x + i, y + j), first) << cell;
        return first;
    }

    // Draws every row in a cell of its own, colour then alpha, and compares them with
    // the CPU.
    void CheckRows(const std::vector<Row>& rows, const Rgba& specular) {
        // The 64×48 frame holds 16 by 12 cells; further rows would be drawn outside it.
        ASSERT_LE(rows.size(), 16u * 12u);
        // Colour: drawn over the clear colour without blending.
        for (uint32_t i = 0; i < rows.size(); ++i) {
            Apply(rows[i]);
            DrawCell(i, kDiffuse);
        }
        // The colours have to be fetched before the clear below wipes them.
        const std::vector<uint32_t> colors = Frame();
        // Alpha: the same cells over white with (ZERO, SRCALPHA) blending show it as grey.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0), D3D_OK);
        // The source is multiplied by 0 and the white background by the source alpha, so an alpha
        // of 0.7 appears as the grey 0xB3B3B3. This makes alpha readable from the colour channels
        // alone.
        ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA), D3D_OK);
        for (uint32_t i = 0; i < rows.size(); ++i) {
            // The states must be set again for each row, since the first pass left those of the
            // last row in place.
            Apply(rows[i]);
            DrawCell(i, kDiffuse);
        }
        const std::vector<uint32_t> alphas = Frame();
        for (uint32_t i = 0; i < rows.size(); ++i) {
            const Rgba want = Model(rows[i], specular);
            EXPECT_TRUE(Near(Cell(colors, i), ToRgb(want.r, want.g, want.b)))
                << rows[i].name << ": " << std::hex << Cell(colors, i) << " for "
                << ToRgb(want.r, want.g, want.b);
            EXPECT_TRUE(Near(Cell(alphas, i), ToRgb(want.a, want.a, want.a)))
                << rows[i].name << " alpha: " << std::hex << Cell(alphas, i) << " for " << want.a;
        }
    }

    // Indexed by TextureId, with null for kNone.
    IDirect3DTexture8* textures[5] = {};
};

} // namespace

// The vertex format supplies no specular colour, so the model gets black for it.
TEST_F(Stages, EveryTableRowMatchesTheCpu) { CheckRows(Rows(), {}); }

// The rows that read SPECULAR, with a vertex programme giving the same outputs as the
// fixed-function format and oD1 from a constant.
TEST_F(Stages, SpecularRowsReadTheProgrammesSecondColour) {
    // Picks the rows where any argument of any stage is SPECULAR.
    std::vector<Row> rows;
    for (const Row& row : Rows()) {
        bool specular = false;
        for (const Stage& s : row.stages)
            for (uint32_t arg : {s.c1, s.c2, s.a1, s.a2}) specular = specular || arg == kSpec;
        if (specular) rows.push_back(row);
    }
    // Guards against a filter that matches next to nothing and lets the test pass without testing.
    // The sweep alone gives 6 × 7 = 42 such rows.
    ASSERT_GE(rows.size(), 8u);
    // The declaration must follow TexVertex's layout in memory: position, packed colour,
    // coordinates. CreateProgramme returns 0 when a step fails, hence the check after it.
    const uint32_t handle = CreateProgramme(
        device,
        {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
         D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END()},
        "vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, v1\nmov oD1, c4\nmov oT0, v2\n");
    ASSERT_NE(handle, 0u);
    // c0-c3: the columns of the fixture's pixel projection.
    D3DMATRIX projection;
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    for (uint32_t c = 0; c < 4; ++c) {
        // m4x4 takes the dot product of the position with each of c0 to c3, whereas Direct3D
        // matrices multiply row vectors. Each register therefore needs a column, gathered here
        // from four rows. The position's missing fourth component is read as 1.
        const float column[4] = {projection.m[0][c], projection.m[1][c], projection.m[2][c],
                                 projection.m[3][c]};
        ASSERT_EQ(device->SetVertexShaderConstant(c, column, 1), D3D_OK);
    }
    // The same value goes to the device as c4 and to the model, and its four channels differ so
    // that a mix-up would show.
    const Rgba specular{0.2f, 0.6f, 0.9f, 0.4f};
    const float c4[4] = {specular.r, specular.g, specular.b, specular.a};
    ASSERT_EQ(device->SetVertexShaderConstant(4, c4, 1), D3D_OK);
    // Replaces the fixed-function format that SetUp chose; Apply does not touch it, so it stays in
    // force for both passes.
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    CheckRows(rows, specular);
}

// The ten blend modes as the renderer sets them, in order (mode 2 keeps mode 1's blend
// factors), over a known colour, with source alphas either side of the test references.
TEST_F(Stages, BlendModesMatchTheCpu) {
    struct State {
        D3DRENDERSTATETYPE type;
        uint32_t value;
    };
    // The modes run from 0 and build on each other's states, so they cannot be reordered or drawn
    // alone without changing the result.
    const std::vector<std::vector<State>> modes = {
        {{D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ALPHABLENDENABLE, 0}},
        {{D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_BLENDOP, D3DBLENDOP_ADD},
         {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}},
        {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
         {D3DRS_ALPHAREF, 127}},
        {{D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
         {D3DRS_ALPHAREF, 127}},
        {{D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAFUNC, D3DCMP_LESS},
         {D3DRS_ALPHAREF, 128}},
        {{D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_BLENDOP, D3DBLENDOP_ADD},
         {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}},
        {{D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_BLENDOP, D3DBLENDOP_ADD},
         {D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}},
        {{D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_BLENDOP, D3DBLENDOP_ADD},
         {D3DRS_SRCBLEND, D3DBLEND_ZERO}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR}},
        {{D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_BLENDOP, D3DBLENDOP_ADD},
         {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ONE}},
        {{D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ALPHABLENDENABLE, 1},
         {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
         {D3DRS_DESTBLEND, D3DBLEND_ONE}},
    };
    // Both ends, 0x7F and 0x80 on the two sides of the alpha test, and values between.
    const uint32_t alphas[] = {0x00, 0x40, 0x7F, 0x80, 0xC8, 0xFF};
    const Rgba dest = FromArgb(kClear);
    // Passes the vertex colour and alpha straight through. The alpha operation needs no call,
    // because its default already selects the first argument.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE), D3D_OK);
    uint32_t cell = 0;
    std::vector<uint32_t> want;
    for (size_t mode = 0; mode < modes.size(); ++mode) {
        for (const State& s : modes[mode]) ASSERT_EQ(device->SetRenderState(s.type, s.value), D3D_OK);
        for (uint32_t a : alphas) {
            const D3DCOLOR color = a << 24 | 0x00C08040;
            const Rgba src = FromArgb(color);
            // Mode 2 tests and blends at once. GREATER 127 lets 0x80 through and stops 0x7F; LESS
            // 128 does the opposite.
            const bool drawn = mode == 2 || mode == 3 ? a > 127 : mode == 4 ? a < 128 : true;
            // The blend equation for one channel. Only the sums and the difference need
            // saturating, as the other results cannot leave the range 0 to 1.
            auto blend = [&](float s, float d) {
                switch (mode) {
                case 0: case 3: case 4: return s;
                case 1: case 2: return s * src.a + d * (1 - src.a);
                case 5: return Sat(s + d);
                case 6: return s * d;
                case 7: return d * (1 - s);
                case 8: return Sat(s * src.a + d);
                // REVSUBTRACT takes the source from the destination, not the other way round.
                default: return Sat(d - s * src.a);
                }
            };
            // A pixel that fails the alpha test leaves the background as it was.
            want.push_back(drawn ? ToRgb(blend(src.r, dest.r), blend(src.g, dest.g), blend(src.b, dest.b))
                                 : ToRgb(dest.r, dest.g, dest.b));
            // Six cells per mode, so a cell's number is mode × 6 + the index of its alpha; the
            // checks below rely on this.
            DrawCell(cell++, color);
        }
    }
    const std::vector<uint32_t> frame = Frame();
    for (uint32_t i = 0; i < cell; ++i)
        EXPECT_TRUE(Near(Cell(frame, i), want[i]))
            << "mode " << i / 6 << " alpha " << alphas[i % 6] << ": " << std::hex << Cell(frame, i)
            << " for " << want[i];
    // The two alpha-test modes split 127 and 128 between them.
    const uint32_t clear = kClear & 0xFFFFFF;
    // Index 2 is alpha 0x7F and index 3 is 0x80. A rejected cell must equal the clear colour
    // exactly, without the tolerance used above.
    EXPECT_EQ(Cell(frame, 3 * 6 + 2), clear);
    EXPECT_NE(Cell(frame, 3 * 6 + 3), clear);
    EXPECT_NE(Cell(frame, 4 * 6 + 2), clear);
    EXPECT_EQ(Cell(frame, 4 * 6 + 3), clear);
}

// A V8U8 texel (du, 0) under the matrix (k, 0, 0, k) moves the next stage's lookup by
// k·du; with X8L8V8U8 and luminance the next texel is scaled by L × scale + offset.
TEST_F(Stages, BumpMovesAndScalesTheNextLookup) {
    IDirect3DTexture8* offset = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &offset), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(offset->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Signed bytes are divided by 127, so 127 gives a full 1.0.
    const uint8_t du[2] = {127, 0};   // du = 1.0
    std::memcpy(locked.pBits, du, 2);
    offset->UnlockRect(0);
    // Four columns: red, green, blue, white.
    IDirect3DTexture8* columns = MakeTexture(4, 1, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});

    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // The luminance scale and offset are already set for the second half. BUMPENVMAP ignores them,
    // so the first frame must show the columns at full brightness.
    const std::pair<D3DTEXTURESTAGESTATETYPE, uint32_t> stage0[] = {
        {D3DTSS_COLOROP, D3DTOP_BUMPENVMAP},       {D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {D3DTSS_COLORARG2, D3DTA_CURRENT},         {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {D3DTSS_ALPHAARG1, D3DTA_DIFFUSE},         {D3DTSS_BUMPENVMAT00, bits(0.25f)},
        {D3DTSS_BUMPENVMAT11, bits(0.25f)},        {D3DTSS_BUMPENVLSCALE, bits(2.0f)},
        {D3DTSS_BUMPENVLOFFSET, bits(-0.5f)}};
    for (const auto& [type, value] : stage0) ASSERT_EQ(device->SetTextureStageState(0, type, value), D3D_OK);
    // Stage 1 has to read coordinate set 0, the only one in the vertices, for the bump offset to
    // be added to it.
    const std::pair<D3DTEXTURESTAGESTATETYPE, uint32_t> stage1[] = {
        {D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAARG1, D3DTA_CURRENT},
        {D3DTSS_TEXCOORDINDEX, 0}};
    for (const auto& [type, value] : stage1) ASSERT_EQ(device->SetTextureStageState(1, type, value), D3D_OK);
    ASSERT_EQ(device->SetTexture(1, columns), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(kTexFVF), D3D_OK);

    // u runs 0 to 1 across the frame, so each column is 16 pixels wide.
    auto draw = [&]() {
        TexVertex v[6];
        const std::vector<TexVertex> quad =
            Quad<TexVertex>(-0.5f, -0.5f, 63.5f, 47.5f, 0.5f, 0xFFFFFFFF);
        // These must follow the order in which Quad emits its six corners, or the columns would
        // come out skewed.
        const float uv[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 6; ++i) {
            v[i] = quad[size_t(i)];
            v[i].u = uv[i][0];
            v[i].v = uv[i][1];
        }
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TexVertex)), D3D_OK);
    };
    ASSERT_EQ(device->SetTexture(0, offset), D3D_OK);
    draw();
    std::vector<uint32_t> frame = Frame();
    // Moved by a quarter: each pixel shows the next column.
    EXPECT_EQ(At(frame, 2, 10), 0x00FF00u);
    // Pixel 20 has u = 20.5 / 64 = 0.32, in the green column; adding 0.25 gives 0.57, in the blue
    // one.
    EXPECT_EQ(At(frame, 20, 10), 0x0000FFu);
    EXPECT_EQ(At(frame, 36, 10), 0xFFFFFFu);
    // At pixel 52 the lookup goes to 0.82 + 0.25 = 1.07, which wraps round to 0.07 and finds red
    // again.
    EXPECT_EQ(At(frame, 52, 10), 0xFF0000u);

    // X8L8V8U8 with no offset and L = 0.5: 0.5 × 2 − 0.5 scales the texel by 0.5.
    IDirect3DTexture8* luminance = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_X8L8V8U8, D3DPOOL_MANAGED, &luminance), D3D_OK);
    ASSERT_EQ(luminance->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint8_t texel[4] = {0, 0, 0x80, 0};
    std::memcpy(locked.pBits, texel, 4);
    luminance->UnlockRect(0);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAPLUMINANCE), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, luminance), D3D_OK);
    draw();
    frame = Frame();
    // The byte 0x80 is 128 / 255 = 0.502, so the factor is 0.504 and the result about 128.5. Near
    // absorbs the difference whichever way the device rounds.
    const int scaled = int(std::lround(255 * (2.0 * 128 / 255 - 0.5)));
    for (uint32_t x : {2u, 52u}) {
        // With no offset pixel 2 shows the red column and pixel 52 the white one. Multiplying by
        // 0x010101 copies the scaled byte into all three channels.
        const uint32_t want = x == 2 ? uint32_t(scaled) << 16 : uint32_t(scaled) * 0x010101u;
        EXPECT_TRUE(Near(At(frame, x, 10), want)) << x << ": " << std::hex << At(frame, x, 10);
    }
    // Drops the device's references first, so that the releases below are the last ones.
    for (uint32_t i = 0; i < 2; ++i) ASSERT_EQ(device->SetTexture(i, nullptr), D3D_OK);
    luminance->Release();
    columns->Release();
    offset->Release();
}

TEST_F(Stages, OneProgrammePerStateKeyAndUniformsDoNotAddAny) {
    DrawCell(0, kDiffuse);
    // The first draw had to build a programme for its states; the later counts are measured
    // against this one.
    const size_t first = D3D8ProgramCount(device);
    EXPECT_GE(first, 1u);
    DrawCell(1, kDiffuse);
    // The alpha reference and the bump matrix are values handed to a programme, not part of its
    // text. Changing them between draws must not build another.
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHAREF, 99), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, 0x3F800000), D3D_OK);
    DrawCell(2, kDiffuse);
    EXPECT_EQ(D3D8ProgramCount(device), first);
    // A colour operation changes the programme itself, so exactly one more is expected.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X), D3D_OK);
    DrawCell(3, kDiffuse);
    EXPECT_EQ(D3D8ProgramCount(device), first + 1);
}

// Each stage's sampler follows its addressing and filtering states.
TEST_F(Stages, SamplersFollowAddressingAndMipStates) {
    IDirect3DTexture8* columns = MakeTexture(4, 1, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    ASSERT_EQ(device->SetTexture(0, columns), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
    // u from -1 to 2 across 48 pixels.
    std::vector<TexVertex> v = Quad<TexVertex>(-0.5f, -0.5f, 47.5f, 3.5f, 0.5f, 0xFFFFFFFF);
    // The left corners get -1 and the right ones 2, so one repeat of the texture spans 16 pixels.
    for (TexVertex& t : v) t.u = t.x < 0 ? -1.0f : 2.0f;
    // WRAP takes -0.84 to 0.16, in the red column, and 1.53 to 0.53, in the blue one. MIRROR
    // reflects them to 0.84, white, and 0.47, green. CLAMP stops at the outer columns, red and
    // white.
    struct Case {
        D3DTEXTUREADDRESS mode;
        uint32_t at2, at40;   // pixels 2 (u -0.84) and 40 (u 1.53)
    } cases[] = {{D3DTADDRESS_WRAP, 0xFF0000, 0x0000FF},
                 {D3DTADDRESS_MIRROR, 0xFFFFFF, 0x00FF00},
                 {D3DTADDRESS_CLAMP, 0xFF0000, 0xFFFFFF}};
    for (const Case& c : cases) {
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v.data(), sizeof(TexVertex)), D3D_OK);
        const std::vector<uint32_t> frame = Frame();
        EXPECT_EQ(At(frame, 2, 1), c.at2) << c.mode;
        EXPECT_EQ(At(frame, 40, 1), c.at40) << c.mode;
    }

    // Two levels: red 2×2 over green 1×1, drawn into one pixel (level 1's size).
    IDirect3DTexture8* mips = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mips), D3D_OK);
    for (uint32_t level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(mips->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Level 0 has 2 texels each way and level 1 has 1, so 2 - level serves as the size. Rows
        // are stepped by the pitch, which may be wider than the texels.
        for (uint32_t y = 0; y < 2 - level; ++y)
            for (uint32_t x = 0; x < 2 - level; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                    level == 0 ? 0xFFFF0000u : 0xFF00FF00u;
        ASSERT_EQ(mips->UnlockRect(level), D3D_OK);
    }
    ASSERT_EQ(device->SetTexture(0, mips), D3D_OK);
    // Covers only pixel (50, 1), to the right of the 48-pixel strip drawn above.
    std::vector<TexVertex> dot = Quad<TexVertex>(49.5f, 0.5f, 50.5f, 1.5f, 0.5f, 0xFFFFFFFF);
    // The whole texture spans one pixel, so two level 0 texels fall on it each way, and log2(2) =
    // 1 selects level 1.
    for (TexVertex& t : dot) {
        t.u = t.x < 50 ? 0.0f : 1.0f;
        t.v = t.y < 1 ? 0.0f : 1.0f;
    }
    // Without a mip filter level 0 is sampled however small the quad is, hence red. Either mip
    // filter lands on level 1, green.
    struct Mip {
        D3DTEXTUREFILTERTYPE min, mip;
        uint32_t want;
    } mipCases[] = {{D3DTEXF_POINT, D3DTEXF_NONE, 0xFF0000},
                    {D3DTEXF_POINT, D3DTEXF_POINT, 0x00FF00},
                    {D3DTEXF_LINEAR, D3DTEXF_LINEAR, 0x00FF00}};
    for (const Mip& m : mipCases) {
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, m.min), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MIPFILTER, m.mip), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, dot.data(), sizeof(TexVertex)), D3D_OK);
        EXPECT_EQ(At(Frame(), 50, 1), m.want) << m.min << " " << m.mip;
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    mips->Release();
    columns->Release();
}

// An operation the stages do not build passes the colour on (and is reported once on
// "Render", the first time any draw uses it): DOTPRODUCT3 of white and the diffuse
// colour would give grey 0.5.
TEST_F(Stages, UnbuiltOperationsPassTheColourOn) {
    // Stage 0 passes the diffuse colour (0.4, 0.55, 0.8) on. Stage 1 keeps its default arguments,
    // white for the missing texture and CURRENT, so a real dot product would give 4 × 0.5 × (-0.1
    // + 0.05 + 0.3) = 0.5.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3), D3D_OK);
    // Alpha gets an operation that is built, which leaves the colour operation as the only unusual
    // one in this draw.
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT), D3D_OK);
    DrawCell(0, kDiffuse);
    EXPECT_TRUE(Near(Cell(Frame(), 0), kDiffuse & 0xFFFFFF)) << std::hex << Cell(Frame(), 0);
}

// A draw whose stream is unset reads (0, 0, 0, 1) for every input: it draws nothing
// and reads no memory.
TEST_F(Stages, AnUnsetStreamReadsConstants) {
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0), D3D_OK);
    // The frame as it stands before the draw, to compare with afterwards.
    const std::vector<uint32_t> before = Frame();
    // The call must still succeed. Since the vertices share one position, both triangles have no
    // area and cover no pixel.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Frame(), before);
}
