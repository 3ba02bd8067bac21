/*
 * Supplies the vocabulary shared by the renderer: result codes, formats, state indices with their
 * values, capability bits, vertex declaration tokens and the plain structs passed through the
 * interfaces. Enums have a fixed 32-bit base, so state values can be kept in uint32_t arrays and
 * cast back. State enums are indices, flag constants are bits to combine with |, and several
 * capability bits are derived from the matching enum value, so a change to one number can break
 * its partner.
 */
#pragma once
// The engine's own declarations of the Direct3D 8 types, constants and result codes
// the renderer and the D3DX layer use. They keep Direct3D 8's names so the renderer
// reads like the device it drives; the numbers are ours, documented in
// D3D8Constants.md beside this file (format numbers are the ones stored in texture
// files and must not change).
#include <cstdint>

using HRESULT = int32_t;
using D3DCOLOR = uint32_t;

// Only the sign matters, so a positive code counts as success too. Failure codes have the top bit
// set and turn negative in int32_t: 0x88760818 becomes -2005530600.
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Result codes.
inline constexpr HRESULT D3D_OK = 0;
// The D3DERR codes share the upper half 0x8876 and differ in the lower half.
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = int32_t(0x88760827u);
inline constexpr HRESULT D3DERR_NOTFOUND = int32_t(0x88760866u);
inline constexpr HRESULT D3DERR_MOREDATA = int32_t(0x88760867u);
// A lost device cannot be used or reset yet; D3DERR_DEVICENOTRESET below means that it can now be
// reset.
inline constexpr HRESULT D3DERR_DEVICELOST = int32_t(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = int32_t(0x88760869u);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = int32_t(0x8876086Au);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = int32_t(0x8876086Bu);
inline constexpr HRESULT D3DERR_INVALIDCALL = int32_t(0x8876086Cu);
inline constexpr HRESULT E_FAIL = int32_t(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);

// The version Direct3DCreate8 is called with.
inline constexpr uint32_t D3D_SDK_VERSION = 220;

// The first letter goes into the lowest byte, so on a little-endian machine the code reads as its
// letters in memory: DXT1 is 0x31545844. The casts to uint8_t stop a negative char from spreading
// its sign over the other bytes.
inline constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Uncompressed colour names list the channels from the highest bits down, so A8R8G8B8 lies in
// memory as blue, green, red, alpha on a little-endian machine.
enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    // The X bits carry no meaning; D3D8ApplySwizzle makes such formats sample with alpha one.
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    // Alpha only; it samples with black as its colour.
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_G16R16 = 34,
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    // U is the low byte and V the high one, both signed.
    D3DFMT_V8U8 = 60,
    // One 16-bit word with signed U in bits 0-4, signed V in bits 5-9 and unsigned luminance in
    // bits 10-15.
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_UYVY = MakeFourCC('U', 'Y', 'V', 'Y'),
    D3DFMT_YUY2 = MakeFourCC('Y', 'U', 'Y', '2'),
    // A DXT1 block of 4 by 4 texels takes 8 bytes; the other DXT formats take 16.
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    // DXT2 has the block layout of DXT3 and DXT4 that of DXT5; the even numbers say that the
    // colour is already multiplied by alpha.
    D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D16 = 80,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    // This and the two index formats describe buffers, not texels.
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
};

// Direct3D requires resources in the default pool to be released before a device reset, while
// managed and system-memory ones survive it.
enum D3DPOOL : uint32_t {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
};

// Usage flags.
inline constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
inline constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
inline constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
inline constexpr uint32_t D3DUSAGE_DONOTCLIP = 0x20;
inline constexpr uint32_t D3DUSAGE_POINTS = 0x40;
inline constexpr uint32_t D3DUSAGE_RTPATCHES = 0x80;
inline constexpr uint32_t D3DUSAGE_NPATCHES = 0x100;
inline constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;

// Lock flags.
inline constexpr uint32_t D3DLOCK_READONLY = 0x10;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
// The caller promises to leave alone the data that earlier draws may still be reading.
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
// The caller gives up the old contents, so it must write everything it will use again.
inline constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
inline constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DMULTISAMPLE_TYPE : uint32_t {
    D3DMULTISAMPLE_NONE = 0,
    // 2 to 16 samples are the sample count itself.
};

enum D3DDEVTYPE : uint32_t {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

// After a Present with DISCARD the back buffer's contents are undefined; COPY keeps them.
enum D3DSWAPEFFECT : uint32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DSWAPEFFECT_COPY_VSYNC = 4,
};

enum D3DBACKBUFFER_TYPE : uint32_t {
    D3DBACKBUFFER_TYPE_MONO = 0,
};

