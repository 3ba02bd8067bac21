/*
 * Builds, saves and finds the layouts of class versions. GetSerializedVersionInfo makes a running
 * class's layout on first request and has the meta operation fill it, which walks the members,
 * asks their classes for layouts in turn and runs a CRC over names. Find starts from a type name
 * and a CRC instead, and answers from the cache or from a version file. MakeFileName and
 * SerializeBody serve both directions, so what Save writes can be found again by name and CRC.
 */
#include "meta/SerializedVersionInfo.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "core/CRC32.h"
#include "core/Long.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamSupport.h"

bool SerializedVersionInfo::sbSaveVersionFiles = false;

namespace {

using LayoutCache = std::map<String, std::map<uint32_t, SerializedVersionInfo>>;

// Keyed by type name, then by CRC. A std::map does not move its nodes on insertion, so the
// pointers Find hands out outlive later lookups.
LayoutCache& GetLayoutCache()
{
    // Built on first use, destroyed at process exit.
    static LayoutCache cache;
    return cache;
}

void DeleteVersionInfo(SerializedVersionInfo* info)
{
    delete info;
}

// Continues a running CRC over the text without its terminator; a null text leaves the CRC as it
// was.
uint32_t CrcOfText(uint32_t crc, const char* text)
{
    return text ? CRC32(crc, text, uint32_t(std::strlen(text))) : crc;
}

} // namespace

// The digits come out lowest first and are then appended in reverse: 100 is 2 * 36 + 28, giving
// 's', then '2', so the text is "2s". The do loop gives a CRC of 0 the digit "0". A 32-bit value
// needs at most 7 digits, well within the buffer.
String SerializedVersionInfo::MakeFileName(const String& typeName, uint32_t versionCrc)
{
    char digits[16];
    int n = 0;
    do {
        uint32_t d = versionCrc % 36;
        digits[n++] = char(d < 10 ? '0' + d : 'a' + (d - 10));
        versionCrc /= 36;
    } while (versionCrc);
    String crcText;
    while (n > 0)
        crcText += digits[--n];

    String name = typeName;
    name += "(";
    name += crcText;
    name += ").vers";
    // Searched again from the start after each cut: a cut can join a new "class ".
    for (size_t at = name.find("class "); at != String::npos; at = name.find("class "))
        name.erase(at, 6);
    name.ReplaceInvalidFileChars();
    return name;
}

// One routine reads and writes, so the order of the calls is the file format; moving one makes
// existing version files unreadable. Reading appends to mMembers, so it expects a layout without
// members.
void SerializedVersionInfo::SerializeBody(MetaStream& stream)
{
    stream.SerializeString(mFileName);
    stream.SerializeString(mTypeName);
    SerializeIntrinsic(mVersionCrc, stream);
    SerializeIntrinsic(mSize, stream);
    SerializeIntrinsic(mbBlocked, stream);
    // When reading, this value is replaced by the stored count, which is checked before any member
    // is allocated.
    uint32_t count = uint32_t(mMembers.GetSize());
    SerializeIntrinsic(count, stream);
    if (stream.IsReading()) {
        // Each stored member takes at least 17 bytes.
        if (!stream.CheckCount(count, 17))
            return;
        mMembers.Resize(int(count));
        for (uint32_t i = 0; i < count; ++i)
            mMembers.AddElement();
    }
    for (int i = 0; i < mMembers.GetSize() && !stream.HasFailed(); ++i) {
        MemberDesc& m = mMembers[i];
        stream.SerializeString(m.mName);
        stream.SerializeString(m.mType);
        SerializeIntrinsic(m.mSize, stream);
        SerializeIntrinsic(m.mbBlocked, stream);
        SerializeIntrinsic(m.mVersionCrc, stream);
    }
}

