/*
 * Behaviour of one line of dialogue: its text, its optional explicit animation and voice, and the
 * answers other code asks of it. Where no explicit handle is set, the animation and voice are
 * looked up under the line's own id, so most answers start by choosing between the two. Length
 * comes from the voice when it loads, otherwise from an estimate on the text. The setters mark the
 * record dirty, which LanguageDatabase::NeedsRefresh reads. The meta operations at the end join
 * the record to the handle system, where a line is found in the current database.
 */
#include "language/LanguageResource.h"

#include <algorithm>
#include <cstdio>

#include "anim/Animation.h"
#include "core/CRC32.h"
#include "core/Seams.h"
#include "language/LanguageDatabase.h"
#include "language/TextMarkup.h"
#include "media/VoiceData.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/HandleMeta.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "script/ScriptObject.h"

namespace {

// "<id>.<extension>" of `cls`.
String NameById(int id, MetaClassDescription* cls) {
    // An id of 1042 with no class, or a class without an extension, gives "1042." with the dot
    // kept.
    char name[32];
    std::snprintf(name, sizeof name, "%d.%s", id, cls && cls->mpExtension ? cls->mpExtension : "");
    return String(name);
}

// A handle bound by name to "<id>.<extension>" of `cls`; made without loading.
HandleBase HandleById(int id, MetaClassDescription* cls) {
    HandleBase handle;
    handle.SetFromName(NameById(id, cls), cls);
    return handle;
}

// The voice and lip-sync by id are optional: looked up (a loaded object or a file) before
// a handle is made, so a line without them reports no failed open.
bool PresentById(int id, MetaClassDescription* cls) { return ObjCache::Available(NameById(id, cls)); }

float PreferenceSeconds(const char* key, float fallback) {
    // Starting from the fallback means a missing preference set still yields a usable number.
    float value = fallback;
    const Handle<PropertySet> prefs = Seams::GetPrefs();
    if (PropertySet* set = PropertySet::Resolve(prefs)) set->GetKeyValue<float>(String(key), value, true);
    return value;
}

// The voice's class answers its length; a line needs no more of it. False when
// the voice does not load.
bool LengthOfVoice(const HandleBase& voice, float& length) {
    // A voice that is not there is named when the line plays, with its line and language.
    if (!ObjCache::Available(voice.GetObjectName())) return false;
    void* data = voice.GetHandleObjectPointer();
    if (!data) return false;
    // The length comes back through the user data pointer and the result is not looked at. Callers
    // therefore set it to 0 first, and a loaded voice that writes nothing counts as 0 seconds.
    PerformMetaOperation(data, voice.GetTypeDescription(), nullptr, eMetaOpGetLength, nullptr, &length);
    return true;
}

uint32_t Crc(uint32_t crc, const String& text) { return CRC32(crc, text.c_str(), uint32_t(text.size())); }

// Feeds the value lowest byte first, so the checksum does not depend on the machine's byte order:
// 1042 (0x0412) goes in as 12 04 00 00.
uint32_t CrcLE32(uint32_t crc, uint32_t value) {
    const unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return CRC32(crc, bytes, 4);
}

}  // namespace

// Goes through the assignment, so the list of copied fields is kept in one place; a new field has
// to be added there.
LanguageResource::LanguageResource(const LanguageResource& other) { *this = other; }

// Leaves out mpWorkingCopy: each record deletes its own, and a shared pointer would be deleted
// twice. The dirty flags are taken over as they are, not set.
LanguageResource& LanguageResource::operator=(const LanguageResource& other) {
    if (this == &other) return *this;
    mId = other.mId;
    mName = other.mName;
    mPrefix = other.mPrefix;
    mText = other.mText;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
    mShared = other.mShared;
    mAllowSharing = other.mAllowSharing;
    mbNoAnim = other.mbNoAnim;
    mFlags = other.mFlags;
    mChecksum = other.mChecksum;
    mDirtyFlags = other.mDirtyFlags;
    return *this;
}

LanguageResource::~LanguageResource() {
    // Scripts reach records through LanguageGetResource; a table kept past its
    // database must name nothing.
    ScriptManager::ForgetObject(this);
    ReleaseWorkingCopy();
}

// Compares content only. The checksum, dirty flags and working copy are left out, so an edited
// record equals an unedited one with the same values.
bool LanguageResource::operator==(const LanguageResource& other) const {
    return mId == other.mId && mName == other.mName && mPrefix == other.mPrefix && mText == other.mText &&
           mhAnimation == other.mhAnimation && mhVoiceData == other.mhVoiceData && mShared == other.mShared &&
           mAllowSharing == other.mAllowSharing && mbNoAnim == other.mbNoAnim && mFlags.mFlags == other.mFlags.mFlags;
}

// The name always follows the id: 1042 gives "1042.langres", whose leading number
// MetaOperation_Load parses to find the record again.
void LanguageResource::SetId(int id) {
    mId = id;
    char name[32];
    std::snprintf(name, sizeof name, "%d.langres", id);
    mName = String(name);
    mDirtyFlags |= kDirty;
}