// Behaviour flags of CreateDevice.
inline constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
inline constexpr uint32_t D3DCREATE_MULTITHREADED = 0x4;
inline constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
// Direct3D expects exactly one of the software, hardware and mixed flags.
inline constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Clear flags.
inline constexpr uint32_t D3DCLEAR_TARGET = 0x1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// Presentation intervals.
inline constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
// A separate high bit, not a count of retraces: Present does not wait for one.
inline constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // Consecutive, so a stage's matrix is D3DTS_TEXTURE0 + stage.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    // The first world matrix; vertex blending numbers the others upwards from here.
    D3DTS_WORLD = 256,
};

// Draw calls count primitives, not vertices: 4 triangles need 12 vertices as a list but 6 as a
// strip or fan.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Fixed-function vertex formats (the codes SetVertexShader takes besides handles).
inline constexpr uint32_t D3DFVF_XYZ = 0x002;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr uint32_t D3DFVF_SPECULAR = 0x080;
// Part of a count field rather than a flag of its own. XYZ | DIFFUSE | TEX1 is 0x142 and describes
// 12 + 4 + 8 = 24 bytes a vertex with two-component coordinates.
inline constexpr uint32_t D3DFVF_TEX1 = 0x100;

// Vertex element types of stream declarations.
enum D3DVSDT_TYPE : uint32_t {
    D3DVSDT_FLOAT1 = 0,
    D3DVSDT_FLOAT2 = 1,
    D3DVSDT_FLOAT3 = 2,
    D3DVSDT_FLOAT4 = 3,
    // Four bytes stored as blue, green, red, alpha, which the shader sees as RGBA from 0 to 1.
    D3DVSDT_D3DCOLOR = 4,
    // Unlike D3DCOLOR, the bytes arrive unscaled, as 0 to 255.
    D3DVSDT_UBYTE4 = 5,
    D3DVSDT_SHORT2 = 6,
    D3DVSDT_SHORT4 = 7,
};

// Indices into the device's state table, with gaps. Values travel as uint32_t, so float states
// such as D3DRS_FOGSTART carry the float's bits: 1.0 is 0x3F800000, not 1.
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_LINEPATTERN = 10,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    // Compared with the fragment's alpha on a scale of 0 to 255, by D3DRS_ALPHAFUNC, when the
    // alpha test is on.
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_ZVISIBLE = 30,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_EDGEANTIALIAS = 40,
    D3DRS_ZBIAS = 47,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    // An ARGB colour that stages read through D3DTA_TFACTOR.
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_WRAP1 = 129,
    D3DRS_WRAP2 = 130,
    D3DRS_WRAP3 = 131,
    D3DRS_WRAP4 = 132,
    D3DRS_WRAP5 = 133,
    D3DRS_WRAP6 = 134,
    D3DRS_WRAP7 = 135,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_SOFTWAREVERTEXPROCESSING = 153,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_PATCHEDGESTYLE = 163,
    D3DRS_PATCHSEGMENTS = 164,
    D3DRS_DEBUGMONITORTOKEN = 165,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    // A mask with red in bit 0, green in 1, blue in 2 and alpha in 3, so 0xF writes the full
    // pixel.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_POSITIONORDER = 172,
    D3DRS_NORMALORDER = 173,
};

// The highest number is 28, which fits the 32 slots a stage has in the array given to
// D3D8MakeStageKey; a new state must stay below 32.
enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    // The four matrix entries hold float bits. The offset to u is M00 * du + M10 * dv, and the
    // offset to v is M01 * du + M11 * dv.
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    // The low half selects the coordinate set; Direct3D uses the high half for generated
    // coordinates.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_ADDRESSW = 25,
    // The third argument, which only D3DTOP_MULTIPLYADD and D3DTOP_LERP read.
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};

enum D3DTEXTUREOP : uint32_t {
    // As a colour operation it ends the chain: this stage and the ones after it are skipped.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // Subtracts 0.5 from the sum, so that an argument can darken as well as brighten: 0.7 and 0.6
    // give 0.8.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    // The sum less the product, which cannot pass 1 for inputs from 0 to 1: 0.5 and 0.5 give 0.75.
    D3DTOP_ADDSMOOTH = 11,
    // The blend operations mix argument 1 by the named alpha and argument 2 by the rest: alpha
    // 0.25 takes a quarter of argument 1.
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    // Argument 1 is already multiplied by alpha here, so only argument 2 is scaled.
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    // Yields no colour of its own: it shifts the coordinates with which the next stage samples its
    // texture.
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    // Maps both arguments from 0..1 to -1..1 before the dot product and copies the result to the
    // colour channels and alpha.
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_MULTIPLYADD = 25,
    // Argument 0 is the weight of argument 1: 0.25 takes a quarter of argument 1 and three
    // quarters of argument 2.
    D3DTOP_LERP = 26,
};

