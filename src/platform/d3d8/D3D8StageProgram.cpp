/*
 * Turns Direct3D texture-stage states into GLSL fragment source. D3D8MakeStageKey reduces the
 * states to a key, and D3D8FragmentSource writes the shader from that key alone, so equal keys
 * give equal text and can share a programme. In the shader the variable current starts as the
 * diffuse colour, passes through each stage in turn, then meets the alpha test and is written out.
 * Values such as the texture factor, bump matrices and alpha reference stay uniforms and are not
 * part of the key.
 */
#include "platform/d3d8/D3D8StageProgram.h"


namespace {

bool IsBump(uint32_t op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

std::string Num(uint32_t i) { return std::to_string(i); }

// One argument as a vec4 expression.
std::string Argument(uint32_t arg, uint32_t stage) {
    std::string base;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "vDiffuse"; break;
    case D3DTA_TEXTURE: base = "tex" + Num(stage); break;
    case D3DTA_SPECULAR: base = "vSpecular"; break;
    case D3DTA_TFACTOR: base = "uFactor"; break;
    default: base = "current"; break;   // CURRENT (DIFFUSE at stage 0, set so below)
    }
    // Replicate comes before complement, so both flags together give one minus the alpha: for the
    // texture at stage 1, (vec4(1.0) - (tex1).aaaa).
    if (arg & D3DTA_ALPHAREPLICATE) base = "(" + base + ").aaaa";
    if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
    return base;
}

// The result of one operation, on ".rgb" or ".a" of its arguments.
std::string Operation(uint32_t op, const std::string& a1, const std::string& a2,
                      const std::string& texAlpha, const std::string& part) {
    // The brackets make the suffix apply to the whole argument. MODULATE of tex0 and current for
    // colour reads (tex0).rgb * (current).rgb.
    const std::string x = "(" + a1 + ")" + part, y = "(" + a2 + ")" + part;
    switch (op) {
    case D3DTOP_SELECTARG1: return x;
    case D3DTOP_SELECTARG2: return y;
    case D3DTOP_MODULATE: return x + " * " + y;
    case D3DTOP_MODULATE2X: return "2.0 * " + x + " * " + y;
    // The texture's alpha is the weight of arg1: at 0.25 the result is a quarter arg1 and three
    // quarters arg2.
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + y + ", " + x + ", " + texAlpha + ")";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        // Colour only: arg1 + arg1's alpha × arg2; as an alpha operation, arg1's alpha.
        return part == ".a" ? x : x + " + (" + a1 + ").a * " + y;
    default: return "current" + part;   // bump stages and the operations not built
    }
}

} // namespace

// Keep this list in step with Operation, whose default passes current through without an error.
// DISABLE and the bump operations have no case there because the key and D3D8FragmentSource deal
// with them.
bool D3D8StageOperationBuilt(uint32_t op) {
    switch (op) {
    case D3DTOP_DISABLE:
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2:
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE: return true;
    default: return false;
    }
}

