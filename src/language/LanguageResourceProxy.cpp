/*
 * Answers reads of a localised line by id from a cache that is refilled from the language database
 * first. The getters go through Resolve and ResolveFrom, which find the record and copy its values
 * in; when no record is found, the last values still answer. Setters write to the same cache, and
 * four of them also mark a bit in mModFlags, which ApplyModifiers uses to put those values onto a
 * record. The cache is made on first use, so readers test mpCache.
 */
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
    // The record is looked up after the refresh, because a Ptr to a line holds only while its
    // database is unchanged.
    if (database.NeedsRefresh(id)) database.RefreshRecord(id);
    return database.GetResource(id).Get();
}

// The values a proxy caches, from a record or from another proxy's cache
// (they go by the same names).
template <class Source, class Target>
void CopyValues(const Source& from, Target& to) {
    to.mPrefix = from.mPrefix;
    to.mText = from.mText;
    to.mShared = from.mShared;
    to.mAllowSharing = from.mAllowSharing;
    to.mbNoAnim = from.mbNoAnim;
    to.mFlags = from.mFlags;
    to.mhAnimation = from.mhAnimation;
    to.mhVoiceData = from.mhVoiceData;
}

}  // namespace

LanguageResourceProxy::LanguageResourceProxy(const LanguageResourceProxy& other) { CopyFrom(other); }

LanguageResourceProxy& LanguageResourceProxy::CopyFrom(const LanguageResourceProxy& other) {
    if (this == &other) return *this;
    mLangID = other.mLangID;
    mModFlags = other.mModFlags;
    // A source without a cache resets the target's values in place; freeing the cache would take
    // the target's working copy with it.
    if (other.mpCache)
        CopyValues(*other.mpCache, MakeCache());
    else if (mpCache)
        ClearValues(*mpCache);
    return *this;
}

Ptr<LanguageResource> LanguageResourceProxy::GetResource() const {
    LanguageDatabase* database = LanguageDatabase::LoadCurrent();
    return database ? database->GetResource(mLangID) : Ptr<LanguageResource>();
}

void LanguageResourceProxy::Resolve() { ResolveFrom(Handle<LanguageDatabase>()); }

void LanguageResourceProxy::ResolveFrom(const Handle<LanguageDatabase>& database) {
    // The given handle is its caller's, which holds what it loads; the current one is read
    // in place, never through a copy (see LoadCurrent).
    LanguageDatabase* source = Loaded(database);
    // The current database stands in only when the given one is missing; one that loads but lacks
    // the id gets no second lookup, and the cache stays as it was.
    if (!source) source = LanguageDatabase::LoadCurrent();
    if (!source) return;
    if (const LanguageResource* record = RefreshedRecord(*source, mLangID)) Fill(*record);
}

// Values given through setters are overwritten too, while mModFlags stays as it is.
void LanguageResourceProxy::Fill(const LanguageResource& record) { CopyValues(record, MakeCache()); }

// A fresh Cache supplies the defaults, so mAllowSharing goes back to false here, although a new
// LanguageResource starts with true.
void LanguageResourceProxy::ClearValues(Cache& cache) { CopyValues(Cache(), cache); }

const String& LanguageResourceProxy::GetPrefix() {
    Resolve();
    return CachedPrefix();
}

const String& LanguageResourceProxy::GetText() {
    Resolve();
    return CachedText();
}

bool LanguageResourceProxy::IsShared() {
    Resolve();
    return mpCache && mpCache->mShared;
}

bool LanguageResourceProxy::GetAllowSharing() {
    Resolve();
    return mpCache && mpCache->mAllowSharing;
}

bool LanguageResourceProxy::GetNoAnim() {
    Resolve();
    return mpCache && mpCache->mbNoAnim;
}

const Flags& LanguageResourceProxy::GetFlags() {
    Resolve();
    static const Flags kNone;
    return mpCache ? mpCache->mFlags : kNone;
}

Handle<Animation> LanguageResourceProxy::GetAnimation() {
    Resolve();
    return mpCache ? mpCache->mhAnimation : Handle<Animation>();
}