// Texture-stage arguments.
inline constexpr uint32_t D3DTA_SELECTMASK = 0x0f;
inline constexpr uint32_t D3DTA_DIFFUSE = 0x0;
inline constexpr uint32_t D3DTA_CURRENT = 0x1;
inline constexpr uint32_t D3DTA_TEXTURE = 0x2;
inline constexpr uint32_t D3DTA_TFACTOR = 0x3;
inline constexpr uint32_t D3DTA_SPECULAR = 0x4;
inline constexpr uint32_t D3DTA_TEMP = 0x5;
// Modifier bits lie above D3DTA_SELECTMASK, so mask before comparing: 0x12 selects the texture,
// 0x12 & 0x0f = 2, and takes one minus its value.
inline constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
inline constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;

enum D3DTEXTUREFILTERTYPE : uint32_t {
    // As a mip filter this turns mipmapping off.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
    D3DTEXF_FLATCUBIC = 4,
    D3DTEXF_GAUSSIANCUBIC = 5,
};

// At coordinate 1.25, WRAP samples 0.25, MIRROR 0.75 and CLAMP the edge at 1.
enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    // The smaller of source alpha and one minus destination alpha; the alpha channel uses a factor
    // of 1.
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};

// SUBTRACT takes the destination from the source and REVSUBTRACT the source from the destination.
// MIN and MAX ignore the blend factors.
enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

// The incoming value stands on the left: with LESS, a new depth of 0.3 passes over a stored 0.5.
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// Names the winding that is dropped, not the one that is kept.
enum D3DCULL : uint32_t {
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};

enum D3DZBUFFERTYPE : uint32_t {
    D3DZB_FALSE = 0,
    D3DZB_TRUE = 1,
    D3DZB_USEW = 2,
};

enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
// The SAT forms stop at the limits and the plain ones wrap: in 8 bits, 255 stays 255 with INCRSAT
// and becomes 0 with INCR.
enum D3DSTENCILOP : uint32_t {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
// LINEAR falls from the start to the end distance: with start 10 and end 30, distance 15 keeps
// 0.75 of the colour.
enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DMATERIALCOLORSOURCE : uint32_t {
    D3DMCS_MATERIAL = 0,
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};

// Texture operation capabilities.
inline constexpr uint32_t D3DTEXOPCAPS_DISABLE = 0x1;
// Each operation's bit is 1 << (op - 1): MODULATE is operation 4 and bit 0x8, LERP is 26 and
// 0x2000000.
inline constexpr uint32_t D3DTEXOPCAPS_SELECTARG1 = 0x2;
inline constexpr uint32_t D3DTEXOPCAPS_SELECTARG2 = 0x4;
inline constexpr uint32_t D3DTEXOPCAPS_MODULATE = 0x8;
inline constexpr uint32_t D3DTEXOPCAPS_MODULATE2X = 0x10;
inline constexpr uint32_t D3DTEXOPCAPS_MODULATE4X = 0x20;
inline constexpr uint32_t D3DTEXOPCAPS_ADD = 0x40;
inline constexpr uint32_t D3DTEXOPCAPS_ADDSIGNED = 0x80;
inline constexpr uint32_t D3DTEXOPCAPS_ADDSIGNED2X = 0x100;
inline constexpr uint32_t D3DTEXOPCAPS_SUBTRACT = 0x200;
inline constexpr uint32_t D3DTEXOPCAPS_ADDSMOOTH = 0x400;
inline constexpr uint32_t D3DTEXOPCAPS_BLENDDIFFUSEALPHA = 0x800;
inline constexpr uint32_t D3DTEXOPCAPS_BLENDTEXTUREALPHA = 0x1000;
inline constexpr uint32_t D3DTEXOPCAPS_BLENDFACTORALPHA = 0x2000;
inline constexpr uint32_t D3DTEXOPCAPS_BLENDTEXTUREALPHAPM = 0x4000;
inline constexpr uint32_t D3DTEXOPCAPS_BLENDCURRENTALPHA = 0x8000;
inline constexpr uint32_t D3DTEXOPCAPS_PREMODULATE = 0x10000;
inline constexpr uint32_t D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR = 0x20000;
inline constexpr uint32_t D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA = 0x40000;
inline constexpr uint32_t D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR = 0x80000;
inline constexpr uint32_t D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA = 0x100000;
inline constexpr uint32_t D3DTEXOPCAPS_BUMPENVMAP = 0x200000;
inline constexpr uint32_t D3DTEXOPCAPS_BUMPENVMAPLUMINANCE = 0x400000;
inline constexpr uint32_t D3DTEXOPCAPS_DOTPRODUCT3 = 0x800000;
inline constexpr uint32_t D3DTEXOPCAPS_MULTIPLYADD = 0x1000000;
inline constexpr uint32_t D3DTEXOPCAPS_LERP = 0x2000000;

// Texture filter capabilities.
inline constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100;
// Minification bits start at 0x100, mip bits at 0x10000 and magnification bits at 0x1000000;
// within a group, filter n shifts its start by n - 1.
inline constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x200;
inline constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
inline constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
inline constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
inline constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
inline constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
inline constexpr uint32_t D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;

// Texture capabilities.
inline constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
inline constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
inline constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;
// Read together with POW2: other sizes are allowed, but with limits such as clamped addressing and
// no mipmaps.
inline constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
inline constexpr uint32_t D3DPTEXTURECAPS_MIPMAP = 0x4000;

// Texture addressing capabilities.
inline constexpr uint32_t D3DPTADDRESSCAPS_WRAP = 0x1;
// As with the operations, the bit is 1 << (mode - 1), so BORDER, mode 4, is 0x8.
inline constexpr uint32_t D3DPTADDRESSCAPS_MIRROR = 0x2;
inline constexpr uint32_t D3DPTADDRESSCAPS_CLAMP = 0x4;
inline constexpr uint32_t D3DPTADDRESSCAPS_BORDER = 0x8;

// Vertex declaration tokens: a stream, a register of it with its type, the end.
inline constexpr uint32_t D3DVSD_STREAM(uint32_t stream) { return 0x20000000u | stream; }
// The type goes above bit 16 and the register into the low bits: register 7 as FLOAT2 is
// 0x40010007. Nothing is masked, so an argument too large for its field would spill into the next.
inline constexpr uint32_t D3DVSD_REG(uint32_t reg, uint32_t type) {
    return 0x40000000u | type << 16 | reg;
}
inline constexpr uint32_t D3DVSD_END() { return 0xFFFFFFFFu; }

// Shader versions as the caps report them.
inline constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) {
    return 0xFFFE0000u | major << 8 | minor;
}
// The upper half tells pixel versions from vertex ones, and the rest compares in order: 1.1 is
// 0xFFFF0101, below 1.4 at 0xFFFF0104.
inline constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) {
    return 0xFFFF0000u | major << 8 | minor;
}

