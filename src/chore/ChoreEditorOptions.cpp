// The timeline editor's settings a chore carries in its editor keys: they are
// written locally and read through the set's parents.
#include "chore/Chore.h"
#include "core/Console.h"

namespace {

const String kRespectBlocks("Respect Blocks");
const String kSelectionMode("Selection Mode");
const String kGuidesEnabled("Guides Enabled");
const String kSnapToGuides("Snap To Guides");
const String kGuides("Guides");

// The fallback is also the output: it comes back unchanged when neither the set nor its parents
// have the key.
template <class T> T Read(PropertySet& keys, const String& key, T fallback) {
    keys.GetKeyValue(key, fallback, true);
    return fallback;
}

bool GuideIndexInside(const DCArray<float>& guides, int index) {
    if (index >= 0 && index < guides.mSize) return true;
    ConsoleReportf(0, nullptr, "Chore guide %d of %d", index, guides.mSize);
    return false;
}

} // namespace

bool Chore::GetRespectBlocks() {
    // When the key is found nowhere, the first read stores true, so asking can change the set.
    if (!mEditorProps.ExistKey(kRespectBlocks, true)) SetRespectBlocks(true);
    bool respect = true;
    mEditorProps.GetKeyValue(kRespectBlocks, respect, false);
    return respect;
}

void Chore::SetRespectBlocks(bool respect) { mEditorProps.SetKeyValue(kRespectBlocks, respect, true); }

int Chore::GetSelectionMode() { return Read<int32_t>(mEditorProps, kSelectionMode, 1); }

// The cast keeps the stored type equal to the one GetSelectionMode reads.
void Chore::SetSelectionMode(int mode) { mEditorProps.SetKeyValue(kSelectionMode, int32_t(mode), true); }

bool Chore::GetGuidesEnabled() { return Read(mEditorProps, kGuidesEnabled, false); }

void Chore::SetGuidesEnabled(bool enabled) { mEditorProps.SetKeyValue(kGuidesEnabled, enabled, true); }

bool Chore::GetSnapToGuides() { return Read(mEditorProps, kSnapToGuides, false); }

void Chore::SetSnapToGuides(bool snap) { mEditorProps.SetKeyValue(kSnapToGuides, snap, true); }

void Chore::GetGuides(DCArray<float>& out) { out = Read(mEditorProps, kGuides, DCArray<float>()); }

// The list is read, changed and stored as a whole, so guides that came from a parent become the
// chore's own. A new guide goes to the end, unsorted, and repeats are kept.
void Chore::AddGuide(float time) {
    DCArray<float> guides;
    GetGuides(guides);
    guides.Push(time);
    mEditorProps.SetKeyValue(kGuides, guides, true);
}

float Chore::GetGuide(int index) {
    DCArray<float> guides;
    GetGuides(guides);
    // A bad index gives 0, which looks the same as a guide at time 0; only the console tells them
    // apart.
    return GuideIndexInside(guides, index) ? guides[index] : 0.0f;
}

void Chore::SetGuide(int index, float time) {
    DCArray<float> guides;
    GetGuides(guides);
    if (!GuideIndexInside(guides, index)) return;
    guides[index] = time;
    mEditorProps.SetKeyValue(kGuides, guides, true);
}

// Guides at -1, 2, -0.5 and 4 become 2 and 4, so the indices of those kept can change.
void Chore::RemoveNegativeGuides() {
    DCArray<float> guides, kept;
    GetGuides(guides);
    for (float time : guides)
        if (time >= 0.0f) kept.Push(time);
    mEditorProps.SetKeyValue(kGuides, kept, true);
}

// An empty list is stored rather than the key removed, so a parent's guides do not show through.
void Chore::ClearGuides() { mEditorProps.SetKeyValue(kGuides, DCArray<float>(), true); }
