// Text layout: rebuilding the pages and the quads of a 2,000-character page
// wrapped at 400 glyph pixels into device buffers, as a subtitle does whenever
// its text changes, against a single pass that wraps the same text greedily and
// writes its quads into a new device buffer (the lower bound of any layout).
// The peer skips what the engine also does: paging, the text's height, texture
// coordinates and indices; the engine writes again into the buffers it made for
// the last rebuild of the same size, where the peer makes a new one each time.
#include <string>
#include <vector>

#include "../tests/support/BoxFont.h"
#include "HeadlessDevice.h"
#include "RatioReporter.h"
#include "language/RenderObject_Text.h"

namespace {

constexpr int kCharacters = 2000;
constexpr float kWrap = 400.0f;
constexpr float kGlyph = 10.0f;

std::string MakeText() {
    std::string text;
    const char* words[] = {"the", "lantern", "swings", "over", "a", "quiet", "harbour", "tonight"};
    for (int i = 0; text.size() < size_t(kCharacters); ++i) {
        if (!text.empty()) text += ' ';
        text += words[i % 8];
    }
    text.resize(kCharacters);
    return text;
}

// The box font (every code 10 x 20 glyph pixels on an 80 x 20 page).
Handle<Font> BoxFont() {
    Font* font = MakeBoxFont();
    // A record of its own, out of any cache; the font lives as long as the run.
    return Handle<Font>(HandleObjectInfo::Create(String("bench.font"), GetMetaClassDescription<Font>(), font));
}

void Rebuild(benchmark::State& state) {
    HeadlessDevice headless{64, 48, false};
    if (!headless.device) {
        state.SkipWithError("no headless device");
        return;
    }
    UseAsRendererDevice(headless.device);
    static Handle<Font> font = BoxFont();
    const std::string text = MakeText();
    RenderObject_Text object{Ptr<Scene>()};
    object.SetFont(font);
    object.SetMaxLinesToDisplay(0);
    object.SetWidth(kWrap / 100.0f);
    object.SetAlignmentHorizontal(TextAlignmentType{int32_t(RenderObject_Text::kAlignCenter)});
    for (auto _ : state) {
        object.SetText(String(text.c_str()));
        object.RebuildGeometry();
        benchmark::DoNotOptimize(object.mGlyphPositions.mpD3DBuffer);
    }
    object.ReleaseDeviceResources();
    UseAsRendererDevice(nullptr);
}

// One pass: measure each word once, break before a word that does not fit,
// centre each line when it ends, write four corners per character.
void SinglePass(benchmark::State& state) {
    HeadlessDevice headless{64, 48, false};
    UseAsRendererDevice(headless.device);
    const std::string text = MakeText();
    std::vector<float> widths(256, kGlyph);
    for (auto _ : state) {
        D3DVertexBuffer buffer;
        buffer.Create(int(4 * text.size()), sizeof(Vector3), D3DVertexBuffer::eTypePosition);
        if (!buffer.Lock(false)) {
            state.SkipWithError("no device buffer");
            break;
        }
        auto* positions = reinterpret_cast<Vector3*>(buffer.mpData);
        float y = 0.0f;
        size_t lineStart = 0;
        float lineWidth = 0.0f;
        auto endLine = [&](size_t end) {
            float x = -lineWidth / 2.0f;
            for (size_t i = lineStart; i < end; ++i) {
                const float w = widths[uint8_t(text[i])];
                Vector3* p = &positions[4 * i];
                p[0] = Vector3(x, y + 20.0f, 1.0f);
                p[1] = Vector3(x, y, 1.0f);
                p[2] = Vector3(x + w, y, 1.0f);
                p[3] = Vector3(x + w, y + 20.0f, 1.0f);
                x += w;
            }
            y -= 20.0f;
        };
        size_t i = 0;
        while (i < text.size()) {
            size_t wordEnd = i;
            float word = 0.0f;
            while (wordEnd < text.size() && text[wordEnd] != ' ') word += widths[uint8_t(text[wordEnd++])];
            if (lineWidth + word > kWrap && wordEnd > lineStart) {
                endLine(i);
                lineStart = i;
                lineWidth = 0.0f;
            }
            lineWidth += word + (wordEnd < text.size() ? widths[' '] : 0.0f);
            i = wordEnd + 1;
        }
        endLine(text.size());
        benchmark::DoNotOptimize(positions);
        buffer.Unlock();
    }
    UseAsRendererDevice(nullptr);
}

} // namespace

BENCHMARK(Rebuild)->Name("wrapped_page_layout/engine");
BENCHMARK(SinglePass)->Name("wrapped_page_layout/peer");
RATIO_BENCHMARK_MAIN();