void SerializedVersionInfo::Save(SerializedVersionInfo& info)
{
    info.mFileName = MakeFileName(info.mTypeName, info.mVersionCrc);
    // StreamSetWritable looks at bit 0 alone: 1 asks for a writable file before the open, 2 for a
    // write-protected one after the close.
    StreamSetWritable(info.mFileName, 1);
    String path = StreamSpecialFolderPath(2) + "Meta\\" + info.mFileName;
    MetaStream stream;
    if (stream.Open(path, MetaStream::eMode_Write, 0)) {
        info.SerializeBody(stream);
        stream.Close();
        StreamSetWritable(info.mFileName, 2);
    } else {
        ConsoleReportf(0, "FileSystem", "Could not write version file \"%s\"", info.mFileName.c_str());
    }
}

SerializedVersionInfo* SerializedVersionInfo::Find(const String& typeName, uint32_t versionCrc)
{
    std::map<uint32_t, SerializedVersionInfo>& versions = GetLayoutCache()[typeName];
    auto found = versions.find(versionCrc);
    if (found != versions.end())
        return &found->second;

    // The entry goes into the cache before the file is tried, so a failed read is remembered too.
    // That first failure returns null, while a later call finds the entry above; mbFromFile tells
    // such an empty layout from a loaded one.
    SerializedVersionInfo& entry = versions[versionCrc];
    entry.mTypeName = typeName;
    entry.mVersionCrc = versionCrc;
    entry.mFileName = MakeFileName(typeName, versionCrc);

    MetaStream stream;
    if (stream.Open(entry.mFileName, MetaStream::eMode_Read, 0)) {
        entry.SerializeBody(stream);
        bool failed = stream.HasFailed();
        stream.Close();
        if (!failed) {
            entry.mbFromFile = true;
            return &entry;
        }
        // A damaged layout would misread every member; keep the empty one instead.
        entry.mMembers.Clear();
        // SerializeBody may already have overwritten the name and CRC with what the file held, so
        // the key's own values are put back.
        entry.mTypeName = typeName;
        entry.mVersionCrc = versionCrc;
        entry.mFileName = MakeFileName(typeName, versionCrc);
    }
    ConsoleReportf(0, "FileSystem", "Could not read version file \"%s\"", entry.mFileName.c_str());
    return nullptr;
}

SerializedVersionInfo* MetaClassDescription::GetSerializedVersionInfo()
{
    if (mpVersionInfo)
        return mpVersionInfo;
    // Kept on the description before it is filled, so a member type that leads back
    // to this class finds it instead of building it again without end.
    SerializedVersionInfo* info = new SerializedVersionInfo;
    mpVersionInfo = info;
    sVersionInfoDeleter = &DeleteVersionInfo;
    // The description is passed along with the default operation, which receives the new layout as
    // its user data.
    PerformMetaOperation(nullptr, this, nullptr, eMetaOpSerializedVersionInfo, &MetaOp_BuildVersionInfoDefault,
                         info);
    // Saving has to wait for the operation, because the file name contains the finished CRC.
    // Member classes built on the way have saved theirs by then.
    if (SerializedVersionInfo::sbSaveVersionFiles)
        SerializedVersionInfo::Save(*info);
    return info;
}

