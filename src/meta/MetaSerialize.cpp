#include "meta/MetaSerialize.h"

#include <cstring>

#include "core/Long.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/StreamSupport.h"

bool MetaMemberSkipped(MetaClassDescription* type, MetaMemberDescription* member)
{
    return (type->mFlags & ClassFlag_NotSerialized) || (member && (member->mFlags & MemberFlag_NotSerialized));
}

bool MetaMemberBlocked(MetaClassDescription* type, MetaMemberDescription* member)
{
    return !((type->mFlags & ClassFlag_NotBlocked) || (member->mFlags & MemberFlag_NotBlocked));
}

namespace {

constexpr int kMaxLayoutDepth = 64;

SerializeProgressHook gSerializeProgressHook = nullptr;

MetaStream& StreamOf(void* userData)
{
    return *static_cast<MetaStream*>(userData);
}


void SerializeMember(char* object, MetaMemberDescription* member, MetaClassDescription* type, MetaStream& stream)
{
    PerformMetaOperation(object + member->mOffset, type, member, eMetaOpSerialize, &MetaOp_SerializeDefault,
                         &stream);
}

// Same version on both sides: every serialised member in declared order.
void MemberWalk(char* object, MetaClassDescription* classDescription, MetaStream& stream)
{
    for (MetaMemberDescription* m = classDescription->mpFirstMember; m && !stream.HasFailed(); m = m->mpNextMember) {
        MetaClassDescription* type = m->GetTypeDescription();
        if (!type || MetaMemberSkipped(type, m))
            continue;
        bool blocked = MetaMemberBlocked(type, m);
        if (blocked)
            stream.BeginBlock();
        SerializeMember(object, m, type, stream);
        if (blocked)
            stream.EndBlock();
    }
}

template <class T>
MetaOpResult MetaOp_SerializeIntrinsic(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);

// A read of the running class's own version, planned once per class: each member's
// offset, block and type, with the byte form of the intrinsic types read in place. A
// member whose type's Serialize is no longer the one planned goes through its
// operation, as every other member does.
enum class StepKind : uint8_t { Operation, Bits1, Bits2, Bits4, Bits8, Bool, Text };

struct ReadStep {
    MetaClassDescription* type;
    MetaMemberDescription* member;
    int32_t offset;
    StepKind kind;
    bool blocked;
};

struct ReadPlan {
    DCArray<ReadStep> steps;
    uint32_t generation; // of the installed operations the kinds were taken from
};

MetaOperation SerializeOf(MetaClassDescription* type)
{
    MetaOperationEntry* entry = type->mOperations[eMetaOpSerialize];
    return entry ? entry->mpOpFn : nullptr;
}

StepKind KindOf(MetaOperation op)
{
    if (op == &MetaOp_SerializeIntrinsic<bool>)
        return StepKind::Bool;
    if (op == &MetaOp_SerializeIntrinsic<String>)
        return StepKind::Text;
    if (op == &MetaOp_SerializeIntrinsic<char> || op == &MetaOp_SerializeIntrinsic<unsigned char>)
        return StepKind::Bits1;
    if (op == &MetaOp_SerializeIntrinsic<short> || op == &MetaOp_SerializeIntrinsic<unsigned short>)
        return StepKind::Bits2;
    if (op == &MetaOp_SerializeIntrinsic<int> || op == &MetaOp_SerializeIntrinsic<unsigned int> ||
        op == &MetaOp_SerializeIntrinsic<Long> || op == &MetaOp_SerializeIntrinsic<ULong> ||
        op == &MetaOp_SerializeIntrinsic<float>)
        return StepKind::Bits4;
    if (op == &MetaOp_SerializeIntrinsic<double>)
        return StepKind::Bits8;
    return StepKind::Operation;
}

// Null while a member's type is not known yet: such a class is walked member by member.
const ReadPlan* PlanOf(MetaClassDescription* classDescription, SerializedVersionInfo* info)
{
    auto* plan = static_cast<ReadPlan*>(info->mpReadPlan.get());
    if (!plan) {
        auto made = std::make_shared<ReadPlan>();
        for (MetaMemberDescription* m = classDescription->mpFirstMember; m; m = m->mpNextMember) {
            MetaClassDescription* type = m->GetTypeDescription();
            if (!type)
                return nullptr;
            if (!MetaMemberSkipped(type, m))
                *made->steps.AddElement() =
                    ReadStep{type, m, m->mOffset, StepKind::Operation, MetaMemberBlocked(type, m)};
        }
        made->generation = MetaClassDescription::sOperationGeneration - 1;
        info->mpReadPlan = made;
        plan = made.get();
    }
    // An operation installed since: every kind is taken again.
    if (plan->generation != MetaClassDescription::sOperationGeneration) {
        for (int i = 0; i < plan->steps.GetSize(); ++i)
            plan->steps[i].kind = KindOf(SerializeOf(plan->steps[i].type));
        plan->generation = MetaClassDescription::sOperationGeneration;
    }
    return plan;
}

template <class Bits>
void ReadBits(char* at, MetaStream& stream)
{
    uint8_t raw[sizeof(Bits)];
    if (stream.ReadBytes(raw, int(sizeof(Bits))) != int(sizeof(Bits)))
        return;
    Bits bits = 0;
    for (size_t i = 0; i < sizeof(Bits); ++i)
        bits = Bits(bits | Bits(raw[i]) << (8 * i));
    std::memcpy(at, &bits, sizeof(Bits));
}

void PlanWalk(char* object, const ReadPlan& plan, MetaStream& stream)
{
    // The steps stay where they are while the plan is walked: only their kinds are
    // ever taken again, and that before a walk.
    const ReadStep* const end = plan.steps.begin() + plan.steps.GetSize();
    for (const ReadStep* s = plan.steps.begin(); s != end && !stream.HasFailed(); ++s) {
        const ReadStep& step = *s;
        if (step.blocked)
            stream.BeginBlock();
        char* at = object + step.offset;
        switch (step.kind) {
        case StepKind::Bits1: ReadBits<uint8_t>(at, stream); break;
        case StepKind::Bits2: ReadBits<uint16_t>(at, stream); break;
        case StepKind::Bits4: ReadBits<uint32_t>(at, stream); break;
        case StepKind::Bits8: ReadBits<uint64_t>(at, stream); break;
        case StepKind::Bool: {
            uint8_t byte;
            if (stream.ReadBytes(&byte, 1) == 1)
                *reinterpret_cast<bool*>(at) = byte == '1';
            break;
        }
        case StepKind::Text: stream.SerializeString(*reinterpret_cast<String*>(at)); break;
        case StepKind::Operation: SerializeMember(object, step.member, step.type, stream); break;
        }
        if (step.blocked)
            stream.EndBlock();
    }
}

// Passes over a stored member that cannot be read into the running class.
void SkipStoredMember(const SerializedVersionInfo::MemberDesc& stored, MetaStream& stream)
{
    if (stored.mbBlocked) {
        stream.BeginBlock();
        stream.SkipBlock();
        stream.EndBlock();
    } else {
        stream.SkipBytes(stored.mSize);
    }
}

// Another version on file: the stored members by name, converting changed types.
// False when the stored layout is not known (its version file missing, now or when it
// was first looked for): nothing was read.
bool LayoutWalk(char* object, MetaClassDescription* classDescription, const String& typeName, uint32_t crc,
                MetaStream& stream)
{
    SerializedVersionInfo* layout = SerializedVersionInfo::Find(typeName, crc);
    if (!layout || !layout->mbFromFile)
        return false;
    for (int i = 0; i < layout->mMembers.GetSize() && !stream.HasFailed(); ++i) {
        const SerializedVersionInfo::MemberDesc& stored = layout->mMembers[i];
        MetaMemberDescription* member = classDescription->FindMember(stored.mName);
        MetaClassDescription* type = member ? member->GetTypeDescription() : nullptr;
        bool usable = type && !MetaMemberSkipped(type, member);
        if (usable && stored.mType == type->mpTypeName) {
            if (stored.mbBlocked)
                stream.BeginBlock();
            SerializeMember(object, member, type, stream);
            if (stored.mbBlocked)
                stream.EndBlock();
            continue;
        }
        MetaClassDescription* storedType = nullptr;
        if (usable) {
            ConsoleReportf(1, nullptr, "Member \"%s\" changed type in \"%s\"", stored.mName.c_str(),
                         stream.GetFileName().c_str());
            storedType = MetaClassDescription::FindByName(stored.mType.c_str());
        }
        void* temp = storedType ? storedType->New() : nullptr;
        if (!temp) {
            SkipStoredMember(stored, stream);
            continue;
        }
        if (stored.mbBlocked)
            stream.BeginBlock();
        PerformMetaOperation(temp, storedType, nullptr, eMetaOpSerialize, &MetaOp_SerializeDefault, &stream);
        if (!stream.HasFailed()) {
            MetaConvertFromInfo convert{temp, storedType};
            PerformMetaOperation(object + member->mOffset, type, nullptr, eMetaOpConvertFrom,
                                 &MetaOp_ConvertFromDefault, &convert);
        }
        storedType->Delete(temp);
        if (stored.mbBlocked)
            stream.EndBlock();
    }
    return true;
}

// Numbers travel as their little-endian bytes.
template <class Bits>
void TransferBits(void* object, MetaStream& stream)
{
    uint8_t raw[sizeof(Bits)];
    Bits bits;
    if (stream.IsWriting()) {
        std::memcpy(&bits, object, sizeof(Bits));
        for (size_t i = 0; i < sizeof(Bits); ++i)
            raw[i] = uint8_t(bits >> (8 * i));
        stream.WriteBytes(raw, int(sizeof(Bits)));
        return;
    }
    if (stream.ReadBytes(raw, int(sizeof(Bits))) != int(sizeof(Bits)))
        return;
    bits = 0;
    for (size_t i = 0; i < sizeof(Bits); ++i)
        bits = Bits(bits | Bits(raw[i]) << (8 * i));
    std::memcpy(object, &bits, sizeof(Bits));
}

template <class T>
MetaOpResult MetaOp_SerializeIntrinsic(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    SerializeIntrinsic(*static_cast<T*>(object), StreamOf(userData));
    return eMetaOpSuccess;
}

template <class T>
void InstallIntrinsic(MetaOperationEntry& entry, const char* name)
{
    entry = MetaOperationEntry{eMetaOpSerialize, name, &MetaOp_SerializeIntrinsic<T>};
    MetaClassDescription_Typed<T>::GetMetaClassDescription()->InstallOperation(&entry);
}

} // namespace

