// Voice data (".vox") read from arbitrary files: the packet table can lie
// (modes, frame sizes, rates, positions, sizes, lengths) and the packets can
// be anything. Each input is loaded through the object cache; a loaded one is
// decoded over [0, mLength) in slices of 0.02 s (at most a second's worth of
// samples each, so a huge rate costs time, not memory), then prepared for an
// archive, written and read again.
//
// The seeds in corpus/voice_data are files vqaudio vox made from lines speexenc
// encoded: plain, archived (--archive), one of more than 128 packets, and one
// whose length runs past its packets (--length).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/VoiceData.h"
#include "media/VoiceDecoder.h"
#include "support/FuzzDataFolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataFolder::Mount();
    ConsoleBase::SetGlobal(new ConsoleBase);
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDataFolder::WriteInput(data, size, "input.vox");
    {
        ObjCache cache;
        {
            Handle<VoiceData> handle(String("input.vox"));
            if (auto* voice = static_cast<VoiceData*>(handle.GetHandleObjectPointer())) {
                VoiceDecoder decoder;
                decoder.SetData(voice);
                std::vector<int16_t> out;
                const float slice = 0.02f;
                // A budget of slices keeps an hour-long table quick.
                for (int i = 0; i < 500 && float(i) * slice < voice->mLength; ++i) {
                    out.clear();
                    if (double(voice->mSampleRate) * slice <= 48000.0) decoder.DecodeRange(float(i) * slice, slice, out);
                }
                voice->PrepareToArchive();
                std::vector<uint8_t> file;
                if (VoiceData::WriteFile(*voice, String("again.vox"), file)) {
                    FuzzDataFolder::WriteInput(file.data(), file.size(), "again.vox");
                    Handle<VoiceData> again(String("again.vox"));
                    again.GetHandleObjectPointer();
                }
            }
        }
        cache.Shutdown();
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
