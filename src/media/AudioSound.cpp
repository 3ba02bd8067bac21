/*
 * Plays sound data on a duplicate of its buffer and keeps that duplicate in step with a playback
 * controller. Every AudioSound joins one shared list when built and leaves it when destroyed.
 * UpdateAll walks the list, and Update starts, stops, sets the volume of and repositions the
 * buffer from the controller's state. SetData supplies the buffer and SetController the
 * controller; lacking either, Update does nothing. The controller's stop callback ends the link.
 */
#include "media/AudioSound.h"

#include "core/FunctionBase.h"
#include "media/AudioChannels.h"
#include "platform/audio/AudioDevice.h"

#include <cmath>

namespace {

// Built on first use, so a sound made during another file's static initialisation still finds a
// working list.
LinkedList<AudioSound>& Sounds() {
    static LinkedList<AudioSound> sounds;
    return sounds;
}

// How far a sound may drift from its controller's time before it is moved.
constexpr float kResyncSeconds = 0.25f;
// A level at or below this stops the sound.
constexpr float kAudibleLevel = 0.001f;

} // namespace

AudioSound::AudioSound() { Sounds().AddTail(this); }

AudioSound::~AudioSound() {
    Sounds().Remove(this);
    if (mpBuffer) mpBuffer->Stop();
    delete mpBuffer;
    mpBuffer = nullptr;
    mpData = Handle<AudioData>();
    mNotifyPositions.clear();
    mNotifyWords.clear();
    mpController = Ptr<PlaybackController>();
}

int AudioSound::GetCount() { return Sounds().mCount; }

void AudioSound::SetData(const Handle<AudioData>& data) {
    mpData = data;
    AudioData* loaded = static_cast<AudioData*>(mpData.GetHandleObjectPointer());
    AudioDevice* device = GetAudioDevice();
    // The duplicate belongs to this sound, whose destructor deletes it. A new sound that gets none
    // stays mute, as Play, Stop and Update return at once.
    if (loaded && device && loaded->GetBuffer()) mpBuffer = device->DuplicateBuffer(*loaded->GetBuffer());
}

void AudioSound::SetController(const Ptr<PlaybackController>& controller) {
    mpController = controller;
    if (mpController)
        mpController->AddStoppedCallback(
            Method<AudioSound, PlaybackController>::Create(this, &AudioSound::OnControllerStopped));
}

// mbPlaying stays set after a buffer that does not loop has run out, so the call in each Update
// does not start it again; Stop clears it. The looping flag is read only at a start.
void AudioSound::Play() {
    if (!mpBuffer || mbPlaying) return;
    if (!IsBufferPlaying())
        mpBuffer->Play(mpController && mpController->HasFlags(PlaybackController::eLooping));
    mbPlaying = true;
}

void AudioSound::Stop() {
    if (!mpBuffer) return;
    mpBuffer->Stop();
    mbPlaying = false;
}

bool AudioSound::IsBufferPlaying() const {
    return mpBuffer && (mpBuffer->GetStatus() & AudioBuffer::eStatusPlaying);
}

float AudioSound::GetPlayTime() const {
    const AudioData* data = static_cast<const AudioData*>(mpData.GetHandleObjectPointer());
    if (!mpBuffer || !data || data->GetWaveFormat().mAvgBytesPerSec == 0) return 0.0f;
    // Position 88200 at 176400 bytes a second is 0.5 s.
    return float(mpBuffer->GetCurrentPosition()) / float(data->GetWaveFormat().mAvgBytesPerSec);
}

void AudioSound::SetPlayTime(float seconds) {
    const AudioData* data = static_cast<const AudioData*>(mpData.GetHandleObjectPointer());
    if (!mpBuffer || !data) return;
    // A time outside the buffer leaves the cursor where it is, as the device
    // refuses a position past its end.
    const double bytes = std::trunc(double(data->GetWaveFormat().mAvgBytesPerSec) * double(seconds));
    // Written so that a NaN fails as well; converting such a value to uint32_t would be undefined.
    if (!(bytes >= 0.0 && bytes < 4294967296.0)) return;
    mpBuffer->SetCurrentPosition(uint32_t(bytes));
}