template <class T>
void SerializeIntrinsic(T& value, MetaStream& stream)
{
    if constexpr (std::is_same_v<T, bool>) {
        uint8_t byte = value ? '1' : '0';
        if (stream.IsWriting())
            stream.WriteBytes(&byte, 1);
        else if (stream.ReadBytes(&byte, 1) == 1)
            value = byte == '1';
    } else if constexpr (std::is_same_v<T, String>) {
        stream.SerializeString(value);
    } else if constexpr (sizeof(T) == 1) {
        TransferBits<uint8_t>(&value, stream);
    } else if constexpr (sizeof(T) == 2) {
        TransferBits<uint16_t>(&value, stream);
    } else if constexpr (sizeof(T) == 4) {
        TransferBits<uint32_t>(&value, stream);
    } else {
        static_assert(sizeof(T) == 8);
        TransferBits<uint64_t>(&value, stream);
    }
}

template void SerializeIntrinsic(bool&, MetaStream&);
template void SerializeIntrinsic(char&, MetaStream&);
template void SerializeIntrinsic(unsigned char&, MetaStream&);
template void SerializeIntrinsic(short&, MetaStream&);
template void SerializeIntrinsic(unsigned short&, MetaStream&);
template void SerializeIntrinsic(int&, MetaStream&);
template void SerializeIntrinsic(unsigned int&, MetaStream&);
template void SerializeIntrinsic(Long&, MetaStream&);
template void SerializeIntrinsic(ULong&, MetaStream&);
template void SerializeIntrinsic(float&, MetaStream&);
template void SerializeIntrinsic(double&, MetaStream&);
template void SerializeIntrinsic(String&, MetaStream&);

