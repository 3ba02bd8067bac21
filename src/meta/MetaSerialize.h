#pragma once
// The file form every reflected class gets without code of its own: the default
// Serialize walks the declared members (each in a length block unless marked not to
// be), reads older layouts by member name, and the intrinsic operations give numbers,
// bool and String their byte forms. The default Load and Writeback go through a
// MetaStream on the resource's file.
#include <cstdint>

#include "core/String.h"
#include "meta/MetaOperation.h"

// The default walk's rules for a member of type `type`: whether it is left out of
// files (`member` null: a whole object), and whether it goes in a length block.
// Decoders of a known layout check that layout with them.
bool MetaMemberSkipped(MetaClassDescription* type, MetaMemberDescription* member);
bool MetaMemberBlocked(MetaClassDescription* type, MetaMemberDescription* member);

// What a class's Load operation is handed: the file to read; it answers whether
// the load worked and the new object.
struct MetaLoadRequest {
    String mName;
    int32_t mbLoaded = 0;
    void* mpObject = nullptr;
};

// User data of the Writeback operation.
struct MetaWritebackRequest {
    String mName;
};

MetaOperationFn MetaOp_SerializeDefault;
MetaOperationFn MetaOp_LoadDefault;
MetaOperationFn MetaOp_WritebackDefault;

// The byte form of one intrinsic value (the eleven number and bool types, String), in
// the stream's direction. A value the stream cannot deliver is left as it was.
template <class T>
void SerializeIntrinsic(T& value, class MetaStream& stream);

// Installs the twelve intrinsic Serialize operations; start-up runs it once.
void RegisterIntrinsicSerialize();

// The Serialize operation of a class that writes its file form itself through a
// member `void Serialize(MetaStream&)`: fails when the stream has failed.
MetaOpResult SerializeOutcome(class MetaStream& stream);
template <class T>
MetaOpResult MetaOp_SerializeThroughMember(void* object, MetaClassDescription*, MetaMemberDescription*,
                                           void* userData)
{
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    static_cast<T*>(object)->Serialize(stream);
    return SerializeOutcome(stream);
}

// Called by the default Serialize with the stream's file name before each object it
// handles, so that a long load can run other work now and then. None at first; the
// object cache installs its loading call here when one is set.
using SerializeProgressHook = void (*)(const String& fileName);
void SetSerializeProgressHook(SerializeProgressHook hook);
SerializeProgressHook GetSerializeProgressHook();

// The Serialize operation the intrinsic type T gets at start-up, so that a reader
// mirroring the byte forms can tell whether it is still the one installed.
template <class T>
MetaOperation IntrinsicSerializeOperation();

// Runs a class's Serialize operation (its own, else the default) on a whole object.
MetaOpResult PerformSerialize(void* object, MetaClassDescription* classDescription, class MetaStream& stream);
