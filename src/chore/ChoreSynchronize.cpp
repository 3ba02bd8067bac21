// Re-timing a chore to the current lengths of its lines (and of the chores
// nested in it), the preparation for an archive, and the query for chores
// whose resources no longer load.
#include <cmath>

#include "anim/Animation.h"
#include "chore/Chore.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "core/Seams.h"
#include "core/Set.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaOperation.h"
#include "resource/FileSysBase.h"
#include "resource/HandleBase.h"

namespace {

constexpr float kTolerance = 0.000001f;
// Added to the length of a chore whose lines differ from the ones it was laid out
// for, so the last line's end stays inside the chore; counted once, however many
// times the chore is re-timed.
constexpr float kEndMargin = 0.001f;

// One block of a track whose resource's length changed.
struct OutOfSyncInfo {
    ChoreResource* mpResource = nullptr;
    float mOldLength = 0.0f;
    float mNewLength = 0.0f;
    int mBlockIndex = 0;
    float mBlockStart = 0.0f;
    float mBlockEnd = 0.0f;
    // Entries are ordered, and made unique, by their block's start.
    bool operator<(const OutOfSyncInfo& other) const { return mBlockStart < other.mBlockStart; }
};

bool IsClass(MetaClassDescription* cls, const char* name) {
    return cls && cls == MetaClassDescription::FindByName(name);
}

} // namespace

bool Chore::SynchronizeLanguageResources() {
    if (mbResyncAfterPlay && !IsPlaying()) {
        mbResyncAfterPlay = false;
        mbLanguageSynchronized = false;
    }
    if (mbLanguageSynchronized) return false;
    mbLanguageSynchronized = true;
    float shift = 0.0f;
    bool changed = false;
    for (;;) {
        Set<OutOfSyncInfo> outOfSync;
        for (const Ptr<ChoreResource>& track : mResources) {
            if (!track->mbEnabled) continue;
            void* object = track->GetResourceObject();
            if (!object) continue;
            MetaClassDescription* cls = track->mhObject.GetTypeDescription();
            if (cls == GetMetaClassDescription<Chore>()) {
                static_cast<Chore*>(object)->SynchronizeLanguageResources();
            } else if (IsClass(cls, "class LanguageResource")) {
                if (!Seams::LanguageResourceVoiceLoads(object)) {
                    ConsoleReportf(0, nullptr, "Chore \"%s\": the line \"%s\" has no voice to synchronise with",
                                   mName.c_str(), track->mResName.c_str());
                    continue;
                }
            } else {
                continue;
            }
            float length = 0.0f;
            PerformMetaOperation(object, cls, nullptr, eMetaOpGetLength, &MetaOp_GetLengthDefault, &length);
            if (std::fabs(length - track->mResLength) <= kTolerance) continue;
            for (int i = 0; i < track->mBlocks.GetSize(); ++i) {
                const ChoreResource::Block& block = track->mBlocks[i];
                outOfSync.insert(OutOfSyncInfo{track.Get(), track->mResLength, length, i, block.mStartTime,
                                               block.mEndTime});
            }
        }
        if (outOfSync.empty()) break;
        const OutOfSyncInfo& first = *outOfSync.begin();
        // Checked however many entries there are: a lone reversed block would
        // otherwise be re-timed with a negative span.
        if (first.mBlockEnd < first.mBlockStart) {
            ConsoleReportf(0, nullptr, "Chore \"%s\": a block of \"%s\" ends before it starts; not synchronised",
                           mName.c_str(), first.mpResource->mResName.c_str());
            return false;
        }
        changed = true;
        if (!first.mpResource->mbResLengthRetimed) {
            first.mpResource->mbResLengthRetimed = true;
            first.mpResource->mResLengthAsLoaded = first.mOldLength;
        }
        first.mpResource->mResLength = first.mNewLength;
        shift += first.mNewLength - first.mOldLength;
        for (const Ptr<ChoreResource>& track : mResources)
            track->RemapTimeRange(first.mBlockStart, first.mBlockEnd, first.mNewLength);
    }
    if (!changed) return false;
    // A language switch re-times in place: the margin is the one a fresh load in
    // this language would add, none when every line is back to its loaded length.
    bool differsFromLoaded = false;
    for (const Ptr<ChoreResource>& track : mResources)
        differsFromLoaded = differsFromLoaded || (track->mbResLengthRetimed &&
                                                  std::fabs(track->mResLength - track->mResLengthAsLoaded) > kTolerance);
    const float margin = differsFromLoaded ? kEndMargin : 0.0f;
    SetLength(mLength + (shift + margin - mSyncEndMargin));
    mSyncEndMargin = margin;
    for (const Ptr<ChoreResource>& track : mResources) {
        if (!track->GetResourceObject()) continue;
        MetaClassDescription* cls = track->mhObject.GetTypeDescription();
        if (!IsClass(cls, "class LanguageResource") && !IsClass(cls, "class AudioData") &&
            !IsClass(cls, "class VoiceData"))
            continue;
        for (int i = 0; i < track->mBlocks.GetSize(); ++i) {
            track->SetBlockSelected(i, true);
            track->ResizeSelectedBlocks(track->mResLength);
            track->SetBlockSelected(i, false);
        }
    }
    ConsoleReportf(0, nullptr, "Chore \"%s\" synchronised with its lines", mName.c_str());
    return true;
}

void Chore::PrepareToArchive() {
    SynchronizeLanguageResources();
    mEditorProps.Clear();
    for (const Ptr<ChoreResource>& track : mResources) track->mControlAnimation.Compress();
}

MetaOpResult Chore::MetaOperation_PrepareToArchive(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                   void*) {
    static_cast<Chore*>(object)->PrepareToArchive();
    return eMetaOpSuccess;
}

void Chore::FindChoresWithMissingResources(Set<String>& out, const String& extensionFilter, bool withNames) {
    out.clear();
    FileSysBase* files = FileSysBase::Get();
    if (!files) return;
    Set<String> names;
    files->ListFiles(names, String("*.*"));
    for (const String& path : names) {
        if (!path.GetExtension().IsEqualNoCase(String("chore"))) continue;
        Handle<Chore> handle;
        handle.SetFromName(path.GetFileName(), GetMetaClassDescription<Chore>());
        auto* chore = static_cast<Chore*>(handle.GetHandleObjectPointer());
        if (!chore) continue;
        for (const Ptr<ChoreResource>& track : chore->mResources) {
            if (!extensionFilter.empty() && !track->mResName.GetExtension().IsEqualNoCase(extensionFilter)) continue;
            if (track->GetResourceObject() && track->mhObject.IsLoaded()) continue;
            String entry = handle.GetObjectName();
            if (withNames) entry = entry + "   (" + track->mResName + ")";
            out.insert(entry);
        }
    }
}