void SetSerializeProgressHook(SerializeProgressHook hook)
{
    gSerializeProgressHook = hook;
}

SerializeProgressHook GetSerializeProgressHook()
{
    return gSerializeProgressHook;
}

template <class T>
MetaOperation IntrinsicSerializeOperation()
{
    return &MetaOp_SerializeIntrinsic<T>;
}

template MetaOperation IntrinsicSerializeOperation<bool>();
template MetaOperation IntrinsicSerializeOperation<int>();
template MetaOperation IntrinsicSerializeOperation<ULong>();
template MetaOperation IntrinsicSerializeOperation<String>();

MetaOpResult PerformSerialize(void* object, MetaClassDescription* classDescription, MetaStream& stream)
{
    return PerformMetaOperation(object, classDescription, nullptr, eMetaOpSerialize, &MetaOp_SerializeDefault, &stream);
}

MetaOpResult MetaOp_SerializeDefault(void* object, MetaClassDescription* classDescription,
                                     MetaMemberDescription* memberDescription, void* userData)
{
    MetaStream& stream = StreamOf(userData);
    if (gSerializeProgressHook)
        gSerializeProgressHook(stream.GetFileName());
    if (MetaMemberSkipped(classDescription, memberDescription))
        return eMetaOpSuccess;
    // Built on a class's first use, then only read.
    SerializedVersionInfo* info = classDescription->mpVersionInfo;
    if (!info)
        info = classDescription->GetSerializedVersionInfo();
    char* base = static_cast<char*>(object);
    if (stream.IsWriting()) {
        stream.AddVersionInfo(*info);
        MemberWalk(base, classDescription, stream);
        return eMetaOpSuccess;
    }
    if (stream.HasFailed())
        return eMetaOpFail;
    MetaStream::MetaVersionInfo* stored = stream.FindVersionInfo(classDescription);
    if (!stored) {
        ConsoleReportf(0, nullptr, "\"%s\" does not hold class \"%s\"", stream.GetPathName().c_str(),
                     classDescription->mpTypeName);
        return eMetaOpFail;
    }
    if (stored->mVersionCrc == info->mVersionCrc) {
        const ReadPlan* plan = static_cast<const ReadPlan*>(info->mpReadPlan.get());
        if (!plan || plan->generation != MetaClassDescription::sOperationGeneration)
            plan = PlanOf(classDescription, info);
        if (plan)
            PlanWalk(base, *plan, stream);
        else
            MemberWalk(base, classDescription, stream);
        return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
    }
    // A stored layout may name a type that leads back to this one; data of that shape
    // nests without end, so the depth is bounded.
    static int sLayoutDepth = 0;
    if (sLayoutDepth >= kMaxLayoutDepth) {
        stream.SetFailed("stored layouts nested too deep");
        return eMetaOpFail;
    }
    ++sLayoutDepth;
    String typeName = stored->mTypeName;
    bool known = LayoutWalk(base, classDescription, typeName, stored->mVersionCrc, stream);
    --sLayoutDepth;
    return !known || stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}

