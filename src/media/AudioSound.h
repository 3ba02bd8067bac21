#pragma once
// One playing instance of an AudioData under a play clock: the sound plays a
// duplicate of the data's buffer while its controller plays unpaused with a
// level above 0.001, at the controller's level on its volume channel, and moves
// to the controller's time when it drifts more than 0.25 s from it. It is the
// controller's object data: the controller owns it and deletes it with itself;
// when the controller stops, the sound stops, lets its data and its controller
// go and removes its stop callback.
#include <cstdint>

#include "anim/AnimationMixer.h" // the reflected name of Ptr<PlaybackController>
#include "anim/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "media/AudioData.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"
#include "resource/PtrMeta.h"

class AudioBuffer;

class AudioSound : public ListNode<AudioSound> {
public:
    AudioSound();
    ~AudioSound();
    AudioSound(const AudioSound&) = delete;
    AudioSound& operator=(const AudioSound&) = delete;

    // Moves the lock to the new data, loads it, and (with a device) duplicates
    // its buffer; an earlier duplicate is kept until the sound goes. A null
    // handle only lets the data go.
    void SetData(const Handle<AudioData>& data);
    // Follows `controller` and joins its stop callbacks.
    void SetController(const Ptr<PlaybackController>& controller);

    // Starts the buffer from its cursor, looping with the controller (0x40),
    // unless this sound started it already.
    void Play();
    void Stop();
    bool IsBufferPlaying() const;
    // The cursor in seconds of the data's format (0 without buffer or data).
    float GetPlayTime() const;
    void SetPlayTime(float seconds);

    // The frame's step of this sound and of every sound, oldest first.
    void Update();
    static void UpdateAll();
    static int GetCount();

    void OnControllerStopped(PlaybackController* controller);

    AudioBuffer* GetBuffer() const { return mpBuffer; }
    bool IsPlaying() const { return mbPlaying; }
    const Ptr<PlaybackController>& GetController() const { return mpController; }

    // The streaming trigger (no caller in the frame loop): positions one tenth
    // of a second apart over the stream's buffer, and the refill of the half
    // the cursor has left.
    void SetupNotifications();
    void RefillStream();
    int GetNotificationCount() const { return int(mNotifyPositions.size()); }
    const std::vector<uint32_t>& GetNotificationPositions() const { return mNotifyPositions; }

    static MetaClassDescription* RegisterMetaMembers();

    // Declared members.
    HandleLock<AudioData> mpData;
    Ptr<PlaybackController> mpController;

private:
    AudioBuffer* mpBuffer = nullptr;
    bool mbPlaying = false;
    std::vector<uint32_t> mNotifyPositions;
    std::vector<uint32_t> mNotifyWords;
};

template <> struct MetaTypeName<AudioSound> : MetaNamed<"class AudioSound"> {};
