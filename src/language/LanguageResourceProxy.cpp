#include "language/LanguageResourceProxy.h"

#include "language/LanguageDatabase.h"
#include "meta/MetaSerialize.h"
#include "resource/HandleMeta.h"

namespace {

LanguageDatabase* Loaded(const Handle<LanguageDatabase>& database) {
    return static_cast<LanguageDatabase*>(database.GetHandleObjectPointer());
}

// The record under `id` in `database`, asking the text-database link first
// whether it wants refreshing (it changes nothing without a text database).
const LanguageResource* RefreshedRecord(LanguageDatabase& database, int id) {
    if (database.NeedsRefresh(id)) database.RefreshRecord(id);
    return database.GetResource(id).Get();
}

}  // namespace

LanguageResourceProxy::LanguageResourceProxy(const LanguageResourceProxy& other) { CopyFrom(other); }

LanguageResourceProxy& LanguageResourceProxy::CopyFrom(const LanguageResourceProxy& other) {
    if (this == &other) return *this;
    mLangID = other.mLangID;
    mPrefix = other.mPrefix;
    mText = other.mText;
    mShared = other.mShared;
    mAllowSharing = other.mAllowSharing;
    mbNoAnim = other.mbNoAnim;
    mFlags = other.mFlags;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
    mModFlags = other.mModFlags;
    return *this;
}

LanguageResourceProxy::~LanguageResourceProxy() { ReleaseWorkingCopy(); }

Ptr<LanguageResource> LanguageResourceProxy::GetResource() const {
    LanguageDatabase* database = Loaded(LanguageDatabase::GetCurrent());
    return database ? database->GetResource(mLangID) : Ptr<LanguageResource>();
}

void LanguageResourceProxy::Resolve() { ResolveFrom(Handle<LanguageDatabase>()); }

void LanguageResourceProxy::ResolveFrom(const Handle<LanguageDatabase>& database) {
    LanguageDatabase* source = Loaded(database);
    if (!source) source = Loaded(LanguageDatabase::GetCurrent());
    if (!source) return;
    if (const LanguageResource* record = RefreshedRecord(*source, mLangID)) Fill(*record);
}

void LanguageResourceProxy::Fill(const LanguageResource& record) {
    mPrefix = record.mPrefix;
    mText = record.mText;
    mShared = record.mShared;
    mAllowSharing = record.mAllowSharing;
    mhAnimation = record.mhAnimation;
    mhVoiceData = record.mhVoiceData;
    mbNoAnim = record.mbNoAnim;
    mFlags = record.mFlags;
}

const String& LanguageResourceProxy::GetPrefix() {
    Resolve();
    return mPrefix;
}

const String& LanguageResourceProxy::GetText() {
    Resolve();
    return mText;
}

bool LanguageResourceProxy::IsShared() {
    Resolve();
    return mShared;
}

bool LanguageResourceProxy::GetAllowSharing() {
    Resolve();
    return mAllowSharing;
}

bool LanguageResourceProxy::GetNoAnim() {
    Resolve();
    return mbNoAnim;
}

const Flags& LanguageResourceProxy::GetFlags() {
    Resolve();
    return mFlags;
}

Handle<Animation> LanguageResourceProxy::GetAnimation() {
    Resolve();
    return mhAnimation;
}

Handle<VoiceData> LanguageResourceProxy::GetVoiceData() {
    Resolve();
    return mhVoiceData;
}

void LanguageResourceProxy::SetPrefix(const String& prefix) {
    mPrefix = prefix;
    mPrefix.Trim();
    mPrefix.ToUpper();
}

void LanguageResourceProxy::SetText(const String& text) {
    mText = text;
    mText.Trim();
    LanguageResource::NormaliseLineEnds(mText);
}

void LanguageResourceProxy::SetNoAnim(bool on) {
    mbNoAnim = on;
    mModFlags |= eModNoAnim;
}

void LanguageResourceProxy::SetFlags(Flags flags) {
    mFlags = flags;
    mModFlags |= eModFlags;
}

void LanguageResourceProxy::SetAnimation(const Handle<Animation>& animation) {
    mhAnimation = animation;
    mModFlags |= eModAnimation;
}

void LanguageResourceProxy::SetVoiceData(const Handle<VoiceData>& voice) {
    mhVoiceData = voice;
    mModFlags |= eModVoiceData;
}

void LanguageResourceProxy::ApplyModifiers(LanguageResource& resource) const {
    if (mModFlags & eModAnimation) resource.SetAnimation(mhAnimation);
    if (mModFlags & eModVoiceData) resource.SetVoiceData(mhVoiceData);
    if (mModFlags & eModNoAnim) resource.SetNoAnim(mbNoAnim);
    if (mModFlags & eModFlags) resource.SetFlags(mFlags);
}

void LanguageResourceProxy::DetachFromDatabase() {
    if (!HasResource()) return;
    Resolve();
    mLangID = -1;
    mProxyFlags |= eDetached;
}

bool LanguageResourceProxy::CheckSharedChange(String* prefix, String* text) const {
    const Ptr<LanguageResource> record = GetResource();
    if (!record || !record->mShared) return false;
    if (record->mPrefix.IsEqualNoCase(mPrefix) && record->mText == mText) return false;
    if (prefix) *prefix = record->mPrefix;
    if (text) *text = record->mText;
    return true;
}

String LanguageResourceProxy::GetQuotedText() const {
    String quoted("\"");
    quoted += mPrefix;
    if (!mPrefix.empty()) quoted += ": ";
    quoted += mText;
    quoted += "\"";
    return quoted;
}

void LanguageResourceProxy::ClearCachedValues() {
    mPrefix = String();
    mText = String();
    mShared = false;
    mAllowSharing = false;
    mbNoAnim = false;
    mFlags = Flags();
    mhAnimation = Handle<Animation>();
    mhVoiceData = Handle<VoiceData>();
    mModFlags = 0;
}

LanguageResource* LanguageResourceProxy::GetWorkingCopy(bool rebuild) {
    if (rebuild) ReleaseWorkingCopy();
    if (!mpWorkingCopy) mpWorkingCopy = new LanguageResource;
    return mpWorkingCopy;
}

void LanguageResourceProxy::ReleaseWorkingCopy() {
    delete mpWorkingCopy;
    mpWorkingCopy = nullptr;
}

MetaOpResult LanguageResourceProxy::MetaOperation_Serialize(void* object, MetaClassDescription* cls,
                                                            MetaMemberDescription* member, void* userData) {
    const MetaOpResult result = MetaOp_SerializeDefault(object, cls, member, userData);
    static_cast<LanguageResourceProxy*>(object)->ResolveFrom(Handle<LanguageDatabase>());
    return result;
}

MetaClassDescription* LanguageResourceProxy::RegisterMetaMembers() {
    MetaRegistrar<LanguageResourceProxy> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOperation_Serialize);
    r.Member<&LanguageResourceProxy::mLangID>("mLangID");
    return r.Done();
}
