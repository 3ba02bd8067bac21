#pragma once
// Element bodies of a dialog file decoded straight from the stream's buffered
// bytes. Nearly every body is the same shape: empty property sets, empty logic
// groups, no background or exchange chore, no own style guides. The generic
// walk spends most of a load's time going through the class descriptions for
// those; this reader does what that walk does for them, member by member, and
// leaves every other shape to it.
//
// The resource asks Usable once per section: the stream must store the running
// layout of every class decoded here, the Serialize operations installed must
// be the ones mirrored, and no progress hook may be set. Read then takes one
// body at a time and answers false, with the stream where it was, for any body
// it does not take whole (another shape, bytes that would fail, a body not all
// at hand); the caller reads a fresh element generically instead.
#include "scene/Rule.h"

class MetaStream;

class DialogElementReader {
public:
    template <class T>
    static bool Usable(MetaStream& stream);
    // `element` fresh from its constructor. On false it may hold part of what
    // was decoded, and is to be dropped.
    // `memo` is shared by the bodies of one read.
    template <class T>
    static bool Read(T& element, MetaStream& stream, Rule::ReadMemo& memo);
};