void RegisterIntrinsicSerialize()
{
    static MetaOperationEntry entries[12];
    InstallIntrinsic<float>(entries[0], "MetaOperation_Serialize - Intrinsic:float");
    InstallIntrinsic<double>(entries[1], "MetaOperation_Serialize - Intrinsic:double");
    InstallIntrinsic<bool>(entries[2], "MetaOperation_Serialize - Intrinsic:bool");
    InstallIntrinsic<int>(entries[3], "MetaOperation_Serialize - Intrinsic:int");
    InstallIntrinsic<unsigned int>(entries[4], "MetaOperation_Serialize - Intrinsic:uint");
    InstallIntrinsic<char>(entries[5], "MetaOperation_Serialize - Intrinsic:int8");
    InstallIntrinsic<short>(entries[6], "MetaOperation_Serialize - Intrinsic:int16");
    InstallIntrinsic<Long>(entries[7], "MetaOperation_Serialize - Intrinsic:int32");
    InstallIntrinsic<unsigned char>(entries[8], "MetaOperation_Serialize - Intrinsic:uint8");
    InstallIntrinsic<unsigned short>(entries[9], "MetaOperation_Serialize - Intrinsic:uint16");
    InstallIntrinsic<ULong>(entries[10], "MetaOperation_Serialize - Intrinsic:uint32");
    InstallIntrinsic<String>(entries[11], "MetaOperation_Serialize - Intrinsic:String");
}

