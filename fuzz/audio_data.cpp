// Sound data (".aud") read from arbitrary files: the members and the format
// block can lie (channels, alignment, rates, lengths, stream region sizes) and
// the Ogg Vorbis stream after them can be anything. Each input is loaded through
// the object cache on the headless audio device; a loaded one is then refilled
// twice (looping, then not) and seeked, as the streaming operations do.
//
// The seeds in corpus/audio_data are files vqaudio made from short tones that sox
// made and oggenc encoded (oggenc -q -1): mono, stereo, one whose stored length
// runs past its stream's end (--length) and one whose stored size differs from
// its length (--stored-size).
#include <cstddef>
#include <cstdint>

#include "media/AudioChannels.h"
#include "media/AudioData.h"
#include "support/FuzzDataFolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataFolder::Mount();
    ConsoleBase::SetGlobal(new ConsoleBase);
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    InitAudioDevice(0);
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDataFolder::WriteInput(data, size, "input.aud");
    {
        ObjCache cache;
        {
            Handle<AudioData> handle(String("input.aud"));
            if (auto* audio = static_cast<AudioData*>(handle.GetHandleObjectPointer())) {
                AudioData::Streamed& stream = audio->mStreamInfo;
                stream.FillHalf(audio->GetBuffer(), true);
                stream.FillHalf(audio->GetBuffer(), false);
                stream.Seek(audio->GetBuffer(), 0.5f);
            }
        }
        cache.Shutdown();
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
