/*
 * Turns an agent's text properties into a laid-out string: it measures words and lines from the
 * font's glyph table, splits the text into pages of a set number of lines, and picks the page by
 * number or from a playback clock. AttachTextModule makes the object and SetAgent ties property
 * keys to setters, so a changed property arrives as a setter call. Many setters raise
 * mbLayoutDirty, on which GetNumPages and AdvancePage run BuildPages again. The measures and
 * BuildPages share the widths kept per text position and the kept count of line breaks, so they
 * have to agree on where a line ends.
 */
#include "language/RenderObject_Text.h"

#include <algorithm>
#include <cmath>

#include "anim/PlaybackController.h"
#include "core/Console.h"
#include "core/Flags.h"
#include "core/Seams.h"
#include "dialog/DialogResource.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

bool RenderEmptyChars = false;

namespace {

constexpr char kTab = 9, kLineFeed = 10, kReturn = 13, kBlank = 32;

// Line breaks are white too, so a wrapped line can end at any of the four characters, while a text
// that does not wrap ends a line only where IsLineBreak holds.
bool IsWhite(char c) { return c == kBlank || c == kTab || c == kLineFeed || c == kReturn; }
// Either character ends a line by itself, so a return followed by a line feed counts as two
// breaks.
bool IsLineBreak(char c) { return c == kLineFeed || c == kReturn; }

// The keys with their module defaults, in the order of the module's file.
const char* const kKeyColor = "Text Color";
const char* const kKeyFont = "Text Font";
const char* const kKeyScale = "Text Scale";
const char* const kKeyScaleNonProportional = "Non-Proportional Text Scale";
const char* const kKeyKerning = "Text Kerning";
const char* const kKeyLeading = "Text Leading";
const char* const kKeyString = "Text String";
const char* const kKeyBackground = "Text Background";
const char* const kKeyConfine = "Text Confine";
const char* const kKeyAlignH = "Text Alignment Horizontal";
const char* const kKeyAlignV = "Text Alignment Vertical";
const char* const kKeyShadowHeight = "Text Shadow Height";
const char* const kKeyBackgroundColor = "Text Background Color";
const char* const kKeyWidth = "Text Width";
const char* const kKeyMinWidth = "Text Min Width";
const char* const kKeyMinHeight = "Text Min Height";
const char* const kKeyExtrudeX = "Text Extrude X";
const char* const kKeyExtrudeY = "Text Extrude Y";
const char* const kKeyOffset = "Text Offset";
const char* const kKeyPlaybackSpeed = "Text Playback Speed";
const char* const kKeyMaxLines = "Text Max Lines To Display";
const char* const kKeyRenderLayer = "Text Render Layer";
const char* const kKeyDialogFile = "Text Dialog File";
const char* const kKeyDialogText = "Text Dialog Text Resource";
const char* const kKeyReferenceScreenSize = "Text Reference Screen Size";

}  // namespace

RenderObject_Text::RenderObject_Text(Ptr<Scene> scene) : RenderObjectInterface(scene) {}

// The bound property set holds callbacks on this raw pointer and may outlive the object. Left
// registered, they would call into a destroyed object at the next change of a key.
RenderObject_Text::~RenderObject_Text() {
    if (PropertySet* set = PropertySet::Resolve(mhBoundProperties)) set->RemoveCallbacksOf(this);
}

