#include "meta/MetaSerialize.h"

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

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
//
// A member of a class that reads itself by default is planned in line, between an
// Enter and a Leave step, so that one walk reads the whole object; Enter still checks,
// per object, what the member's own Serialize would (the stream lists its class in the
// same version, no operation installed since) and otherwise hands the member to that
// operation.
enum class StepKind : uint8_t { Operation, Bits, Bool, Text, Enter, Leave };

struct ReadStep {
    MetaClassDescription* type;
    MetaMemberDescription* member;
    int32_t offset; // from the object the plan is walked on
    StepKind kind;
    bool blocked;
    uint8_t width; // Bits: the number's bytes
    // Bits: the run of unblocked numbers from here that lie back to back in the
    // object as in the stream, in bytes and steps (at least this one). Enter, when
    // one run is all the member holds: its bytes (else 0).
    uint16_t runBytes;
    uint16_t runSteps;
    int32_t after; // Enter: the index of the step after its Leave
};

struct ReadPlan {
    std::vector<ReadStep> steps;
    uint32_t generation; // of the installed operations the kinds were taken from
};

// Nesting of members planned in line, and steps per plan: past these a member goes
// through its operation.
constexpr int kMaxInlineDepth = 8;
constexpr size_t kMaxPlanSteps = 4096;

MetaOperation SerializeOf(MetaClassDescription* type)
{
    MetaOperationEntry* entry = type->mOperations[eMetaOpSerialize];
    return entry ? entry->mpOpFn : nullptr;
}

// The kind of a member step, and for a number its width.
StepKind KindOf(MetaOperation op, uint8_t& width)
{
    width = 0;
    if (op == &MetaOp_SerializeIntrinsic<bool>)
        return StepKind::Bool;
    if (op == &MetaOp_SerializeIntrinsic<String>)
        return StepKind::Text;
    if (op == &MetaOp_SerializeIntrinsic<char> || op == &MetaOp_SerializeIntrinsic<unsigned char>)
        width = 1;
    else if (op == &MetaOp_SerializeIntrinsic<short> || op == &MetaOp_SerializeIntrinsic<unsigned short>)
        width = 2;
    else if (op == &MetaOp_SerializeIntrinsic<int> || op == &MetaOp_SerializeIntrinsic<unsigned int> ||
             op == &MetaOp_SerializeIntrinsic<Long> || op == &MetaOp_SerializeIntrinsic<ULong> ||
             op == &MetaOp_SerializeIntrinsic<float>)
        width = 4;
    else if (op == &MetaOp_SerializeIntrinsic<double>)
        width = 8;
    return width ? StepKind::Bits : StepKind::Operation;
}

// Appends the steps of the serialised members of `classDescription`, whose object
// lies `base` bytes into the walked one. False when a member's type is not known yet.
bool AddSteps(std::vector<ReadStep>& steps, MetaClassDescription* classDescription, int32_t base, int depth)
{
    for (MetaMemberDescription* m = classDescription->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetTypeDescription();
        if (!type)
            return false;
        if (MetaMemberSkipped(type, m))
            continue;
        const ReadStep step{type, m, base + m->mOffset, StepKind::Operation, MetaMemberBlocked(type, m), 0, 0, 0, 0};
        const size_t enter = steps.size();
        steps.push_back(step);
        if (depth >= kMaxInlineDepth || SerializeOf(type) || !type->mpFirstMember ||
            (type->mFlags & ClassFlag_Container))
            continue;
        if (AddSteps(steps, type, step.offset, depth + 1) && steps.size() < kMaxPlanSteps) {
            steps[enter].kind = StepKind::Enter;
            steps[enter].after = int32_t(steps.size() + 1);
            ReadStep leave = step;
            leave.kind = StepKind::Leave;
            steps.push_back(leave);
        } else {
            steps.resize(enter + 1); // read through its operation
        }
    }
    return true;
}