void LanguageResource::SetPrefix(const String& prefix) {
    mPrefix = prefix;
    mPrefix.Trim();
    mDirtyFlags |= kDirty;
}

void LanguageResource::SetText(const String& text) {
    mText = text;
    // Stored text breaks lines with "\n" alone, so a line break counts as one character in
    // GetTextDuration.
    NormaliseLineEnds(mText);
    mText.Trim();
    mDirtyFlags |= kDirty;
}

// Like the other setters, sets the dirty bit even when the value does not change.
void LanguageResource::SetShared(bool on) {
    mShared = on;
    mDirtyFlags |= kDirty;
}

void LanguageResource::SetAllowSharing(bool on) {
    mAllowSharing = on;
    mDirtyFlags |= kDirty;
}

void LanguageResource::SetNoAnim(bool on) {
    mbNoAnim = on;
    mDirtyFlags |= kDirty;
}

void LanguageResource::SetFlags(Flags flags) {
    mFlags = flags;
    mDirtyFlags |= kDirty;
}

void LanguageResource::SetAnimation(const Handle<Animation>& animation) {
    mhAnimation = animation;
    mDirtyFlags |= kDirty;
}

void LanguageResource::SetVoiceData(const Handle<VoiceData>& voice) {
    mhVoiceData = voice;
    mDirtyFlags |= kDirty;
}

// The no-animation switch wins over an explicit animation, and that over the id. The handle by id
// is made without checking that such an animation exists; GetPresentAnimationHandle adds that
// check.
Handle<Animation> LanguageResource::GetAnimationHandle() const {
    if (mbNoAnim) return Handle<Animation>();
    if (!mhAnimation.GetObjectName().empty()) return mhAnimation;
    return Handle<Animation>(HandleById(mId, GetMetaClassDescription<Animation>()));
}

Handle<Animation> LanguageResource::GetPresentAnimationHandle() const {
    // Only the animation by id is looked up first; an explicit one is returned whether or not it
    // is there.
    if (mbNoAnim || !mhAnimation.GetObjectName().empty()) return GetAnimationHandle();
    if (!PresentById(mId, GetMetaClassDescription<Animation>())) return Handle<Animation>();
    return GetAnimationHandle();
}

Handle<VoiceData> LanguageResource::GetVoiceDataHandle() const {
    if (!mhVoiceData.GetObjectName().empty()) return mhVoiceData;
    if (!PresentById(mId, GetMetaClassDescription<VoiceData>())) return mhVoiceData;
    Handle<VoiceData> byId(HandleById(mId, GetMetaClassDescription<VoiceData>()));
    // Dereferencing loads the voice here, so one by id is returned only if it loads. Otherwise the
    // caller gets mhVoiceData, whose name is empty at this point.
    if (byId.GetHandleObjectPointer()) return byId;
    return mhVoiceData;
}

Handle<VoiceData> LanguageResource::GetVoiceToPlay() const {
    const bool named = !mhVoiceData.GetObjectName().empty();
    const String file = named ? mhVoiceData.GetObjectName() : NameById(mId, GetMetaClassDescription<VoiceData>());
    // A file that is there but cannot be read is reported by its load.
    if (ObjCache::Available(file)) return GetVoiceDataHandle();
    // Stripped on a copy, since the stored text keeps its markup. A line with nothing left after
    // stripping has no words to voice, so its missing file is not reported.
    String said = mText;
    StripMarkup(said);
    if (!said.empty()) ReportMissingVoice(file, mId);
    return Handle<VoiceData>();
}

float LanguageResource::GetVoiceLength() const {
    float length = 0.0f;
    LengthOfVoice(GetVoiceDataHandle(), length);
    return length;
}

// With the fallback values, 40 characters give 40 * 0.075 = 3 seconds, while 10 give 0.75 and are
// raised to the minimum of 1. The size is that of the raw text, markup included.
float LanguageResource::GetTextDuration() const {
    const float minimum = PreferenceSeconds("Timed Text Min Seconds", 1.0f);
    const float perLetter = PreferenceSeconds("Timed Text Seconds Per Letter", 0.075f);
    const float estimate = float(mText.size()) * perLetter;
    return std::max(minimum, estimate);
}

float LanguageResource::GetLength() const {
    float length = 0.0f;
    return LengthOfVoice(GetVoiceDataHandle(), length) ? length : GetTextDuration();
}

// Uses the setters, so copied text is normalised again and the target becomes dirty. The id, name
// and mbNoAnim have no mask bit here and stay the target's own.
void LanguageResource::CopyFields(const LanguageResource& source, uint32_t mask) {
    if (mask & eCopyPrefix) SetPrefix(source.mPrefix);
    if (mask & eCopyText) SetText(source.mText);
    if (mask & eCopyAnimation) SetAnimation(source.mhAnimation);
    if (mask & eCopyVoiceData) SetVoiceData(source.mhVoiceData);
    if (mask & eCopyFlags) SetFlags(source.mFlags);
    if (mask & eCopyShared) SetShared(source.mShared);
    if (mask & eCopyAllowSharing) SetAllowSharing(source.mAllowSharing);
}

