#pragma once
// The stored layout of one version of a class: which members it serialises, under which
// names and types. A stream's header names every class with its version CRC; a reader
// whose running class has another CRC reads the data by this layout, member by name.
#include <cstdint>
#include <memory>

#include "core/DCArray.h"
#include "core/String.h"
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

class MetaStream;

class SerializedVersionInfo {
public:
    struct MemberDesc {
        String mName;
        String mType;
        bool mbBlocked = false;
        int32_t mSize = 0;
        uint32_t mVersionCrc = 0;
        static MetaClassDescription* RegisterMetaMembers();
    };

    String mFileName;
    String mTypeName;
    uint32_t mVersionCrc = 0;
    int32_t mSize = 0;
    bool mbBlocked = false;
    DCArray<MemberDesc> mMembers;
    // The serialiser's plan for reading the running class's own version, made on the
    // first such read (not part of the layout).
    std::shared_ptr<void> mpReadPlan;
    // Read from its version file; false for the empty layout Find keeps for a version
    // file that is missing (not part of the layout).
    bool mbFromFile = false;

    // The version file of a layout: "%s(%s).vers" of the type name and the CRC in base
    // 36, without "class " and with the characters file names cannot hold made '_'.
    static String MakeFileName(const String& typeName, uint32_t versionCrc);
    // Writes the layout's version file under the game data folder's "Meta\\".
    static void Save(SerializedVersionInfo& info);
    // The layout of a class version, from the process-wide cache or its version file.
    // A version file that is not there is looked for once: later calls get the empty
    // layout that stays in the cache.
    static SerializedVersionInfo* Find(const String& typeName, uint32_t versionCrc);

    // The version-file switch: when set, every version information built is also saved.
    static bool sbSaveVersionFiles;

    static MetaClassDescription* RegisterMetaMembers();

private:
    // The version file's body; no length blocks.
    void SerializeBody(MetaStream& stream);
};

template <> struct MetaTypeName<SerializedVersionInfo> : MetaNamed<"class SerializedVersionInfo"> {};
template <> struct MetaTypeName<SerializedVersionInfo::MemberDesc>
    : MetaNamed<"struct SerializedVersionInfo::MemberDesc"> {};

// The default of operation 21: fills the version information of a class.
MetaOperationFn MetaOp_BuildVersionInfoDefault;
