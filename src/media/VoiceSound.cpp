/*
 * Plays voice lines out of audio device buffers and keeps each one in step with a playback
 * controller. Binding data decodes the whole line into a buffer; from then on the per-frame update
 * compares the controller's time with the buffer's cursor and starts, moves or stops the buffer.
 * Each instance is in one shared list from construction to destruction, which is how the static
 * methods reach it. Data is bound before the controller in StartUnder, and the controller's stop
 * empties the voice through a callback.
 */
#include "media/VoiceSound.h"

#include "core/FunctionBase.h"
#include "media/AudioChannels.h"
#include "platform/MessageBoxes.h"
#include "platform/audio/AudioDevice.h"

#include <cmath>

namespace {

// Built on first use, so a voice constructed during static initialisation still finds a ready
// list.
LinkedList<VoiceSound>& Voices() {
    static LinkedList<VoiceSound> voices;
    return voices;
}

// A level at or below this is out of range.
constexpr float kAudibleLevel = 0.0000001f;

} // namespace

VoiceSound::VoiceSound() { Voices().AddTail(this); }

VoiceSound::~VoiceSound() {
    Voices().Remove(this);
    mpController = Ptr<PlaybackController>();
    // The decoder holds a plain pointer to the data, so it is unbound before the handle lets the
    // data go.
    mDecoder.SetData(nullptr);
    mpData = Handle<VoiceData>();
    ReleaseBuffer();
}

int VoiceSound::GetCount() { return Voices().mCount; }

// Leaves mbPlaying as it was; CreateBuffer clears it straight after.
void VoiceSound::ReleaseBuffer() {
    if (mpBuffer) mpBuffer->Stop();
    delete mpBuffer;
    mpBuffer = nullptr;
}

void VoiceSound::StartUnder(const Handle<VoiceData>& data, PlaybackController* controller) {
    if (!controller) return;
    auto* voice = new VoiceSound;
    voice->SetVoiceData(data);
    voice->SetController(Ptr<PlaybackController>(controller));
    controller->AddAnonymousObjData<VoiceSound>(voice);
}

void VoiceSound::StopUnder(PlaybackController* controller) {
    if (!controller) return;
    for (VoiceSound* voice = Voices().mpHead; voice; voice = LinkedList<VoiceSound>::Next(voice))
        if (voice->mpController.Get() == controller) voice->OnControllerStopped(controller);
}

void VoiceSound::SetVoiceData(const Handle<VoiceData>& data) {
    // The handle goes first because GetData() reads through it, both for the decoder and inside
    // CreateBuffer. When it yields no data, CreateBuffer ends after releasing the old buffer.
    mpData = data;
    mDecoder.SetData(GetData());
    CreateBuffer();
}