bool D3D8StageArgumentBuilt(uint32_t arg) {
    // Refuses unknown modifier bits, which Argument would ignore; an unlisted selector is refused
    // below, where Argument would read it as current.
    if (arg & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
    const uint32_t a = arg & D3DTA_SELECTMASK;
    return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT || a == D3DTA_TEXTURE ||
           a == D3DTA_SPECULAR || a == D3DTA_TFACTOR;
}

D3D8StageKey D3D8MakeStageKey(const std::array<std::array<uint32_t, 32>, 4>& states,
                              const std::array<bool, 4>& textured, bool alphaTest,
                              uint32_t alphaFunc) {
    D3D8StageKey key;
    for (uint32_t i = 0; i < 4; ++i) {
        const std::array<uint32_t, 32>& s = states[i];
        // The first disabled colour operation ends the chain. Later stages keep their default key
        // values, so leftover states there do not lead to extra programmes: MODULATE, DISABLE,
        // MODULATE gives a count of 1.
        if (s[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        D3D8StageKey::Stage& k = key.stages[i];
        k.colorOp = s[D3DTSS_COLOROP];
        k.colorArg1 = s[D3DTSS_COLORARG1];
        k.colorArg2 = s[D3DTSS_COLORARG2];
        k.alphaOp = s[D3DTSS_ALPHAOP];
        k.alphaArg1 = s[D3DTSS_ALPHAARG1];
        k.alphaArg2 = s[D3DTSS_ALPHAARG2];
        // The high word holds generation flags the fixed pipeline does not build.
        k.texCoord = (s[D3DTSS_TEXCOORDINDEX] & 0xFFFF) < 4 ? s[D3DTSS_TEXCOORDINDEX] & 0xFFFF : 0;
        // Part of the key because the source differs: a stage without a texture samples nothing
        // and uses white.
        k.textured = textured[i] ? 1 : 0;
        key.count = i + 1;
    }
    // With the test off the function is stored as ALWAYS, so both cases share one programme.
    key.alphaFunc = alphaTest ? alphaFunc : uint32_t(D3DCMP_ALWAYS);
    return key;
}

// All uniforms are declared whatever the key says. GL reports location -1 for those the linked
// programme does not use.
std::string D3D8FragmentSource(const D3D8StageKey& key) {
    std::string s =
        "#version 330 core\n"
        "in vec4 vDiffuse;\nin vec4 vSpecular;\n"
        "in vec4 vTex0;\nin vec4 vTex1;\nin vec4 vTex2;\nin vec4 vTex3;\n"
        "uniform sampler2D uTex0, uTex1, uTex2, uTex3;\n"
        "uniform vec4 uBump0, uBump1, uBump2, uBump3;\n"
        "uniform vec2 uLum0, uLum1, uLum2, uLum3;\n"
        "uniform vec4 uFactor;\nuniform float uAlphaRef;\n"
        "out vec4 fragColor;\n"
        "void main() {\n"
        "    vec4 current = vDiffuse;\n";
    for (uint32_t i = 0; i < key.count; ++i) {
        const D3D8StageKey::Stage& st = key.stages[i];
        const std::string n = Num(i);
        // A bump stage before this one moves its lookup and may scale its texel.
        const bool bumped = i > 0 && IsBump(key.stages[i - 1].colorOp);
        // The offset and lum variables carry the number of the stage that wrote them, so this
        // stage reads those of stage i - 1, already declared above it.
        const bool luminance = bumped && key.stages[i - 1].colorOp == D3DTOP_BUMPENVMAPLUMINANCE;
        s += "    vec2 uv" + n + " = vTex" + Num(st.texCoord) + ".xy";
        s += bumped ? " + offset" + Num(i - 1) + ";\n" : ";\n";
        if (st.textured) s += "    vec4 tex" + n + " = texture(uTex" + n + ", uv" + n + ");\n";
        else s += "    vec4 tex" + n + " = vec4(1.0);\n";   // no texture: opaque white
        // Only the colour is scaled; the texel's alpha stays as sampled.
        if (luminance) s += "    tex" + n + ".rgb *= lum" + Num(i - 1) + ";\n";
        if (IsBump(st.colorOp)) {
            // (du, dv, L) from the texture; without one, no offset and full luminance.
            const std::string b = st.textured ? "tex" + n + ".xyz" : "vec3(0.0, 0.0, 1.0)";
            s += "    vec3 b" + n + " = " + b + ";\n";
            // uBump is a 2×2 matrix: u = x·du + z·dv and v = y·du + w·dv. With uBump (0.5, 0, 0,
            // 0.25) and (du, dv) = (0.2, -0.4) the offset is (0.1, -0.1).
            s += "    vec2 offset" + n + " = vec2(uBump" + n + ".x * b" + n + ".x + uBump" + n +
                 ".z * b" + n + ".y, uBump" + n + ".y * b" + n + ".x + uBump" + n + ".w * b" + n +
                 ".y);\n";
            // uLum holds scale and offset: L = 0.5 with uLum (1, 0.25) gives 0.75. It is written
            // for both bump operations, but the next stage uses it only after the luminance one.
            s += "    float lum" + n + " = clamp(b" + n + ".z * uLum" + n + ".x + uLum" + n +
                 ".y, 0.0, 1.0);\n";
        }
        const std::string texAlpha = "tex" + n + ".a";
        const std::string color = Operation(st.colorOp, Argument(st.colorArg1, i),
                                            Argument(st.colorArg2, i), texAlpha, ".rgb");
        // A disabled alpha operation keeps the incoming alpha while the colour operation still
        // runs.
        const std::string alpha =
            st.alphaOp == D3DTOP_DISABLE
                ? "current.a"
                : Operation(st.alphaOp, Argument(st.alphaArg1, i), Argument(st.alphaArg2, i),
                            texAlpha, ".a");
        // Colour and alpha go into one vec4, so both read current as it was before this stage. The
        // clamp applies after every stage: MODULATE2X of 0.8 and 0.9 gives 1.44, and the next
        // stage sees 1.0.
        s += "    current = clamp(vec4(" + color + ", " + alpha + "), 0.0, 1.0);\n";
    }
    // The alpha test compares the alpha as the 8-bit value it would be stored as.
    const char* compare = nullptr;
    // ALWAYS and unknown values leave compare null, so no test is written at all.
    switch (key.alphaFunc) {
    case D3DCMP_NEVER: compare = "false"; break;
    case D3DCMP_LESS: compare = "a < uAlphaRef"; break;
    case D3DCMP_EQUAL: compare = "a == uAlphaRef"; break;
    case D3DCMP_LESSEQUAL: compare = "a <= uAlphaRef"; break;
    case D3DCMP_GREATER: compare = "a > uAlphaRef"; break;
    case D3DCMP_NOTEQUAL: compare = "a != uAlphaRef"; break;
    case D3DCMP_GREATEREQUAL: compare = "a >= uAlphaRef"; break;
    default: break;
    }
    if (compare) {
        // An alpha of 0.5 becomes floor(128.0) = 128, so uAlphaRef must be on the 0..255 scale.
        // Whole numbers also make the == and != tests exact.
        s += "    float a = floor(current.a * 255.0 + 0.5);\n";
        // The comparison states when a pixel passes, hence the negation before discard.
        s += std::string("    if (!(") + compare + ")) discard;\n";
    }
    s += "    fragColor = current;\n}\n";
    return s;
}
