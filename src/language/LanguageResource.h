#pragma once
// ".langres": one localised line (speaker prefix, display text, lip-sync
// animation, voice). Lines live as records of a language database, keyed by
// id; a Handle<LanguageResource> named "<id>.langres" resolves through the
// current database instead of a file, so the cache never allocates or frees a
// record, and a Ptr<LanguageResource> counts nothing: it is valid while the
// database that holds the record is loaded and unchanged.
#include <cstdint>

#include "anim/PlaybackController.h"
#include "core/Flags.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class Animation;
class VoiceData;

class LanguageResource {
public:
    // Bits of mFlags.
    enum : int {
        eSynthesized = 1,
        eLipsyncIgnoreText = 2,
        eHideSubtitles = 4,
        eIsVoiced = 8,
    };
    // Fields of CopyFields.
    enum : uint32_t {
        eCopyPrefix = 0x1,
        eCopyText = 0x2,
        eCopyAnimation = 0x4,
        eCopyVoiceData = 0x8,
        eCopyFlags = 0x10,
        eCopyShared = 0x20,
        eCopyAllowSharing = 0x40,
    };
    static constexpr uint32_t kDirty = 1;

    LanguageResource() = default;
    LanguageResource(const LanguageResource& other);
    // The working copy is neither copied nor freed.
    LanguageResource& operator=(const LanguageResource& other);
    ~LanguageResource();
    bool operator==(const LanguageResource& other) const;

    int GetId() const { return mId; }
    // Also names the record: "<id>.langres".
    void SetId(int id);
    String GetName() const { return mName; }
    String GetPrefix() const { return mPrefix; }
    void SetPrefix(const String& prefix);
    String GetText() const { return mText; }
    // Line ends normalised, then trimmed.
    void SetText(const String& text);
    bool IsShared() const { return mShared; }
    bool GetAllowSharing() const { return mAllowSharing; }
    bool GetNoAnim() const { return mbNoAnim; }
    void SetShared(bool on);
    void SetAllowSharing(bool on);
    void SetNoAnim(bool on);
    Flags GetFlags() const { return mFlags; }
    void SetFlags(Flags flags);
    uint32_t GetDirtyFlags() const { return mDirtyFlags; }
    uint32_t GetChecksum() const { return mChecksum; }

    // The explicit handles, without the names by id.
    Handle<Animation> GetAnimation() const { return mhAnimation; }
    Handle<VoiceData> GetVoiceData() const { return mhVoiceData; }
    void SetAnimation(const Handle<Animation>& animation);
    void SetVoiceData(const Handle<VoiceData>& voice);
    // What plays: the explicit one, else the one named by id ("12.anm", made
    // without loading; "12.vox" only when it loads). No animation with mbNoAnim.
    Handle<Animation> GetAnimationHandle() const;
    // The lip-sync animation to play: the named one, else the one by id when the game has
    // it (an optional file, looked up without a failed-open report), else none.
    Handle<Animation> GetPresentAnimationHandle() const;
    Handle<VoiceData> GetVoiceDataHandle() const;
    // The voice a play of the line speaks: GetVoiceDataHandle when its file is there.
    // When it is not, a line with something to say names the file on "MissingFile",
    // once per file and language, and plays silent (a null handle).
    Handle<VoiceData> GetVoiceToPlay() const;
    // The voice's length; 0 without a loadable voice.
    float GetVoiceLength() const;
    // The voice's length, else the timed-text estimate of the text.
    float GetLength() const;
    float GetTextDuration() const;

    void CopyFields(const LanguageResource& source, uint32_t mask);
    // CRC-32 of text, prefix, the two handles' names, id, the three bools and
    // the flags, in that order; kept in mChecksum.
    void ComputeChecksum();

    LanguageResource* GetWorkingCopy(bool rebuild);
    void ReleaseWorkingCopy();

    // "\r\n" and then a lone "\r" become "\n".
    static void NormaliseLineEnds(String& text);

    // ---- playing (LanguageResourcePlay.cpp) ----
    // The line under a playing controller of its own, as long as its voice, at
    // `contribution`, with its lip-sync on the speaker; null without a voice.
    Ptr<PlaybackController> Play(float contribution);
    // A voice sound of the line's voice under `controller`, which owns it and is
    // marked as a voice's; false, and nothing made, when no voice loads.
    bool StartVoice(PlaybackController* controller) const;

    static MetaOperationFn MetaOperation_AddToChore;
    // On the track controller of the chore-agent instance: priority and voice
    // flag, the playing dialog's tag, the subtitle, the lip-sync, the voice.
    static MetaOperationFn MetaOperation_AddToChoreAgentInst;
    static MetaOperationFn MetaOperation_Serialize;
    static MetaOperationFn MetaOperation_GetLength;
    static MetaOperationFn MetaOperation_ScriptLock;
    static MetaOperationFn MetaOperation_Load;
    // The cache's record that holds a line is listed, so that the database's going
    // reaches it even once it has left the cache.
    static MetaOperationFn MetaOperation_AddToCache;
    // A locked line (a playing track, a subtitle) locks the database that holds
    // it, so the database is refused unload, revert and delete while it is heard.
    static MetaOperationFn MetaOperation_ResourceLock;
    static MetaOperationFn MetaOperation_ResourceUnlock;
    static MetaClassDescription* RegisterMetaMembers();

    // Declared members, in file order.
    int32_t mId = 0;
    String mPrefix;
    String mText;
    Handle<Animation> mhAnimation;
    Handle<VoiceData> mhVoiceData;
    bool mShared = false;
    bool mAllowSharing = true;
    bool mbNoAnim = false;
    Flags mFlags;

    String mName;
    uint32_t mDirtyFlags = 0;
    uint32_t mChecksum = 0;

private:
    LanguageResource* mpWorkingCopy = nullptr;
};

// The line's lip-sync animation on the agent that speaks it (its prefix mapped
// from actor to agent) under `controller`; false when the agent, its animation
// manager or the animation is missing. `unused` is kept for the dialog callers.
bool PlayLineOnSpeaker(Ptr<LanguageResource> line, const String& unused, Ptr<PlaybackController> controller);

template <> struct MetaTypeName<LanguageResource> : MetaNamed<"class LanguageResource"> {};
template <> struct MetaLifecycleOf<LanguageResource> : MetaLifecycleIs<MetaLifecycle::PlacedOnly> {};