void RenderObject_Text::SetAgent(Ptr<Agent> agent) {
    RenderObjectInterface::SetAgent(agent);
    if (!agent) return;
    PropertySet* set = PropertySet::Resolve(agent->GetProperties());
    if (!set) return;
    // Kept so that the destructor can find the same set again without going through the agent.
    mhBoundProperties = agent->GetProperties();
    using T = RenderObject_Text;
    // The value type given here has to be the one BuildTextModule stores under the same key, and
    // the setter takes that type by value or const reference.
    set->AddKeyCallback<Color>(String(kKeyColor), this, &T::SetColor);
    set->AddKeyCallback<Handle<Font>>(String(kKeyFont), this, &T::SetFont);
    set->AddKeyCallback<float>(String(kKeyScale), this, &T::SetScale);
    set->AddKeyCallback<Vector3>(String(kKeyScaleNonProportional), this, &T::SetScaleNonProportional);
    set->AddKeyCallback<float>(String(kKeyKerning), this, &T::SetKerning);
    set->AddKeyCallback<float>(String(kKeyLeading), this, &T::SetLeading);
    set->AddKeyCallback<String>(String(kKeyString), this, &T::SetText);
    set->AddKeyCallback<TextAlignmentType>(String(kKeyAlignH), this, &T::SetAlignmentHorizontal);
    set->AddKeyCallback<TextAlignmentType>(String(kKeyAlignV), this, &T::SetAlignmentVertical);
    set->AddKeyCallback<bool>(String(kKeyBackground), this, &T::SetBackground);
    set->AddKeyCallback<Color>(String(kKeyBackgroundColor), this, &T::SetBackgroundColor);
    set->AddKeyCallback<float>(String(kKeyShadowHeight), this, &T::SetShadowHeight);
    set->AddKeyCallback<float>(String(kKeyWidth), this, &T::SetWidth);
    set->AddKeyCallback<float>(String(kKeyMinWidth), this, &T::SetMinWidth);
    set->AddKeyCallback<float>(String(kKeyMinHeight), this, &T::SetMinHeight);
    set->AddKeyCallback<float>(String(kKeyExtrudeX), this, &T::SetExtrudeX);
    set->AddKeyCallback<float>(String(kKeyExtrudeY), this, &T::SetExtrudeY);
    set->AddKeyCallback<Vector3>(String(kKeyOffset), this, &T::SetOffset);
    set->AddKeyCallback<bool>(String(kKeyConfine), this, &T::SetConfine);
    set->AddKeyCallback<Vector2>(String(kKeyReferenceScreenSize), this, &T::SetReferenceScreenSize);
    set->AddKeyCallback<int>(String(kKeyMaxLines), this, &T::SetMaxLinesToDisplay);
    set->AddKeyCallback<float>(String(kKeyPlaybackSpeed), this, &T::SetPlaybackSpeed);
    set->AddKeyCallback<int>(String(kKeyRenderLayer), this, &T::SetRenderLayer);
    set->AddKeyCallback<Handle<DialogResource>>(String(kKeyDialogFile), this, &T::SetDialogFile);
    set->AddKeyCallback<String>(String(kKeyDialogText), this, &T::SetDialogTextResource);
    // Registering does not deliver the values already in the set. This call does, so it comes
    // after the last registration: a key added below it would keep the field's initial value until
    // the property changed.
    set->CallKeyCallbacksOf(this);
}

// ---- setters ----

void RenderObject_Text::SetColor(const Color& color) {
    mColor = color;
    // BuildPages does not lower this flag itself, so GetNumPages and AdvancePage rebuild at each
    // call for as long as it stays up.
    mbLayoutDirty = true;
}

void RenderObject_Text::SetFont(const Handle<Font>& font) {
    mhFont = font;
    mbLayoutDirty = true;
}

// Leaves mbLayoutDirty alone, as the setters for the non-proportional scale, offset, confinement
// and reference screen size do: a new value does not by itself make the pages be built again.
void RenderObject_Text::SetScale(float scale) { mScale = scale; }

void RenderObject_Text::SetScaleNonProportional(const Vector3& scale) { mScaleNonProportional = scale; }