// Right and bottom lie just outside the area, so the width is right - left.
struct RECT {
    int32_t left, top, right, bottom;
};

struct D3DRECT {
    int32_t x1, y1, x2, y2;
};

// Direct3D multiplies row vectors from the left, which puts a translation in m[3][0] to m[3][2].
struct D3DMATRIX {
    float m[4][4];
};

struct D3DVIEWPORT8 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, or from one row of blocks for DXT. Step by this and not by
    // the width: with DWORD-aligned rows, 3 texels of R5G6B5 fill 6 bytes but step 8.
    int32_t Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    // In bytes; the surfaces and textures here report the size of the level's CPU copy.
    uint32_t Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t Width;
    uint32_t Height;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
    uint32_t FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
};

struct D3DDISPLAYMODE {
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    D3DFORMAT Format;
};

// hDeviceWindow and the focus window of CreateDevice are the game window's handle:
// with the window back end, the game window's GLContext (platform/GLContext.h).
struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    uint32_t BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    void* hDeviceWindow;
    // An integer used as a truth value, so test it against zero and not against 1.
    int Windowed;
    int EnableAutoDepthStencil;
    // Read only when EnableAutoDepthStencil is set.
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t FullScreen_PresentationInterval;
};

struct D3DDEVICE_CREATION_PARAMETERS {
    uint32_t AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    void* hFocusWindow;
    uint32_t BehaviorFlags;
};

struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps;
    uint32_t Caps2;
    uint32_t Caps3;
    uint32_t PresentationIntervals;
    uint32_t CursorCaps;
    uint32_t DevCaps;
    uint32_t PrimitiveMiscCaps;
    uint32_t RasterCaps;
    uint32_t ZCmpCaps;
    uint32_t SrcBlendCaps;
    uint32_t DestBlendCaps;
    uint32_t AlphaCmpCaps;
    uint32_t ShadeCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t VolumeTextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t VolumeTextureAddressCaps;
    uint32_t LineCaps;
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
    uint32_t MaxVolumeExtent;
    uint32_t MaxTextureRepeat;
    uint32_t MaxTextureAspectRatio;
    uint32_t MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    uint32_t StencilCaps;
    uint32_t FVFCaps;
    // Holds the D3DTEXOPCAPS bits; test an operation here before giving it to a stage.
    uint32_t TextureOpCaps;
    // Can be larger than MaxSimultaneousTextures, because a stage may combine colours without a
    // texture.
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t VertexProcessingCaps;
    uint32_t MaxActiveLights;
    uint32_t MaxUserClipPlanes;
    uint32_t MaxVertexBlendMatrices;
    uint32_t MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
    // Built as D3DVS_VERSION builds it, so compare it with that function's result and not with a
    // plain number.
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
    float MaxPixelShaderValue;
};
