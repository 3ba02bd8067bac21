#pragma once
// One spoken line of an exchange: a reference to a language line, which gives
// the speaker, the localised text, the voice and the lip-sync animation.
#include "dialog/DialogBase.h"
#include "language/LanguageResourceProxy.h"

// What a line's export row holds besides id, resource, speaker, text, number
// and whether the language line exists.
struct LineExportOptions {
    bool mbStripActCommands = false;  // with mbStripLookCommands, plain stops too
    bool mbListActCommands = false;
    bool mbStripLookCommands = false;
    bool mbListLookCommands = false;
    bool mbStripNotes = false;
    bool mbListNotes = false;
    bool mbMarkVoiceFiles = false;    // "EXISTS" when "<id>.vox" loads
    bool mbReserved = false;          // read by nothing
    bool mbActorLinesOnly = false;    // other speakers give an empty row
};

class DialogLine : public DialogBase {
public:
    DialogLine();
    explicit DialogLine(DialogResource* owner);
    ~DialogLine() override;

    static int GetElemType() { return DialogUtils::eElemLine; }
    static void CreateDefaultProperties();

    void CopyFrom(const DialogLine& other);
    // "PREFIX:<<id:N>>\ttext", or the invalid-id marker (reported) when the
    // current database lacks the line.
    void DumpText(String& out);
    // False, with a report of the "{...}" spans that fail to parse, in text
    // order; true with an empty report otherwise.
    bool ValidateActingCommands(String& report);
    // One tab-separated row for the line export (empty: leave the line out);
    // `number` is zero-padded to `width` digits.
    void WriteExportRow(String& out, int number, int width, const LineExportOptions* options);

    Handle<PropertySet> GetDefaultProperties() override;
    void CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) override;
    int GetID() override;
    MetaClassDescription* GetMetaClassDescription() override;
    // When the line's id is `from` it becomes `to`; answers the previous id.
    virtual int ReplaceLangResID(int from, int to);

    static MetaOperationFn SerializeOp;
    static MetaClassDescription* RegisterMetaMembers();

    LanguageResourceProxy mLangResProxy;
};

template <> struct MetaTypeName<DialogLine> : MetaNamed<"class DialogLine"> {};
template <> struct MetaTypeName<Ptr<DialogLine>> : MetaTemplateName<"class Ptr", DialogLine> {};
template <> struct MetaLifecycleOf<DialogLine> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