// Takes the kinds of the member steps from the installed operations, and the runs.
void TakeKinds(ReadPlan& plan)
{
    std::vector<ReadStep>& steps = plan.steps;
    for (ReadStep& step : steps)
        if (step.kind != StepKind::Enter && step.kind != StepKind::Leave)
            step.kind = KindOf(SerializeOf(step.type), step.width);
    for (size_t i = 0; i < steps.size(); ++i) {
        ReadStep& lead = steps[i];
        lead.runBytes = lead.width;
        lead.runSteps = 1;
        // A run is copied as it lies: the stream's byte order must be the machine's.
        if (std::endian::native != std::endian::little || lead.kind != StepKind::Bits || lead.blocked)
            continue;
        size_t j = i + 1;
        for (; j < steps.size() && steps[j].kind == StepKind::Bits && !steps[j].blocked &&
               steps[j].offset == lead.offset + lead.runBytes && lead.runBytes < 0xFF00 && j - i < 0xFF00;
             ++j)
            lead.runBytes = uint16_t(lead.runBytes + steps[j].width);
        lead.runSteps = uint16_t(j - i);
    }
    // A member of numbers only (a vector, a colour) is one run between Enter and Leave.
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        ReadStep& enter = steps[i];
        if (enter.kind != StepKind::Enter)
            continue;
        const ReadStep& lead = steps[i + 1];
        const bool whole = lead.kind == StepKind::Bits && !lead.blocked &&
                           i + 1 + lead.runSteps == size_t(enter.after) - 1;
        enter.runBytes = whole ? lead.runBytes : 0;
    }
}

// Null while a member's type is not known yet: such a class is walked member by member.
const ReadPlan* PlanOf(MetaClassDescription* classDescription, SerializedVersionInfo* info)
{
    auto* plan = static_cast<ReadPlan*>(info->mpReadPlan.get());
    if (!plan) {
        auto made = std::make_shared<ReadPlan>();
        if (!AddSteps(made->steps, classDescription, 0, 0))
            return nullptr;
        made->generation = MetaClassDescription::sOperationGeneration - 1;
        info->mpReadPlan = made;
        plan = made.get();
    }
    // An operation installed since: every kind is taken again. The steps themselves
    // never move once made, so a walk under way (one that led here) goes on safely.
    if (plan->generation != MetaClassDescription::sOperationGeneration) {
        TakeKinds(*plan);
        plan->generation = MetaClassDescription::sOperationGeneration;
    }
    return plan;
}

// One number of `width` bytes, little-endian in the stream.
void ReadBits(char* at, int width, MetaStream& stream)
{
    uint8_t raw[8];
    if (stream.ReadBytes(raw, width) != width)
        return;
    uint64_t bits = 0;
    for (int i = 0; i < width; ++i)
        bits |= uint64_t(raw[i]) << (8 * i);
    switch (width) {
    case 1: *reinterpret_cast<uint8_t*>(at) = uint8_t(bits); break;
    case 2: { const uint16_t v = uint16_t(bits); std::memcpy(at, &v, 2); break; }
    case 4: { const uint32_t v = uint32_t(bits); std::memcpy(at, &v, 4); break; }
    default: std::memcpy(at, &bits, 8); break;
    }
}

// The member's type's own operation (else the default), as the member walk runs it.
void SerializeAt(char* at, const ReadStep& step, MetaStream& stream)
{
    if (step.blocked)
        stream.BeginBlock();
    PerformMetaOperation(at, step.type, step.member, eMetaOpSerialize, &MetaOp_SerializeDefault, &stream);
    if (step.blocked)
        stream.EndBlock();
}

// The member of a Bits, Bool or Text step as the member walk reads it.
void ReadStepSlowly(char* at, const ReadStep& step, MetaStream& stream)
{
    if (step.blocked)
        stream.BeginBlock();
    switch (step.kind) {
    case StepKind::Bits: ReadBits(at, step.width, stream); break;
    case StepKind::Bool: {
        uint8_t byte;
        if (stream.ReadBytes(&byte, 1) == 1)
            *reinterpret_cast<bool*>(at) = byte == '1';
        break;
    }
    case StepKind::Text: stream.SerializeString(*reinterpret_cast<String*>(at)); break;
    default: break;
    }
    if (step.blocked)
        stream.EndBlock();
}