// The order and width of what is fed in are part of the result: changing either gives an unchanged
// line a different checksum. Handles count by name, so nothing is loaded.
void LanguageResource::ComputeChecksum() {
    uint32_t crc = 0;
    crc = Crc(crc, mText);
    crc = Crc(crc, mPrefix);
    crc = Crc(crc, mhAnimation.GetObjectName());
    crc = Crc(crc, mhVoiceData.GetObjectName());
    crc = CrcLE32(crc, uint32_t(mId));
    const unsigned char bools[3] = {uint8_t(mShared), uint8_t(mAllowSharing), uint8_t(mbNoAnim)};
    crc = CRC32(crc, bools, 3);
    mChecksum = CrcLE32(crc, uint32_t(mFlags.mFlags));
}

// The copy starts as a blank record, not filled from this line, and stays owned by it. A rebuild
// deletes the earlier one, so pointers to that must not be kept.
LanguageResource* LanguageResource::GetWorkingCopy(bool rebuild) {
    if (rebuild) ReleaseWorkingCopy();
    if (!mpWorkingCopy) mpWorkingCopy = new LanguageResource;
    return mpWorkingCopy;
}

void LanguageResource::ReleaseWorkingCopy() {
    delete mpWorkingCopy;
    mpWorkingCopy = nullptr;
}

void LanguageResource::NormaliseLineEnds(String& text) {
    static const String crlf("\r\n"), cr("\r"), lf("\n");
    // The pair must go first: replacing "\r" first would turn "\r\n" into two line breaks.
    text.ReplaceAll(crlf, lf);
    text.ReplaceAll(cr, lf);
}

// ---- operations ----

MetaOpResult LanguageResource::MetaOperation_Serialize(void* object, MetaClassDescription* cls,
                                                       MetaMemberDescription* member, void* userData) {
    const MetaOpResult result = MetaOp_SerializeDefault(object, cls, member, userData);
    auto* record = static_cast<LanguageResource*>(object);
    // mName is not a registered member, so it is rebuilt from the id. This also sets the dirty
    // bit, whatever the result was.
    record->SetId(record->mId);
    return result;
}

MetaOpResult LanguageResource::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                       void* userData) {
    if (userData) *static_cast<float*>(userData) = static_cast<LanguageResource*>(object)->GetLength();
    return eMetaOpSuccess;
}

// Registered for both script lock and unlock, which need no work; the resource lock pair is what
// holds the line's database.
MetaOpResult LanguageResource::MetaOperation_ScriptLock(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaClassDescription* LanguageResource::RegisterMetaMembers() {
    MetaRegistrar<LanguageResource> r;
    // The extension must match the one SetId writes into the name.
    r.Resource("langres", "Language Resource");
    r.Operation<eMetaOpScriptLock>("\"MetaOp_ScriptLockID\"", &MetaOperation_ScriptLock);
    r.Operation<eMetaOpScriptUnlock>("\"MetaOp_ScriptUnlockID\"", &MetaOperation_ScriptLock);
    r.Operation<eMetaOpGetLength>("\"MetaOp_GetLengthID\"", &MetaOperation_GetLength);
    r.Operation<eMetaOpLoad>("\"MetaOp_Load\"", &MetaOperation_Load);
    r.Operation<eMetaOpAddToCache>("\"MetaOp_AddToCache\"", &MetaOperation_AddToCache);
    r.Operation<eMetaOpResourceLock>("\"MetaOp_ResourceLockID\"", &MetaOperation_ResourceLock);
    r.Operation<eMetaOpResourceUnlock>("\"MetaOp_ResourceUnlockID\"", &MetaOperation_ResourceUnlock);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOperation_Serialize);
    r.Operation<eMetaOpAddToChore>("\"Meta_AddToChore\"", &MetaOperation_AddToChore);
    r.Operation<eMetaOpAddToChoreAgentInst>("\"MetaOp_AddToChoreAgentInst\"", &MetaOperation_AddToChoreAgentInst);
    r.Member<&LanguageResource::mId>("mId");
    r.Member<&LanguageResource::mPrefix>("mPrefix");
    r.Member<&LanguageResource::mText>("mText");
    r.Member<&LanguageResource::mhAnimation>("mhAnimation");
    r.Member<&LanguageResource::mhVoiceData>("mhVoiceData");
    r.Member<&LanguageResource::mShared>("mShared");
    r.Member<&LanguageResource::mAllowSharing>("mAllowSharing");
    r.Member<&LanguageResource::mbNoAnim>("mbNoAnim");
    r.Member<&LanguageResource::mFlags>("mFlags").FlagValues({{"Synthesized", eSynthesized},
                                                              {"Lipsync ignore text", eLipsyncIgnoreText},
                                                              {"Hide Subtitles", eHideSubtitles},
                                                              {"Is Voiced", eIsVoiced}});
    return r.Done();
}
