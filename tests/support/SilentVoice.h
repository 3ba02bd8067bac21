#pragma once
// A voice of a given length whose one packet is never decoded: what tests of lines and
// chores need of a ".vox" is its length.
#include <string>
#include <vector>

#include "media/VoiceData.h"

inline void FillSilentVoice(VoiceData& data, float seconds) {
    data.mMode = 1;
    data.mPacketSamples = VoiceData::FrameSizeOfMode(1);
    data.mSampleRate = 16000;
    data.mLength = seconds;
    data.mAllPacketsSize = 8;
    data.mPacketPositions.Push(0);
    data.SetPackets(std::vector<uint8_t>(8, 0));
}

// Its file's bytes; empty when the writer refuses.
inline std::string SilentVoiceFile(float seconds) {
    VoiceData data;
    FillSilentVoice(data, seconds);
    std::vector<uint8_t> bytes;
    if (!VoiceData::WriteFile(data, String("v.vox"), bytes)) return std::string();
    return std::string(bytes.begin(), bytes.end());
}
