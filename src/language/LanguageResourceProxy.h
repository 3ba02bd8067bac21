#pragma once
// How other objects refer to one localised line: by id. Files keep the id
// alone; the proxy caches the line's values (prefix, text, switches, flags,
// animation and voice) and refreshes them from the current language database
// on every read, so a change of language shows without touching the holders.
// A proxy whose id the current database lacks (always so for -1) is local:
// it shows the values last cached or set.
#include <cstdint>
#include <memory>

#include "core/Flags.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "language/LanguageResource.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class LanguageDatabase;

class LanguageResourceProxy {
public:
    // Bits of mProxyFlags, kept for the dialog tools; the proxy never tests them.
    enum : uint32_t {
        eFilledFromResource = 1,
        eDetached = 2,
    };
    // Bits of mModFlags: the values set explicitly.
    enum : uint32_t {
        eModNoAnim = 1,
        eModFlags = 2,
        eModAnimation = 4,
        eModVoiceData = 8,
    };

    LanguageResourceProxy() = default;
    // Id, cached values and mModFlags; mProxyFlags starts at 0, no working copy.
    LanguageResourceProxy(const LanguageResourceProxy& other);
    // CopyFrom: the target keeps its mProxyFlags and working copy.
    LanguageResourceProxy& operator=(const LanguageResourceProxy& other) { return CopyFrom(other); }
    LanguageResourceProxy& CopyFrom(const LanguageResourceProxy& other);
    ~LanguageResourceProxy() = default;

    int GetID() const { return mLangID; }
    void SetID(int id) { mLangID = id; }
    uint32_t GetProxyFlags() const { return mProxyFlags; }
    void SetProxyFlags(uint32_t flags) { mProxyFlags = flags; }

    // The record with mLangID in the current database (loaded when needed), or
    // null; the cache is not touched.
    Ptr<LanguageResource> GetResource() const;
    bool HasResource() const { return GetResource().Get() != nullptr; }
    // Refreshes the cache from the current database; without one, or without
    // the id in it, the cache stays as it is.
    void Resolve();
    // The same from `database` when it is set and loads, else from the current one.
    void ResolveFrom(const Handle<LanguageDatabase>& database);

    // Each read refreshes first.
    const String& GetPrefix();
    const String& GetText();
    bool IsShared();
    bool GetAllowSharing();
    bool GetNoAnim();
    const Flags& GetFlags();
    Handle<Animation> GetAnimation();
    Handle<VoiceData> GetVoiceData();

    // Trimmed, then ASCII upper-cased.
    void SetPrefix(const String& prefix);
    // Trimmed, then line ends normalised to "\n".
    void SetText(const String& text);
    void SetNoAnim(bool on);
    void SetFlags(Flags flags);
    void SetAnimation(const Handle<Animation>& animation);
    void SetVoiceData(const Handle<VoiceData>& voice);
    // The explicitly set values onto `resource`, through its setters.
    void ApplyModifiers(LanguageResource& resource) const;

    // A bound proxy becomes local, keeping the record's current values.
    void DetachFromDatabase();
    // Whether the shared record behind the id now says something else (prefix
    // without regard to case, text byte for byte); its prefix and text go to
    // the outputs given. The cache is not changed.
    bool CheckSharedChange(String* prefix = nullptr, String* text = nullptr) const;
    // "PREFIX: text" in double quotes (no ": " without a prefix), from the
    // cache as it stands.
    String GetQuotedText() const;
    // The cached values and mModFlags back to their defaults.
    void ClearCachedValues();
    // The cached values as they stand, without a refresh.
    const String& CachedPrefix() const { return mpCache ? mpCache->mPrefix : String::EmptyString; }
    const String& CachedText() const { return mpCache ? mpCache->mText : String::EmptyString; }
    Flags CachedFlags() const { return mpCache ? mpCache->mFlags : Flags(); }

    LanguageResource* GetWorkingCopy(bool rebuild);
    void ReleaseWorkingCopy();

    // The id alone, then a refresh from the current database.
    static MetaOperationFn MetaOperation_Serialize;
    static MetaClassDescription* RegisterMetaMembers();

    int32_t mLangID = -1;
    uint32_t mProxyFlags = 0;
    uint32_t mModFlags = 0;

private:
    // The values, made when the first is cached or set: elements hold a proxy
    // each and load by the thousand, most never shown in a session.
    struct Cache {
        String mPrefix;
        String mText;
        bool mShared = false;
        bool mAllowSharing = false;
        bool mbNoAnim = false;
        Flags mFlags;
        Handle<Animation> mhAnimation;
        Handle<VoiceData> mhVoiceData;
        std::unique_ptr<LanguageResource> mpWorkingCopy;
    };
    Cache& MakeCache() {
        if (!mpCache) mpCache = std::make_unique<Cache>();
        return *mpCache;
    }
    // Copies the record's values into the cache.
    void Fill(const LanguageResource& record);
    // The values (not the working copy) back to their defaults.
    static void ClearValues(Cache& cache);

    std::unique_ptr<Cache> mpCache;
};

template <> struct MetaTypeName<LanguageResourceProxy> : MetaNamed<"class LanguageResourceProxy"> {};