// Whether the member of an Enter step reads as its own default Serialize would read it
// through the steps that follow: the operation is still the default, the stream lists
// the class in the running version.
bool EntersInLine(const ReadStep& step, MetaStream& stream)
{
    if (SerializeOf(step.type))
        return false;
    const SerializedVersionInfo* info = step.type->mpVersionInfo;
    const MetaStream::MetaVersionInfo* stored = stream.FindVersionInfo(step.type);
    return info && stored && stored->mVersionCrc == info->mVersionCrc;
}

[[gnu::always_inline]] inline void PlanWalk(char* object, const ReadPlan& plan, MetaStream& stream)
{
    if (stream.HasFailed())
        return;
    const ReadStep* const first = plan.steps.data();
    const ReadStep* const end = first + plan.steps.size();
    // Blocked members entered in line and not left yet: a failed read leaves them as
    // the member's own walk would have, each block ended.
    int openBlocks = 0;
    // Values at hand are taken from the cursor; anything else settles it, goes through
    // the stream and takes a new one.
    MetaStream::Cursor cursor = stream.HandOut();
    for (const ReadStep* s = first; s != end;) {
        const ReadStep& step = *s;
        char* at = object + step.offset;
        switch (step.kind) {
        case StepKind::Bits:
            if (!step.blocked && step.runBytes < cursor.left) {
                MetaStream::CopyAsLying(at, cursor.at, step.runBytes);
                MetaStream::Pass(cursor, step.runBytes);
                s += step.runSteps;
                continue;
            }
            stream.Settle(cursor);
            ReadStepSlowly(at, step, stream);
            break;
        case StepKind::Bool:
            if (!step.blocked && cursor.left > 1) {
                *reinterpret_cast<bool*>(at) = *cursor.at == '1';
                MetaStream::Pass(cursor, 1);
                ++s;
                continue;
            }
            stream.Settle(cursor);
            ReadStepSlowly(at, step, stream);
            break;
        case StepKind::Text:
            if (step.blocked && stream.TakeBlockedText(cursor, *reinterpret_cast<String*>(at))) {
                ++s;
                continue;
            }
            stream.Settle(cursor);
            ReadStepSlowly(at, step, stream);
            break;
        case StepKind::Operation:
            stream.Settle(cursor);
            SerializeAt(at, step, stream);
            break;
        case StepKind::Enter:
            if (!EntersInLine(step, stream)) {
                stream.Settle(cursor);
                SerializeAt(at, step, stream);
                s = first + step.after - 1;
                break;
            }
            if (gSerializeProgressHook) {
                stream.Settle(cursor);
                gSerializeProgressHook(stream.GetFileName());
                cursor = stream.HandOut();
            }
            if (!step.blocked) {
                ++s;
                continue;
            }
            if (step.runBytes && stream.TakeBlockedRun(cursor, object + s[1].offset, step.runBytes)) {
                s = first + step.after;
                continue;
            }
            ++openBlocks;
            if (stream.BeginBlock(cursor)) {
                ++s;
                continue;
            }
            stream.Settle(cursor);
            stream.BeginBlock();
            break;
        case StepKind::Leave:
            if (!step.blocked) {
                ++s;
                continue;
            }
            --openBlocks;
            if (stream.EndBlock(cursor)) {
                ++s;
                continue;
            }
            stream.Settle(cursor);
            stream.EndBlock();
            break;
        }
        // Through the stream: it may have failed.
        cursor = stream.HandOut();
        ++s;
        if (stream.HasFailed())
            break;
    }
    stream.Settle(cursor);
    for (; openBlocks > 0; --openBlocks)
        stream.EndBlock();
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