// Expects a fresh layout: members are appended and the CRC continues from the value in
// mVersionCrc, so a second run on the same layout would change both. The cached pointer in
// GetSerializedVersionInfo prevents that.
MetaOpResult MetaOp_BuildVersionInfoDefault(void*, MetaClassDescription* classDescription,
                                            MetaMemberDescription* memberDescription, void* userData)
{
    SerializedVersionInfo* info = static_cast<SerializedVersionInfo*>(userData);
    info->mTypeName = classDescription->mpTypeName;
    info->mSize = classDescription->mClassSize;
    info->mbBlocked = !(classDescription->mFlags & ClassFlag_NotBlocked);
    // An unserialised class keeps its name and size but gets no members, and its CRC stays as it
    // came in, 0 for a new layout.
    if ((classDescription->mFlags & ClassFlag_NotSerialized) ||
        (memberDescription && (memberDescription->mFlags & MemberFlag_NotSerialized)))
        return eMetaOpSuccess;

    // The blocked state enters the CRC first, as FF FF 00 00 when blocked and four zero bytes
    // otherwise, so changing it changes the version even if the members stay the same.
    const uint8_t blockedWord[4] = {uint8_t(info->mbBlocked ? 0xFF : 0), uint8_t(info->mbBlocked ? 0xFF : 0), 0, 0};
    uint32_t crc = CRC32(info->mVersionCrc, blockedWord, 4);
    for (MetaMemberDescription* m = classDescription->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetTypeDescription();
        if (!type || (m->mFlags & MemberFlag_NotSerialized) || (type->mFlags & ClassFlag_NotSerialized))
            continue;
        // Builds the member class's layout if it has none yet. In a cycle the class being built is
        // returned half done, and its CRC still reads 0 because it is stored last.
        uint32_t memberCrc = type->GetSerializedVersionInfo()->mVersionCrc;
        SerializedVersionInfo::MemberDesc& desc = *info->mMembers.AddElement();
        desc.mName = m->mpName;
        desc.mType = type->mpTypeName;
        desc.mSize = type->mClassSize;
        // The same bit is tested in the flags of the type and of the member, so either one can
        // turn blocking off for this member.
        desc.mbBlocked = !((type->mFlags | m->mFlags) & ClassFlag_NotBlocked);
        desc.mVersionCrc = memberCrc;
        // Member name and declared type name are what count here, in list order. The member
        // class's own CRC is recorded in the layout but not mixed in, so a change inside a member
        // class leaves this class's version alone.
        crc = CrcOfText(crc, m->mpName);
        crc = CrcOfText(crc, m->mpDeclaredType->name());
    }
    info->mVersionCrc = crc;
    return eMetaOpSuccess;
}

// The version records are described classes themselves; a CRC is an unsigned long.
MetaClassDescription* SerializedVersionInfo::MemberDesc::RegisterMetaMembers()
{
    // Names and declared types given here feed the CRC of this class, so renaming an entry makes a
    // new version. SerializeBody does not use this list and writes the size before the blocked
    // flag.
    MetaRegistrar<MemberDesc> r;
    r.Member<&MemberDesc::mName>("mName");
    r.Member<&MemberDesc::mType>("mType");
    r.Member<&MemberDesc::mbBlocked>("mbBlocked");
    r.Member<&MemberDesc::mSize>("mSize");
    r.Member<&MemberDesc::mVersionCrc, ULong, ULong>("mVersionCrc");
    return r.Done();
}

MetaClassDescription* SerializedVersionInfo::RegisterMetaMembers()
{
    // The member list is not registered; SerializeBody writes it by hand after the count.
    MetaRegistrar<SerializedVersionInfo> r;
    r.Member<&SerializedVersionInfo::mFileName>("mFileName");
    r.Member<&SerializedVersionInfo::mTypeName>("mTypeName");
    r.Member<&SerializedVersionInfo::mVersionCrc, ULong, ULong>("mVersionCrc");
    r.Member<&SerializedVersionInfo::mSize>("mSize");
    r.Member<&SerializedVersionInfo::mbBlocked>("mbBlocked");
    return r.Done();
}

MetaClassDescription* MetaStream::BlockInfo::RegisterMetaMembers()
{
    MetaRegistrar<BlockInfo> r;
    r.Member<&BlockInfo::mBlockLength>("mBlockLength");
    return r.Done();
}

MetaClassDescription* MetaStream::MetaVersionInfo::RegisterMetaMembers()
{
    MetaRegistrar<MetaVersionInfo> r;
    r.Member<&MetaVersionInfo::mTypeName>("mTypeName");
    r.Member<&MetaVersionInfo::mVersionCrc, ULong, ULong>("mVersionCrc");
    return r.Done();
}
