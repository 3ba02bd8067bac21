/*
 * Finds, cuts out and reads delimited spans in line texts. FindMarkupRanges does the scanning:
 * RemoveMarkupRanges hands its ranges to RemoveRanges, and ExtractMarkupTags turns them into
 * strings, from which FindMarkupTagValue reads a number by way of SplitNameValue and DecimalValue.
 * StripMarkup relies on String's own delimiter stripping instead. Ranges include both ends, hence
 * the +1 and -1 in the sums.
 */
#include "language/TextMarkup.h"

#include "core/Ascii.h"
#include "core/Console.h"
#include "core/Seams.h"
#include "resource/PropertySet.h"

#include <cstring>

namespace {

bool IsMissing(const char* marker) { return marker == nullptr || *marker == '\0'; }

// The `n` bytes of `marker` at `at`, without regard to case; reaching the end
// of the text fails.
bool MarkerAt(const char* at, const char* marker, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        if (at[k] == '\0' || AsciiToLower(at[k]) != AsciiToLower(marker[k])) return false;
    }
    return true;
}

// Leading blanks, an optional sign, then digits up to the first other byte; 0
// without digits. Values past an int's range stop at its ends.
int DecimalValue(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Capping at each digit keeps the product far inside a long long however many digits
        // follow. The cap is one above the largest int so that the lowest stays reachable:
        // "99999999999" gives 2147483647, and with a minus sign -2147483648.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    return static_cast<int>(value > 2147483647LL ? 2147483647LL : value);
}

void ReportBadTag(const String& text, const String& tagName) {
    ConsoleReportf(0, "Dialog System", "The tag \"%s\" is repeated or has no number in \"%s\"",
                   tagName.c_str(), text.c_str());
}

}  // namespace

void StripMarkup(String& text) { text.StripDelimited("[", "]").StripDelimited("{", "}").Trim(); }

void FindMarkupRanges(const char* text, DCArray<Range>& ranges, const char* startMarker,
                      const char* endMarker) {
    ranges.Clear();
    if (text == nullptr || IsMissing(startMarker) || IsMissing(endMarker)) return;
    const size_t s = std::strlen(startMarker), e = std::strlen(endMarker);
    const size_t length = std::strlen(text);
    bool inside = false;
    size_t spanStart = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!inside) {
            if (MarkerAt(text + i, startMarker, s)) {
                inside = true;
                spanStart = i;
            }
        } else if (MarkerAt(text + i, endMarker, e)) {
            Range range;
            range.min = static_cast<int>(spanStart);
            // With "[" and "]", "x[ab]" opens at 1 and closes at 4, so the range ends at 4 + 1 - 1
            // = 4.
            range.max = static_cast<int>(i + e - 1);
            ranges.Push(range);
            inside = false;
        }
    }
}

String RemoveMarkupRanges(const String& text, const char* startMarker, const char* endMarker) {
    if (IsMissing(startMarker) || IsMissing(endMarker)) return text;
    DCArray<Range> ranges;
    FindMarkupRanges(text.c_str(), ranges, startMarker, endMarker);
    return RemoveRanges(text, ranges);
}

String RemoveRanges(const String& text, const DCArray<Range>& ranges) {
    // Found spans can overlap (the next start marker may begin inside the end
    // marker just matched): a byte already erased is not erased again.
    String out(text);
    // `erased` turns an original position into one in the shrunken copy; `next` is the first
    // original byte not yet dealt with. Ranges 1..3 and 3..4 on "abcdef" first leave "aef", then
    // erase one byte at 4 - 3 = 1, leaving "af". Ranges must ascend, because bytes below `next`
    // count as already gone.
    long long erased = 0, next = 0;
    for (const Range& range : ranges) {
        const long long from = range.min > next ? range.min : next;
        if (range.max < from || from - erased >= static_cast<long long>(out.size())) continue;
        const long long length = range.max - from + 1;
        out.erase(static_cast<size_t>(from - erased), static_cast<size_t>(length));
        erased += length;
        next = static_cast<long long>(range.max) + 1;
    }
    return out;
}

void ExtractMarkupTags(const String& text, DCArray<String>& tags, const char* startMarker,
                       const char* endMarker, DCArray<Range>* ranges) {
    DCArray<Range> local;
    DCArray<Range>& found = ranges ? *ranges : local;
    FindMarkupRanges(text.c_str(), found, startMarker, endMarker);
    tags.Clear();
    // Null markers also leave here, having found no ranges; the strlen calls below must not see
    // them.
    if (found.GetSize() == 0) return;
    const int s = static_cast<int>(std::strlen(startMarker)), e = static_cast<int>(std::strlen(endMarker));
    for (const Range& range : found) {
        // The end marker may start inside the start marker's own bytes: nothing is enclosed then.
        const int length = range.max - range.min - s - e + 1;
        // For "x[ab]" the length is 4 - 1 - 1 - 1 + 1 = 2, giving "ab". Each range pushes one tag,
        // even an empty one, so tags and ranges share their indices.
        tags.Push(length > 0 ? text.substr(static_cast<size_t>(range.min + s), static_cast<size_t>(length))
                             : String());
    }
}

String JoinNameValue(const String& name, const String& value) {
    String joined(name);
    joined.push_back(':');
    joined.append(value);
    return joined;
}

bool SplitNameValue(const String& text, String& name, String& value) {
    // `text` must not be the same string as `name` or `value`, since both are emptied before it is
    // read.
    name.clear();
    value.clear();
    const size_t colon = text.find(':');
    if (colon == String::npos) return false;
    if (colon > 0) name.assign(text, 0, colon);
    if (colon + 1 < text.size()) value.assign(text, colon + 1);
    const bool bothSides = !name.empty() && !value.empty();
    name.Trim();
    value.Trim();
    return bothSides;
}

int FindMarkupTagValue(const String& text, const String& tagName, const char* startMarker,
                       const char* endMarker) {
    if (IsMissing(startMarker) || IsMissing(endMarker) || tagName.empty()) return -1;
    DCArray<String> tags;
    ExtractMarkupTags(text, tags, startMarker, endMarker);
    int result = -1;
    bool found = false;
    for (const String& tag : tags) {
        String name, value;
        // The result can be ignored: a tag without a colon leaves the name empty, which cannot
        // equal the non-empty `tagName`.
        SplitNameValue(tag, name, value);
        if (!name.IsEqualNoCase(tagName)) continue;
        if (found) {
            ReportBadTag(text, tagName);
            return -1;
        }
        value.Trim();
        result = DecimalValue(value.c_str());
        // DecimalValue gives 0 both for a zero and for no digits, so just the exact text "0"
        // passes as zero; "12ab" still reads as 12.
        if (result == 0 && std::strcmp(value.c_str(), "0") != 0) {
            ReportBadTag(text, tagName);
            return -1;
        }
        found = true;
    }
    return result;
}

bool StripDirectorsComments() {
    bool strip = true;
    if (PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs()))
        prefs->GetKeyValue<bool>(String("Strip director's comments"), strip, true);
    return strip;
}
