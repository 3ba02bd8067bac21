#pragma once
// ".vox" ("Voice File"): one spoken line as Speex speech packets, one frame a
// packet. The file holds the declared members and then, outside any length
// block, mAllPacketsSize bytes of packets; a load keeps those bytes (speech is
// about 2 KB a second), and every VoiceDecoder, the write and the preparation
// for an archive read that copy, so archive members and scrambled files play
// as plain files do.
//
// A load fails, with a report, when the packet table could not be played
// safely: a mode other than 0-2, a frame size other than the mode's, a rate of
// 0 or less, positions that decrease or lie outside the packet bytes, a packet
// over 1024 bytes, a length outside 0..3600 s, or packet bytes missing.
#include <cstdint>
#include <vector>

#include "core/DArray.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"

class HandleObjectInfo;
class MetaStream;

class VoiceData {
public:
    static constexpr float kMaxLength = 3600.0f;
    // The largest packet a decoder reads.
    static constexpr int kMaxPacketBytes = 1024;
    // Packets whose index is a multiple of this are enciphered in archives.
    static constexpr int kCipherInterval = 64;

    void Serialize(MetaStream& stream);
    // Enciphers the leading whole 8-byte blocks of packets 0, 64, 128 … (those
    // over 8 bytes) and sets mbEncrypted; nothing when it is set already.
    void PrepareToArchive();

    int GetPacketCount() const { return mPacketPositions.GetSize(); }
    // Packet `index` as stored (enciphered or not); false when there is none.
    bool GetPacket(int index, const uint8_t*& bytes, int& size) const;
    const std::vector<uint8_t>& GetPacketBytes() const { return mPackets; }
    HandleObjectInfo* GetCacheEntry() const { return mpCacheEntry; }
    // Samples per frame of a Speex mode (0 narrow, 1 wide, 2 ultra-wide); 0 for another.
    static int FrameSizeOfMode(int mode);

    // A ".vox" file's bytes for an Ogg Speex file's (as speexenc writes it):
    // mono, one frame a packet; mLength from the last granule position, mode,
    // rate and frame size from the Speex header. mArchive prepares it for an
    // archive first; a length of 0 or more replaces mLength (to make lines
    // shorter than their length). False, with the reason, for anything else.
    struct FileOptions {
        bool mArchive = false;
        float mLength = -1.0f;
    };
    static bool MakeFile(const std::vector<uint8_t>& spx, const String& name, const FileOptions& options,
                         std::vector<uint8_t>& out, String& problem);
    // Same, from a table and packets given.
    static bool WriteFile(VoiceData& data, const String& name, std::vector<uint8_t>& out);
    void SetPackets(std::vector<uint8_t> bytes) { mPackets = std::move(bytes); }

    static MetaOperationFn MetaOperation_Serialize;
    static MetaOperationFn MetaOperation_GetLength;
    static MetaOperationFn MetaOperation_AddToChore;
    static MetaOperationFn MetaOperation_AddToChoreAgentInst;
    static MetaOperationFn MetaOperation_PrepareToArchive;
    static MetaOperationFn MetaOperation_AddToCache;
    static MetaOperationFn MetaOperation_GetDefaultFadeTime;
    static MetaClassDescription* RegisterMetaMembers();

    // Declared members, in file order.
    bool mbEncrypted = false;
    float mLength = 0.0f;
    int32_t mAllPacketsSize = 0;
    int32_t mPacketSamples = 0;
    int32_t mSampleRate = 0;
    int32_t mMode = 0;
    DArray<int> mPacketPositions;

private:
    // Reading: the table's checks; false (reported) for a table not played.
    bool CheckTable(MetaStream& stream) const;

    std::vector<uint8_t> mPackets;
    HandleObjectInfo* mpCacheEntry = nullptr;
};

template <> struct MetaTypeName<VoiceData> : MetaNamed<"class VoiceData"> {};