void RenderObject_Text::SetKerning(float kerning) {
    mKerning = kerning;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetLeading(float leading) {
    mLeading = leading;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetText(const String& text) {
    mText = text;
    // A page number belongs to the old text's page starts and could lie past the end of the new
    // text's, so a new text begins at its first page.
    mCurrentPage = 0;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetAlignmentHorizontal(const TextAlignmentType& alignment) {
    // Only the horizontal bits are replaced. The mask on the incoming value keeps a stray bit from
    // changing the vertical alignment or the background, shadow, wrap and confine flags, which
    // share this word.
    mFlags = (mFlags & ~kHorizontalBits) | (uint32_t(alignment.mAlignmentType) & kHorizontalBits);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetAlignmentVertical(const TextAlignmentType& alignment) {
    mFlags = (mFlags & ~kVerticalBits) | (uint32_t(alignment.mAlignmentType) & kVerticalBits);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetBackground(bool background) {
    mFlags = background ? mFlags | kBackground : mFlags & ~kBackground;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetBackgroundColor(const Color& color) {
    mBackgroundColor = color;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetShadowHeight(float height) {
    mShadowHeight = height;
    // The flag follows the height: 0.05 turns the shadow off and 1.0 turns it on. The height is
    // stored either way.
    mFlags = height >= 0.1f ? mFlags | kShadow : mFlags & ~kShadow;
}

void RenderObject_Text::SetWidth(float width) {
    // The property is in units of 100 layout units, the scale glyph widths are summed in: a width
    // of 4 wraps at 400.
    mWrapWidth = width * 100.0f;
    // Widths of 10 layout units or less mean no wrapping, not a very narrow column, so the default
    // of 0 leaves lines to end at line breaks alone.
    mFlags = mWrapWidth > 10.0f ? mFlags | kWordWrap : mFlags & ~kWordWrap;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetMinWidth(float width) {
    mMinWidth = width * 100.0f;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetMinHeight(float height) {
    mMinHeight = height * 100.0f;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetExtrudeX(float extrude) {
    // Clamped before the comparison, so going from 0 to -3 counts as no change and does not dirty
    // the layout.
    extrude = std::max(extrude, 0.0f);
    if (extrude == mExtrudeX) return;
    mExtrudeX = extrude;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetExtrudeY(float extrude) {
    extrude = std::max(extrude, 0.0f);
    if (extrude == mExtrudeY) return;
    mExtrudeY = extrude;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetOffset(const Vector3& offset) { mOffset = offset; }

void RenderObject_Text::SetConfine(bool confine) { mFlags = confine ? mFlags | kConfine : mFlags & ~kConfine; }

void RenderObject_Text::SetReferenceScreenSize(const Vector2& size) { mReferenceScreenSize = size; }

void RenderObject_Text::SetMaxLinesToDisplay(int lines) {
    mMaxLinesToDisplay = lines;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetPlaybackSpeed(float speed) { mPlaybackSpeed = speed; }

// The layer has no field of its own here; it goes on as the render priority.
void RenderObject_Text::SetRenderLayer(int layer) { SetRenderPriority(layer); }

void RenderObject_Text::SetDialogFile(const Handle<DialogResource>& dialog) {
    mhDialogResource = dialog;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetDialogTextResource(const String& name) {
    mDialogTextName = name;
    mbLayoutDirty = true;
}

// ---- glyphs ----

const Font* RenderObject_Text::LoadedFont() const {
    // A handle that names no font has no object info to ask. The null returned here becomes a
    // width or height of 0 in the glyph functions and FontHeight.
    if (!mhFont.mpHandleObjectInfo) return nullptr;
    return static_cast<const Font*>(mhFont.GetHandleObjectPointer());
}

// Gives the glyph's rectangle only when the character has an entry and that entry's texture page
// exists. GlyphWidthOf and GlyphHeight index mTexturePages on the strength of this check, so it
// must not be loosened without adding one there. The pointer leads into the font and is good only
// while the font is loaded.
const TRect<float>* RenderObject_Text::GlyphRect(const Font* font, uint8_t c) const {
    if (!font || c >= font->mGlyphInfo.GetSize()) return nullptr;
    const Font::GlyphInfo& glyph = font->mGlyphInfo[c];
    if (glyph.mTexturePage < 0 || glyph.mTexturePage >= font->mTexturePages.GetSize()) return nullptr;
    return &glyph.mGlyph;
}

float RenderObject_Text::GlyphWidthOf(const Font* font, uint8_t c) const {
    const TRect<float>* rect = GlyphRect(font, c);
    if (!rect) return 0.0f;
    // The rectangle is in fractions of its texture page, so the page's size turns it into texels:
    // 0.25 to 0.28125 on a page 512 wide is 0.03125 * 512 = 16.
    return (rect->right - rect->left) * float(font->mTexturePages[font->mGlyphInfo[c].mTexturePage].mWidth);
}

float RenderObject_Text::GlyphHeight(const Font* font, uint8_t c) const {
    const TRect<float>* rect = GlyphRect(font, c);
    if (!rect) return 0.0f;
    return (rect->bottom - rect->top) * float(font->mTexturePages[font->mGlyphInfo[c].mTexturePage].mHeight);
}

float RenderObject_Text::FontHeight() const {
    const Font* font = LoadedFont();
    return font ? font->mHeight : 0.0f;
}

// ---- measures ----

float RenderObject_Text::GetWordWidth(int pos) {
    const int length = int(mText.size());
    // Outside the text there is no word. The wrap tests look one character past a white one, which
    // at the end of the text is such a position.
    if (pos < 0 || pos >= length) return 0.0f;
    const WidthTable widths(*this);
    Kept* kept = KeptAt(pos);
    // kUnmeasured marks a position with no width yet, so a measured width of 0 also counts as kept
    // and is not summed again.
    if (kept && kept->word != kUnmeasured) return kept->word;
    const Advances advances(*this);
    float sum = 0.0f;
    // Blanks before the first other character belong to the word, and the first blank after it
    // ends the word. From position 0, "  ab cd" measures two blanks, a and b, and stops at
    // position 4. A tab or line break ends it at once, even with nothing counted.
    bool counted = false;
    for (int i = pos; i < length; ++i) {
        const char c = advances.text[i];
        if (c == kTab || IsLineBreak(c)) break;
        if (c == kBlank && counted) break;
        if (c != kBlank) counted = true;
        sum += advances.Of(c);
    }
    if (kept) kept->word = sum;
    return sum;
}

float RenderObject_Text::GetLineWidth(int pos) {
    const int length = int(mText.size());
    const WidthTable widths(*this);
    const bool wrap = (mFlags & kWordWrap) != 0;
    // A negative position measures the first line, unlike GetWordWidth, which gives 0 for one.
    pos = std::max(pos, 0);
    Kept* kept = KeptAt(pos);
    if (kept && kept->line != kUnmeasured) return kept->line;
    const Advances advances(*this);
    const float wrapWidth = mWrapWidth;
    float sum = 0.0f;
    for (int i = pos; i < length; ++i) {
        const char c = advances.text[i];
        // At a white character the line ends if the word after it no longer fits: with a wrap
        // width of 100 and 70 summed, a following word of 40 makes 110 and breaks, one of 25 makes
        // 95 and stays. Breaks come only at white characters, so a single word wider than the wrap
        // width is not split.
        if (wrap && IsWhite(c) && WordWidthAt(i + 1) + sum > wrapWidth) break;
        if (IsLineBreak(c)) break;
        sum += advances.OfInLine(c);
    }
    if (kept) kept->line = sum;
    return sum;
}

float RenderObject_Text::GetTextWidth() { return GetLineWidth(0); }

float RenderObject_Text::GetTextHeight() {
    const int length = int(mText.size());
    const WidthTable widths(*this);
    const bool wrap = (mFlags & kWordWrap) != 0;
    int breaks = 0;
    // The pages counted the same breaks (the count below stops at the last line shown).
    if (mbKeep && mKeptLineBreaks >= 0) {
        // The kept count covers all pages, so it is cut to what one page shows: 7 breaks with 3
        // lines to display become 2. A limit of 0 means no limit.
        breaks = mMaxLinesToDisplay >= 1 ? std::min(mKeptLineBreaks, mMaxLinesToDisplay - 1) : mKeptLineBreaks;
        return float(breaks - 1) * FontHeight();
    }
    const Advances advances(*this);
    const float wrapWidth = mWrapWidth;
    float sum = 0.0f;
    for (int i = 0; i < length; ++i) {
        const char c = advances.text[i];
        bool lineBreak = false;
        if (wrap) {
            if (IsWhite(c) && WordWidthAt(i + 1) + sum > wrapWidth)
                lineBreak = true;
            else
                sum += advances.OfInLine(c);
        }
        if (IsLineBreak(c)) lineBreak = true;
        if (!lineBreak) continue;
        sum = 0.0f;
        // The break after the last displayed line starts the next page, so it is not counted. With
        // a limit of 0 the comparison is with -1 and never holds.
        if (breaks == mMaxLinesToDisplay - 1) break;
        ++breaks;
    }
    return float(breaks - 1) * FontHeight();
}

float RenderObject_Text::GetLineOffsetX(int pos) {
    if (mFlags & kAlignLeft) return 0.0f;
    const float width = GetLineWidth(pos);
    return (mFlags & kAlignCenter) ? -width / 2.0f : -width;
}

float RenderObject_Text::GetFirstLineOffsetY() {
    // With a font height of 20 and three lines, GetTextHeight gives 20: top alignment starts at
    // -20, bottom at 40 and the middle at 10. No vertical bit set means the middle.
    if (mFlags & kAlignTop) return -FontHeight();
    if (mFlags & kAlignBottom) return GetTextHeight() + FontHeight();
    return GetTextHeight() * 0.5f;
}

float RenderObject_Text::LineStart(int pos) {
    if (mFlags & kAlignLeft) return 0.0f;
    return -GetLineWidth(pos) * ((mFlags & kAlignCenter) ? 0.5f : 1.0f);
}

// ---- pages ----

void RenderObject_Text::BuildPages() {
    mPageStarts.Clear();
    // The array holds each page's first position and then the text's length, so page p runs from
    // entry p to entry p + 1 and there is one page fewer than entries. Empty text gives 0, 0: one
    // empty page.
    mPageStarts.Push(0);
    const int length = int(mText.size());
    const WidthTable widths(*this);
    const Advances advances(*this);
    const float wrapWidth = mWrapWidth;
    const bool wrap = (mFlags & kWordWrap) != 0;
    int lines = 0;
    float sum = 0.0f;
    // Wrapping, the sum at a line's end is also the width GetLineWidth gives the
    // line's start, kept when the operation keeps widths. GetTextHeight counts
    // the same line breaks unless a wrap point has blanks after it, which only
    // the pages skip.
    int lineStart = 0, breaks = 0;
    bool skipped = false;
    for (int i = 0; i < length; ++i) {
        if (wrap) i = advances.AddWord(i, length, sum);
        if (i == length) break;
        const char c = advances.text[i];
        if (!IsWhite(c)) continue;
        if (wrap && WordWidthAt(i + 1) + sum > wrapWidth) {
            // Blanks after the wrap point are passed over so that the next line does not begin
            // with them. Wrapping at 10 with blanks at 11 and 12 starts the line at 13. The loop
            // stops at the last character, which keeps its look-ahead inside the text.
            const int wrapPoint = i;
            while (i < length - 1 && advances.text[i + 1] == kBlank) ++i;
            skipped = skipped || i > wrapPoint;
        } else if (!IsLineBreak(c)) {
            if (wrap) sum += advances.OfInLine(c);
            continue;
        }
        // A new line from i + 1.
        if (Kept* kept = wrap ? KeptAt(lineStart) : nullptr) kept->line = sum;
        lineStart = i + 1;
        sum = 0.0f;
        ++breaks;
        // With 2 lines to a page, "a\nb\nc" breaks at 1 and 3; the second break fills the page and
        // pushes 4, so the entries end up as 0, 4, 5. With a limit of 0 the count never matches
        // and everything stays on one page.
        if (++lines == mMaxLinesToDisplay) {
            mPageStarts.Push(i + 1);
            lines = 0;
        }
    }
    // The last line has no break after it, so its width is kept here, after the loop.
    if (Kept* kept = wrap ? KeptAt(lineStart) : nullptr) kept->line = sum;
    // -1 says the count cannot stand in for GetTextHeight's own, which then walks the text itself.
    if (mbKeep) mKeptLineBreaks = skipped ? -1 : breaks;
    mPageStarts.Push(length);
}

int RenderObject_Text::GetNumPages() {
    if (mPageStarts.GetSize() == 0 || mbLayoutDirty) BuildPages();
    return mPageStarts.GetSize() - 1;
}

int RenderObject_Text::GetCurrentPage() {
    // Without a clock the page is the one last set. With one it is worked out from the time, and
    // mCurrentPage is neither read nor changed.
    if (!mpPlaybackController) return mCurrentPage;
    if (mPageStarts.GetSize() == 0) BuildPages();
    // Clock time maps evenly onto characters. With entries 0, 40, 100 and a clock of 10, time 5
    // gives 0.5; the first entry beyond that share is the third, so the page is 1. At time 10 no
    // entry is beyond it, and the clamp to the last page gives 1 again.
    const float fraction = mpPlaybackController->GetTime() / mpPlaybackController->mLength;
    const float length = float(mText.size());
    const int entries = mPageStarts.GetSize();
    int i = 0;
    while (i < entries && !(float(mPageStarts[i]) / length > fraction)) ++i;
    // A time before the text's start (a negative time) still shows the first page.
    return std::max(0, std::min(entries - 2, i - 1));
}

void RenderObject_Text::SetCurrentPage(int page) {
    // The upper bound comes from the page starts as last built, and this call builds none, so
    // GetNumPages has to run first. Entries 0, 40, 100 allow pages 0 and 1.
    if (page == mCurrentPage || page < 0 || page > mPageStarts.GetSize() - 2) return;
    mCurrentPage = page;
    mbLayoutDirty = true;
}

bool RenderObject_Text::AdvancePage() {
    if (!mpPlaybackController) return false;
    if (mPageStarts.GetSize() == 0 || mbLayoutDirty) BuildPages();
    const int entries = mPageStarts.GetSize();
    float fraction = 1.0f;
    // The end of the current page as a share of the text. A page number outside the entries leaves
    // 1, which moves to the end of the clock.
    if (mCurrentPage >= 0 && mCurrentPage < entries - 1)
        fraction = float(mPageStarts[mCurrentPage + 1]) / float(mText.size());
    // The distance is measured on the text's own controller but added to the topmost one, whose
    // time is the one set. With 0.4 of a length of 10 and a time of 1.5 it is 2.5, so a top
    // controller at 20 goes to 22.5.
    const float delta = mpPlaybackController->mLength * fraction - mpPlaybackController->GetTime();
    Ptr<PlaybackController> top = mpPlaybackController->GetTopController();
    float time = top->GetTime() + delta;
    // Also a time that is not a number: the end of the clock.
    if (!(time < top->mLength)) time = top->mLength;
    top->SetTime(time);
    return true;
}

void RenderObject_Text::SetPlaybackController(Ptr<PlaybackController> controller) {
    mpPlaybackController = controller;
}

// ---- module ----

void AttachTextModule(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent) return;
    PropertySet* props = PropertySet::Resolve(agent->GetProperties());
    // Only agents whose properties inherit from the text module's set get a text object.
    if (!props || !props->HasParent(module, true)) return;
    Ptr<Node> node = agent->GetNode();
    // A node that already has a text object keeps it, so running the pass twice does not add a
    // second one.
    if (!node || node->GetObjData<RenderObject_Text>(String(), false)) return;
    auto* text = new RenderObject_Text(agent->GetScene());
    // Binding comes before the node receives the object, so it is already filled from the agent's
    // properties when it is added.
    text->SetAgent(agent);
    node->AddObjData(text, String());
}

// Writes the property set that text agents inherit from. Its keys are the same constants SetAgent
// registers, so a new property needs a line in both places.
void BuildTextModule() {
    PropertySet set;
    set.SetKeyValue(String(kKeyColor), Color(1.0f, 1.0f, 1.0f, 1.0f), true);
    set.SetKeyValue(String(kKeyFont), Handle<Font>(), true);
    set.SetKeyValue(String(kKeyScale), 1.0f, true);
    set.SetKeyValue(String(kKeyScaleNonProportional), Vector3(1.0f, 1.0f, 1.0f), true);
    set.SetKeyValue(String(kKeyKerning), 1.0f, true);
    set.SetKeyValue(String(kKeyLeading), 1.0f, true);
    set.SetKeyValue(String(kKeyString), String(), true);
    set.SetKeyValue(String(kKeyBackground), false, true);
    set.SetKeyValue(String(kKeyConfine), false, true);
    set.SetKeyValue(String(kKeyAlignH), TextAlignmentType{int32_t(RenderObject_Text::kAlignCenter)}, true);
    // Neither top nor bottom, which GetFirstLineOffsetY treats as the middle.
    set.SetKeyValue(String(kKeyAlignV), TextAlignmentType{0}, true);
    set.SetKeyValue(String(kKeyShadowHeight), 1.0f, true);
    set.SetKeyValue(String(kKeyBackgroundColor), Color(70.0f / 255.0f, 114.0f / 255.0f, 215.0f / 255.0f, 1.0f), true);
    // Below the threshold in SetWidth, so text does not wrap until a width is given.
    set.SetKeyValue(String(kKeyWidth), 0.0f, true);
    set.SetKeyValue(String(kKeyMinWidth), 0.0f, true);
    set.SetKeyValue(String(kKeyMinHeight), 0.0f, true);
    set.SetKeyValue(String(kKeyExtrudeX), 2.0f, true);
    set.SetKeyValue(String(kKeyExtrudeY), 2.0f, true);
    set.SetKeyValue(String(kKeyOffset), Vector3(0.0f, 0.0f, 0.0f), true);
    set.SetKeyValue(String(kKeyPlaybackSpeed), 5.0f, true);
    // No line limit, so by default the whole text is one page.
    set.SetKeyValue(String(kKeyMaxLines), 0, true);
    set.SetKeyValue(String(kKeyRenderLayer), 0, true);
    set.SetKeyValue(String(kKeyDialogFile), Handle<DialogResource>(), true);
    set.SetKeyValue(String(kKeyDialogText), String(), true);
    set.SetKeyValue(String(kKeyReferenceScreenSize), Vector2(800.0f, 600.0f), true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Text), set);
}

// Until this has run, the module system has neither the attach pass nor the builder for text.
void RegisterTextModule() {
    SetModuleAttachPass(AgentModule::Text, &AttachTextModule);
    SetModuleBuilder(ModuleBuilder::Text, &BuildTextModule);
}

MetaClassDescription* RenderObject_Text::RegisterMetaMembers() {
    // Describes only part of the state to reflection; kerning, leading, wrap width and the page
    // data, for instance, are not in it.
    MetaRegistrar<RenderObject_Text> r;
    // The bits are a Flags word to reflection, declared so.
    r.Member<&RenderObject_Text::mFlags, Flags, Flags>("mFlags");
    r.Member<&RenderObject_Text::mhFont>("mhFont");
    r.Member<&RenderObject_Text::mbDraw>("mbDraw");
    r.Member<&RenderObject_Text::mText>("mText");
    r.Member<&RenderObject_Text::mScale>("mScale");
    r.Member<&RenderObject_Text::mScaleNonProportional>("mScaleNonProportional");
    r.Member<&RenderObject_Text::mColor>("mColor");
    return r.Done();
}
