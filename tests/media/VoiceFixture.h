#pragma once
// Voice tests: AudioFixture with ".vox" files made from lines that espeak-ng
// speaks (or tones sox makes), speexenc encodes and speexdec decodes, outside
// the engine.
#include "media/AudioFixture.h"
#include "media/VoiceData.h"
#include "media/VoiceDecoder.h"
#include "media/VoiceSound.h"

class VoiceFixture : public AudioFixture {
protected:
    // `name`.spx: `text` spoken at 16,000 Hz mono, wideband, and `name`.raw as
    // speexdec decodes it (enhancer on).
    void Spoken(const std::string& name, const std::string& text) {
        Run("espeak-ng -w " + name + "-voice.wav '" + text + "' && sox " + name + "-voice.wav -r 16000 -c 1 -b 16 " +
            name + ".wav && speexenc -w --quiet " + name + ".wav " + name + ".spx 2>/dev/null && speexdec --quiet " +
            name + ".spx " + name + ".raw 2>/dev/null");
    }
    // The same for a tone of `seconds`.
    void Tone16k(const std::string& name, double seconds) {
        Run("sox -n -r 16000 -c 1 -b 16 " + name + ".wav synth " + std::to_string(seconds) +
            " sine 300 vol 0.5 && speexenc -w --quiet " + name + ".wav " + name + ".spx 2>/dev/null");
    }
    // `vox` made from `name`.spx into the game folder.
    void WriteVox(const std::string& vox, const std::string& name, const VoiceData::FileOptions& options = {}) {
        std::vector<uint8_t> bytes;
        String problem;
        ASSERT_TRUE(VoiceData::MakeFile(Bytes(name + ".spx"), String(vox.c_str()), options, bytes, problem))
            << problem.c_str();
        mTemp.Write(vox, std::string(bytes.begin(), bytes.end()));
    }
    VoiceData* LoadVoice(const std::string& name) {
        return static_cast<VoiceData*>(Handle<VoiceData>(String(name.c_str())).GetHandleObjectPointer());
    }
    // [0, mLength) in one range.
    static std::vector<int16_t> DecodeAll(const VoiceData& data) {
        VoiceDecoder decoder;
        decoder.SetData(&data);
        std::vector<int16_t> out;
        decoder.DecodeRange(0.0f, data.mLength, out);
        return out;
    }
    std::vector<int16_t> Samples(const std::string& raw) {
        const std::vector<uint8_t> bytes = Bytes(raw);
        std::vector<int16_t> samples(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return samples;
    }
};