Handle<VoiceData> LanguageResourceProxy::GetVoiceData() {
    Resolve();
    return mpCache ? mpCache->mhVoiceData : Handle<VoiceData>();
}

// Sets no bit in mModFlags, so ApplyModifiers does not carry a prefix over; the same goes for
// SetText.
void LanguageResourceProxy::SetPrefix(const String& prefix) {
    String& to = MakeCache().mPrefix;
    to = prefix;
    to.Trim();
    to.ToUpper();
}

void LanguageResourceProxy::SetText(const String& text) {
    String& to = MakeCache().mText;
    to = text;
    to.Trim();
    LanguageResource::NormaliseLineEnds(to);
}

void LanguageResourceProxy::SetNoAnim(bool on) {
    MakeCache().mbNoAnim = on;
    // The bit records that a value was given, not what it is: an explicit false is applied too.
    mModFlags |= eModNoAnim;
}

void LanguageResourceProxy::SetFlags(Flags flags) {
    MakeCache().mFlags = flags;
    mModFlags |= eModFlags;
}

void LanguageResourceProxy::SetAnimation(const Handle<Animation>& animation) {
    MakeCache().mhAnimation = animation;
    mModFlags |= eModAnimation;
}

void LanguageResourceProxy::SetVoiceData(const Handle<VoiceData>& voice) {
    MakeCache().mhVoiceData = voice;
    mModFlags |= eModVoiceData;
}

void LanguageResourceProxy::ApplyModifiers(LanguageResource& resource) const {
    // A bit is set only together with its value, so the values are there.
    if (!mpCache) return;
    if (mModFlags & eModAnimation) resource.SetAnimation(mpCache->mhAnimation);
    if (mModFlags & eModVoiceData) resource.SetVoiceData(mpCache->mhVoiceData);
    if (mModFlags & eModNoAnim) resource.SetNoAnim(mpCache->mbNoAnim);
    if (mModFlags & eModFlags) resource.SetFlags(mpCache->mFlags);
}

void LanguageResourceProxy::DetachFromDatabase() {
    if (!HasResource()) return;
    // The values must be fetched while mLangID still names the record; at -1 the lookup finds
    // nothing.
    Resolve();
    mLangID = -1;
    mProxyFlags |= eDetached;
}

bool LanguageResourceProxy::CheckSharedChange(String* prefix, String* text) const {
    // GetResource leaves the cache alone, where a getter would overwrite the old values this
    // compares against.
    const Ptr<LanguageResource> record = GetResource();
    if (!record || !record->mShared) return false;
    // A record of "Bob" and "Hi" matches a cached "BOB" and "Hi"; with "hi" in the record it
    // counts as changed.
    if (record->mPrefix.IsEqualNoCase(CachedPrefix()) && record->mText == CachedText()) return false;
    if (prefix) *prefix = record->mPrefix;
    if (text) *text = record->mText;
    return true;
}

String LanguageResourceProxy::GetQuotedText() const {
    String quoted("\"");
    quoted += CachedPrefix();
    if (!CachedPrefix().empty()) quoted += ": ";
    quoted += CachedText();
    quoted += "\"";
    return quoted;
}

void LanguageResourceProxy::ClearCachedValues() {
    if (mpCache) ClearValues(*mpCache);
    mModFlags = 0;
}

LanguageResource* LanguageResourceProxy::GetWorkingCopy(bool rebuild) {
    if (rebuild) ReleaseWorkingCopy();
    // A new copy starts as a default LanguageResource, not filled from the cached values. The
    // proxy owns it: the pointer dies on a rebuild, on ReleaseWorkingCopy or with the proxy.
    std::unique_ptr<LanguageResource>& copy = MakeCache().mpWorkingCopy;
    if (!copy) copy = std::make_unique<LanguageResource>();
    return copy.get();
}

void LanguageResourceProxy::ReleaseWorkingCopy() {
    if (mpCache) mpCache->mpWorkingCopy.reset();
}

MetaOpResult LanguageResourceProxy::MetaOperation_Serialize(void* object, MetaClassDescription* cls,
                                                            MetaMemberDescription* member, void* userData) {
    // The id has to be in place before the refresh can look it up; the result returned is that of
    // the default serialisation, whether or not a record was found.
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