namespace {
// Whether the stream lists the class or one of its base classes: a class may
// read and write itself as its base (a procedural animation as its animation).
bool StreamHoldsClass(MetaStream& stream, MetaClassDescription* classDescription, int depth = 0)
{
    if (!classDescription || depth > 16)
        return false;
    if (classDescription->mbEmptyFileForm || stream.FindVersionInfo(classDescription))
        return true;
    for (MetaMemberDescription* member = classDescription->mpFirstMember; member; member = member->mpNextMember)
        if ((member->mFlags & MemberFlag_BaseClass) && StreamHoldsClass(stream, member->GetTypeDescription(), depth + 1))
            return true;
    return false;
}
}  // namespace

MetaOpResult MetaOp_LoadDefault(void*, MetaClassDescription* classDescription, MetaMemberDescription*,
                                void* userData)
{
    MetaLoadRequest* request = static_cast<MetaLoadRequest*>(userData);
    request->mpObject = nullptr;
    request->mbLoaded = 0;
    MetaStream stream;
    if (!stream.Open(request->mName, MetaStream::eMode_Read, 0))
        return eMetaOpFail;
    void* object = classDescription->New();
    if (!object)
        return eMetaOpFail;
    // A file that holds no object of the class (an empty one, another kind's)
    // gives none, whatever the class's own read makes of it.
    const bool held = StreamHoldsClass(stream, classDescription);
    if (!held)
        ConsoleReportf(0, nullptr, "\"%s\" does not hold class \"%s\"", stream.GetPathName().c_str(),
                       classDescription->mpTypeName);
    const MetaOpResult read = held ? PerformSerialize(object, classDescription, stream) : eMetaOpFail;
    // A damaged file gives no object rather than a half-read one.
    if (stream.HasFailed() || read == eMetaOpFail) {
        ConsoleReportf(0, "FileSystem", "Could not load \"%s\"", stream.GetPathName().c_str());
        classDescription->Delete(object);
        return eMetaOpFail;
    }
    stream.Close();
    request->mpObject = object;
    request->mbLoaded = 1;
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_WritebackDefault(void* object, MetaClassDescription* classDescription, MetaMemberDescription*,
                                     void* userData)
{
    MetaWritebackRequest* request = static_cast<MetaWritebackRequest*>(userData);
    ConsoleReportf(1, nullptr, "Writing back \"%s\"", request->mName.c_str());
    int access = StreamGetAccess(request->mName);
    StreamSetWritable(request->mName, 1);
    String name = request->mName;
    StreamCompleteName(name);
    bool written = false;
    {
        MetaStream stream;
        if (stream.Open(name, MetaStream::eMode_Write, 0)) {
            PerformSerialize(object, classDescription, stream);
            written = stream.Close();
        }
    }
    StreamSetWritable(request->mName, (access & 1) ? 1 : 2);
    return written ? eMetaOpSuccess : eMetaOpFail;
}

MetaOpResult SerializeOutcome(MetaStream& stream)
{
    return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}