void VoiceSound::CreateBuffer() {
    AudioDevice* device = GetAudioDevice();
    if (!device) return;
    ReleaseBuffer();
    mbPlaying = false;
    const VoiceData* data = GetData();
    if (!data) return;
    mBufferLength = data->mLength;
    const double rate = double(data->mSampleRate);
    // Two bytes per mono sample: 1.5 s at 8000 Hz gives 24000 bytes, decoded below as 12000
    // samples.
    const double bytes = std::trunc(rate * double(mBufferLength) * 2.0);
    // The range test comes before the cast to uint32_t and also fails for NaN, so a bad length
    // ends in the message below and not in a bad conversion.
    mpBuffer = bytes >= 0.0 && bytes <= double(AudioDevice::kMaxBufferBytes)
                   ? device->CreateBuffer(1, uint32_t(data->mSampleRate), uint32_t(bytes))
                   : nullptr;
    if (!mpBuffer) {
        ShowMessageBox(0, "Unable to create audio buffer!.", "Velquist Games",
                       MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    const uint32_t size = mpBuffer->GetSize();
    if (uint8_t* area = mpBuffer->Lock(0, size)) {
        mDecoder.DecodeRange(0.0f, mBufferLength, reinterpret_cast<int16_t*>(area), size / 2);
        mpBuffer->Unlock();
    }
}

void VoiceSound::SetController(const Ptr<PlaybackController>& controller) {
    mpController = controller;
    if (mpController)
        mpController->AddStoppedCallback(
            Method<VoiceSound, PlaybackController>::Create(this, &VoiceSound::OnControllerStopped));
}

// mbPlaying means "started and not stopped since", not "sounding". It stays true when the buffer
// reaches its end, so Update's repeated calls do not replay a finished line; Stop makes a new
// start possible.
void VoiceSound::Play() {
    if (!mpBuffer || mbPlaying) return;
    mpBuffer->Play(false);
    mbPlaying = true;
}

void VoiceSound::Stop() {
    if (!mpBuffer) return;
    mpBuffer->Stop();
    mbPlaying = false;
}

bool VoiceSound::IsBufferPlaying() const {
    return mpBuffer && (mpBuffer->GetStatus() & AudioBuffer::eStatusPlaying);
}

float VoiceSound::GetPlayTime() const {
    const VoiceData* data = GetData();
    if (!mpBuffer || !data || data->mSampleRate <= 0) return 0.0f;
    // Byte position to seconds: 16000 at 8000 Hz is 1.0 s.
    return float(double(mpBuffer->GetCurrentPosition()) / (double(data->mSampleRate) * 2.0));
}

void VoiceSound::SetPlayTime(float seconds) {
    const VoiceData* data = GetData();
    if (!mpBuffer || !data) return;
    // A time outside the buffer leaves the cursor where it is.
    const double bytes = std::trunc(double(data->mSampleRate) * 2.0 * double(seconds));
    // Written as a negation so that NaN is refused too; the upper bound is 2^32, which keeps the
    // cast below in range.
    if (!(bytes >= 0.0 && bytes < 4294967296.0)) return;
    mpBuffer->SetCurrentPosition(uint32_t(bytes));
}

void VoiceSound::Update() {
    const VoiceData* data = GetData();
    if (!mpBuffer || !mpController || !data) return;
    PlaybackController& controller = *mpController;
    const Ptr<PlaybackController> parent = controller.GetParent();
    const float time =
        controller.HasFlags(PlaybackController::eFollowParentTime) && parent ? parent->GetTime() : controller.mTime;
    const bool line = controller.HasFlags(PlaybackController::eVoiceChannel);
    float level = SoundLevelOfController(controller);
    const bool inRange = controller.IsPlaying() && time >= 0.0f && time <= data->mLength && level > kAudibleLevel;
    bool shouldPlay = inRange;
    // Being in range starts a line; a buffer still sounding keeps it going after the range or the
    // level is lost.
    if (line && (inRange || IsBufferPlaying())) {
        // A spoken line is heard at the voice channel's volume from its first
        // sample (a chore's contribution, still rising in the frame its line
        // starts in, would hold the start down for a frame), and once started it
        // goes on at it.
        level = GetAudioChannels().mVoice;
        shouldPlay = true;
    }
    const float drift = std::fabs(time - GetPlayTime());
    if (shouldPlay && !controller.IsRootPaused()) {
        mpBuffer->SetVolume(LevelToAttenuation(level));
        if (!IsBufferPlaying()) {
            // A voice starts from its cursor, whole from its first sample when its
            // time passed the start during the frame; only one far from its time
            // moves there (and the buffer ramps in from that place).
            if (!line && drift > kRunOnSeconds) SetPlayTime(time);
            Play();
            return;
        }
        if (controller.HasFlags(PlaybackController::eTimeSyncOff)) return;
        // With the cursor at 1.0 s, a controller at 1.4 s changes nothing, while one at 1.6 s
        // moves the cursor. Out of range, this point is reached just by a line that is still
        // sounding, and that much drift ends it.
        if (drift > kResyncSeconds) {
            SetPlayTime(time);
            if (!inRange) Stop();
        }
        return;
    }
    // Also reached while the root is paused. A looping controller's voice stops at once, which
    // clears mbPlaying and lets the next pass start it again.
    if (controller.HasFlags(PlaybackController::eLooping) || drift > kRunOnSeconds) Stop();
}

void VoiceSound::UpdateAll() {
    for (VoiceSound* voice = Voices().mpHead; voice; voice = LinkedList<VoiceSound>::Next(voice)) voice->Update();
}

void VoiceSound::OnControllerStopped(PlaybackController* controller) {
    Stop();
    // Binding an empty handle reuses the normal path to unbind the decoder and drop the buffer.
    SetVoiceData(Handle<VoiceData>());
    mpController = Ptr<PlaybackController>();
    if (controller)
        PlaybackController::RemoveCallback(controller->GetStoppedCallbacks(), this, &VoiceSound::OnControllerStopped);
}

MetaClassDescription* VoiceSound::RegisterMetaMembers() {
    // Nothing is listed beyond the class size, which the registrar's constructor records.
    MetaRegistrar<VoiceSound> r;
    return r.Done();
}
