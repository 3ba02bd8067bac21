#pragma once
// One playing instance of a VoiceData under a play clock. Binding the data
// decodes the whole line into a buffer of its own (16-bit mono at the line's
// rate); each frame the voice follows its controller more loosely than a sound
// does: it moves to the controller's time only past 0.5 s of drift, and when
// it should not play it may finish as long as it stays within 0.1 s of that
// time. A controller with the voice flag (0x8000) plays a spoken line: at
// "Volume Voice" from its first sample, and once started it goes on at it until
// its buffer ends. A voice starts from its cursor, so a line whose time passed
// its start during a frame is heard whole, less than a frame late. The voice is
// its controller's object data; the controller's stop lets data and
// controller go.
#include <cstdint>

#include "anim/AnimationMixer.h" // the reflected name of Ptr<PlaybackController>
#include "anim/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "media/VoiceData.h"
#include "media/VoiceDecoder.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"
#include "resource/PtrMeta.h"

class AudioBuffer;

class VoiceSound : public ListNode<VoiceSound> {
public:
    // Drift beyond which a playing voice moves to its controller's time.
    static constexpr float kResyncSeconds = 0.5f;
    // Drift beyond which a voice that should not play is stopped.
    static constexpr float kRunOnSeconds = 0.1f;

    VoiceSound();
    ~VoiceSound();
    VoiceSound(const VoiceSound&) = delete;
    VoiceSound& operator=(const VoiceSound&) = delete;

    // A new voice of `data` under `controller`, which owns it as anonymous object data.
    static void StartUnder(const Handle<VoiceData>& data, PlaybackController* controller);
    // Every voice under `controller` lets go of it and of its data, as at its stop.
    static void StopUnder(PlaybackController* controller);

    // Moves the lock to the new data, binds the decoder and makes the buffer.
    void SetVoiceData(const Handle<VoiceData>& data);
    // With a device and loaded data: a buffer of mLength seconds holding the
    // decoded line. A buffer the device refuses shows "Unable to create audio
    // buffer!." and leaves the voice silent.
    void CreateBuffer();
    void SetController(const Ptr<PlaybackController>& controller);

    // Starts the buffer from its cursor, not looping, unless this voice started it already.
    void Play();
    void Stop();
    bool IsBufferPlaying() const;
    float GetPlayTime() const;
    void SetPlayTime(float seconds);

    void Update();
    static void UpdateAll();
    static int GetCount();

    void OnControllerStopped(PlaybackController* controller);

    AudioBuffer* GetBuffer() const { return mpBuffer; }
    bool IsPlaying() const { return mbPlaying; }
    const Ptr<PlaybackController>& GetController() const { return mpController; }

    static MetaClassDescription* RegisterMetaMembers();

private:
    const VoiceData* GetData() const { return static_cast<const VoiceData*>(mpData.GetHandleObjectPointer()); }
    void ReleaseBuffer();

    HandleLock<VoiceData> mpData;
    VoiceDecoder mDecoder;
    AudioBuffer* mpBuffer = nullptr;
    bool mbPlaying = false;
    float mBufferLength = 0.0f;
    Ptr<PlaybackController> mpController;
};

template <> struct MetaTypeName<VoiceSound> : MetaNamed<"class VoiceSound"> {};
