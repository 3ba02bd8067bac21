#pragma once
// Markup in localised line texts: spans in square brackets are director's
// comments, spans in curly braces are acting commands, and "name:value" tags
// inside a span carry data for the dialog system. Positions are byte indices;
// a found span is a Range from the first byte of its start marker to the last
// byte of its end marker, both included. Spans never nest.
#include "core/DCArray.h"
#include "core/Range.h"
#include "core/String.h"

// Removes bracket spans, then brace spans, then blanks (" \t\r\n") at the two
// ends. Each kind is stripped by repeatedly erasing from the first opening
// marker to the first closing marker, both searched from the start: a closing
// marker before the first opening one stops that kind, an unclosed opening
// marker stays, and blanks inside the text are kept as they are.
void StripMarkup(String& text);

// Whether texts handed to the scripts lose their markup: the preference
// "Strip director's comments", parents searched; on when it or the
// preferences are missing.
bool StripDirectorsComments();

// Collects in `ranges` (emptied first) every span of `text` that opens with
// `startMarker` and closes with the first `endMarker` after it, both matched
// without regard to ASCII case. Start markers inside a span are not looked
// for; a span still open at the end is dropped. The scan resumes one byte on
// after each match, so markers may overlap. Null or empty markers find nothing.
void FindMarkupRanges(const char* text, DCArray<Range>& ranges, const char* startMarker,
                      const char* endMarker);

// A copy of `text` without the spans between the markers (a plain copy when
// either marker is null or empty). Nothing is trimmed.
String RemoveMarkupRanges(const String& text, const char* startMarker, const char* endMarker);

// A copy of `text` with `ranges` erased, in the order given; each range's
// position is taken in the original text. Where ranges overlap, the bytes
// of their union go.
String RemoveRanges(const String& text, const DCArray<Range>& ranges);

// Fills `tags` (emptied first) with the text enclosed by each span, markers
// left out and nothing trimmed; an empty span gives an empty tag. The spans
// go to `ranges` when it is given.
void ExtractMarkupTags(const String& text, DCArray<String>& tags, const char* startMarker,
                       const char* endMarker, DCArray<Range>* ranges = nullptr);

// "name:value".
String JoinNameValue(const String& name, const String& value);

// Splits `text` at its first ':' into a trimmed name and value, both emptied
// first and set in every case. True only when both sides had at least one
// byte before trimming.
bool SplitNameValue(const String& text, String& name, String& value);

// The decimal value of the one "name:value" tag between the markers whose
// name equals `tagName` without regard to case; -1 when the tag is missing, a
// marker or the name is missing, or (with a "Dialog System" report) when the
// tag is repeated or its value is not a number.
int FindMarkupTagValue(const String& text, const String& tagName, const char* startMarker,
                       const char* endMarker);