void AudioSound::Update() {
    if (!mpBuffer || !mpController) return;
    PlaybackController& controller = *mpController;
    const float level = SoundLevelOfController(controller);
    // The negated comparison also stops the sound for a NaN level. Stop clears mbPlaying, so a
    // later update that gets past this test starts the buffer again, and the drift check brings it
    // to the controller's time.
    if (!controller.IsPlaying() || !(level > kAudibleLevel) || controller.IsRootPaused()) {
        Stop();
        return;
    }
    // Set before Play, so a starting buffer is not heard at its old volume.
    mpBuffer->SetVolume(LevelToAttenuation(level));
    Play();
    if (controller.HasFlags(PlaybackController::eTimeSyncOff)) return;
    const Ptr<PlaybackController> parent = controller.GetParent();
    const float time =
        controller.HasFlags(PlaybackController::eFollowParentTime) && parent ? parent->GetTime() : controller.mTime;
    // A buffer at 1.9 s for a controller at 2.0 s is left alone, while one at 1.7 s is moved,
    // since each move is a jump in the sound.
    if (std::fabs(time - GetPlayTime()) > kResyncSeconds) SetPlayTime(time);
}

void AudioSound::UpdateAll() {
    // The next link is read after Update returns, so an update must not delete the sound it runs
    // on.
    for (AudioSound* sound = Sounds().mpHead; sound; sound = LinkedList<AudioSound>::Next(sound)) sound->Update();
}

void AudioSound::OnControllerStopped(PlaybackController* controller) {
    mNotifyPositions.clear();
    mNotifyWords.clear();
    Stop();
    SetData(Handle<AudioData>());
    // Without a controller, later updates return at once. The removal below works through the
    // parameter, as the member is empty by then.
    mpController = Ptr<PlaybackController>();
    if (controller)
        PlaybackController::RemoveCallback(controller->GetStoppedCallbacks(), this, &AudioSound::OnControllerStopped);
}

void AudioSound::SetupNotifications() {
    mNotifyPositions.clear();
    const AudioData* data = static_cast<const AudioData*>(mpData.GetHandleObjectPointer());
    if (!mpBuffer || !data) return;
    const float seconds = data->mStreamInfo.mStreamBufferSecs;
    const double count = std::trunc(double(seconds) * 10.0);
    // One position each tenth of a second of the buffer; a count no buffer could hold makes none.
    if (!(count >= 1.0 && count <= double(mpBuffer->GetSize()))) return;
    for (int i = 0; i < int(count); ++i) {
        // One second at 176400 bytes a second gives ten positions: 0, 17640, 35280 and so on.
        const double at = std::trunc(double(i) * (double(seconds) / count) * double(data->mBytesPerSecond));
        mNotifyPositions.push_back(at >= 0.0 && at < 4294967296.0 ? uint32_t(at) : 0u);
    }
    mNotifyWords.assign(mNotifyPositions.size(), 0);
}

void AudioSound::RefillStream() {
    AudioData* data = static_cast<AudioData*>(mpData.GetHandleObjectPointer());
    if (!mpBuffer || !data) return;
    const uint32_t cursor = mpBuffer->GetCurrentPosition();
    const uint32_t region = uint32_t(data->mStreamInfo.mStreamRegionSize);
    // Refills the half that is not being played. With a region of 88200 and the toggle at 0, a
    // cursor at 50000 lies in half 0, so half 1 is filled; the toggle is then 1, and nothing more
    // happens until the cursor passes 88200.
    const bool refill = data->mStreamInfo.mHalfToggle == 0 ? cursor < region : cursor > region;
    if (refill) data->mStreamInfo.FillHalf(mpBuffer, true);
}

MetaClassDescription* AudioSound::RegisterMetaMembers() {
    MetaRegistrar<AudioSound> r;
    r.Member<&AudioSound::mpData>("mpData");
    r.Member<&AudioSound::mpController>("mpController");
    return r.Done();
}
