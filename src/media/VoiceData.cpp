/*
 * Loads, checks, writes and builds voice files, and connects them to the engine's meta operations.
 * A load reads the registered members, checks the packet table, and then reads the raw bytes into
 * mPackets, where GetPacket finds a packet by its start position. MakeFile fills the same table
 * and bytes from an Ogg Speex file, enciphers them if asked, and writes them through WriteFile.
 * The operations near the end let the meta system reach this; starting a voice in a chore relies
 * on the cache entry that another of them stores.
 */
#include "media/VoiceData.h"

#include "chore/ChoreAgentInst.h"
#include "core/BlowfishCipher.h"
#include "media/AudioData.h"
#include "media/VoiceSound.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/HandleObjectInfo.h"

#include <ogg/ogg.h>
#include <speex/speex_header.h>

#include <cmath>
#include <cstring>

namespace {

// The leading whole 8-byte blocks of a packet the archive enciphers; 0 for a
// packet that stays plain.
int CipheredBytes(int index, int size) {
    // Index 64 with 30 bytes gives 24, leaving the last 6 plain; index 65, or a size of 8, gives
    // 0. VoiceDecoder::ReadPacket repeats this rule to decipher, so the two must change together.
    if (index % VoiceData::kCipherInterval != 0 || size <= 8) return 0;
    return size - size % 8;
}

} // namespace

int VoiceData::FrameSizeOfMode(int mode) {
    switch (mode) {
    case 0: return 160;
    case 1: return 320;
    case 2: return 640;
    default: return 0;
    }
}

// The table holds only starts, so a packet ends where the next begins and the last ends at
// mAllPacketsSize: starts 0, 20 and 45 with a size of 60 give lengths 20, 25 and 15. The returned
// pointer looks into mPackets and is good only until that vector changes. On false the outputs are
// left untouched.
bool VoiceData::GetPacket(int index, const uint8_t*& bytes, int& size) const {
    const int count = mPacketPositions.GetSize();
    if (index < 0 || index >= count) return false;
    const int from = mPacketPositions[index];
    const int to = index + 1 < count ? mPacketPositions[index + 1] : mAllPacketsSize;
    if (from < 0 || to < from || size_t(to) > mPackets.size()) return false;
    bytes = mPackets.data() + from;
    size = to - from;
    return true;
}

bool VoiceData::CheckTable(MetaStream& stream) const {
    const char* problem = nullptr;
    // The mode comes first because FrameSizeOfMode answers 0 for an unknown one, which a frame
    // size of 0 would match in the next test.
    if (FrameSizeOfMode(mMode) == 0) problem = "a voice mode other than 0 to 2";
    else if (mPacketSamples != FrameSizeOfMode(mMode)) problem = "a voice frame size other than its mode's";
    else if (mSampleRate <= 0) problem = "a voice sample rate of 0 or less";
    else if (!std::isfinite(mLength) || mLength < 0.0f || mLength > kMaxLength)
        problem = "a voice length outside 0 to 3600 seconds";
    else if (mAllPacketsSize < 0) problem = "a negative size of the voice packets";
    if (!problem) {
        const int count = mPacketPositions.GetSize();
        for (int i = 0; i < count && !problem; ++i) {
            const int from = mPacketPositions[i];
            const int to = i + 1 < count ? mPacketPositions[i + 1] : mAllPacketsSize;
            // A packet in the middle may be empty, as its end may equal its start, but each start
            // must lie before mAllPacketsSize, so the last packet has at least one byte.
            if (from < 0 || from >= mAllPacketsSize || to < from) problem = "voice packet positions out of order";
            else if (to - from > kMaxPacketBytes) problem = "a voice packet over 1024 bytes";
        }
    }
    // Comes before Serialize sizes mPackets, so a damaged size fails here instead of claiming
    // memory for bytes the stream does not have.
    if (!problem && stream.GetBytesLeft() < mAllPacketsSize) problem = "voice packet bytes missing";
    if (problem) stream.SetFailed(problem);
    return !problem;
}

void VoiceData::Serialize(MetaStream& stream) {
    MetaOp_SerializeDefault(this, GetMetaClassDescription<VoiceData>(), nullptr, &stream);
    if (stream.IsWriting()) {
        // mAllPacketsSize governs what is written: surplus bytes in mPackets are left out, and a
        // shortage writes what there is and then fails the stream.
        const int size = int(mPackets.size()) < mAllPacketsSize ? int(mPackets.size()) : mAllPacketsSize;
        if (size > 0) stream.WriteBytes(mPackets.data(), size);
        if (size < mAllPacketsSize) stream.SetFailed("voice packet bytes missing");
        return;
    }
    mPackets.clear();
    if (stream.HasFailed() || !CheckTable(stream)) return;
    mPackets.resize(size_t(mAllPacketsSize));
    if (mAllPacketsSize > 0 && stream.ReadBytes(mPackets.data(), mAllPacketsSize) != mAllPacketsSize)
        stream.SetFailed("voice packet bytes missing");
}

// Works in place, so mbEncrypted prevents a second pass that one deciphering could not undo. The
// flag is set even when no packet was long enough, and it is saved with the members to tell a
// decoder what to do. The cipher must be set up as in VoiceDecoder.cpp.
void VoiceData::PrepareToArchive() {
    if (mbEncrypted) return;
    BlowfishCipher cipher;
    cipher.Initialize();
    for (int i = 0; i < GetPacketCount(); i += kCipherInterval) {
        const uint8_t* bytes = nullptr;
        int size = 0;
        if (!GetPacket(i, bytes, size)) continue;
        if (const int n = CipheredBytes(i, size))
            cipher.Encrypt(mPackets.data() + (bytes - mPackets.data()), size_t(n));
    }
    mbEncrypted = true;
}

bool VoiceData::WriteFile(VoiceData& data, const String& name, std::vector<uint8_t>& out) {
    MetaStream stream;
    if (!stream.OpenMemoryWrite(name, &out)) return false;
    PerformSerialize(&data, GetMetaClassDescription<VoiceData>(), stream);
    return stream.Close() && !out.empty();
}

// Walks the Ogg pages and packets: packet 0 is the Speex header, packet 1 the comments, then come
// any extra headers, and the rest is speech. An error is put in problem, which ends both loops
// instead of returning at once, so the Ogg state is cleared on one path.
bool VoiceData::MakeFile(const std::vector<uint8_t>& spx, const String& name, const FileOptions& options,
                         std::vector<uint8_t>& out, String& problem) {
    VoiceData data;
    std::vector<uint8_t> packets;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream{};
    bool streamOpen = false;
    int64_t lastGranule = -1;
    int packetNo = 0, extraHeaders = 0;
    problem.clear();
    if (char* area = ogg_sync_buffer(&sync, long(spx.size()))) {
        if (!spx.empty()) std::memcpy(area, spx.data(), spx.size());
        ogg_sync_wrote(&sync, long(spx.size()));
    }
    ogg_page page;
    while (problem.empty() && ogg_sync_pageout(&sync, &page) == 1) {
        if (!streamOpen) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamOpen = true;
        } else if (ogg_page_serialno(&page) != stream.serialno) {
            continue; // one logical stream: the first
        }
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (problem.empty() && ogg_stream_packetout(&stream, &packet) == 1) {
            if (packetNo == 0) {
                SpeexHeader* header = speex_packet_to_header(reinterpret_cast<char*>(packet.packet), int(packet.bytes));
                if (!header) {
                    problem = "no Speex stream";
                } else {
                    if (header->nb_channels != 1) problem = "a Speex stream of other than one channel";
                    else if (header->frames_per_packet != 1) problem = "a Speex stream of more than one frame a packet";
                    else if (FrameSizeOfMode(header->mode) == 0 || header->frame_size != FrameSizeOfMode(header->mode))
                        problem = "a Speex mode the engine does not play";
                    else if (header->rate <= 0) problem = "a Speex stream without a sample rate";
                    data.mMode = header->mode;
                    data.mPacketSamples = header->frame_size;
                    data.mSampleRate = header->rate;
                    extraHeaders = header->extra_headers < 0 ? 0 : header->extra_headers;
                    speex_header_free(header);
                }
            } else if (packetNo >= 2 + extraHeaders) {
                if (packet.bytes > kMaxPacketBytes) {
                    problem = "a Speex packet over 1024 bytes";
                } else {
                    // The size so far is where this packet starts, so it is recorded before the
                    // bytes are added. They are copied because the packet's memory belongs to the
                    // Ogg stream state and is reused.
                    data.mPacketPositions.Push(int(packets.size()));
                    packets.insert(packets.end(), packet.packet, packet.packet + packet.bytes);
                    // Ogg gives a granule position only to the last packet finished on a page and
                    // -1 to the others, so the latest real one is kept.
                    if (packet.granulepos >= 0) lastGranule = packet.granulepos;
                }
            }
            ++packetNo;
        }
    }
    if (streamOpen) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    if (problem.empty() && packetNo == 0) problem = "no Speex stream";
    if (!problem.empty()) return false;
    data.mAllPacketsSize = int32_t(packets.size());
    // A given length wins; the default of -1 asks for a derived one. A last granule of 32000 at
    // 16000 samples a second gives 2 seconds; without a granule, 100 packets of 320 samples at
    // that rate also give 2 seconds.
    data.mLength = options.mLength >= 0.0f ? options.mLength
                   : lastGranule > 0      ? float(double(lastGranule) / data.mSampleRate)
                                          : float(double(data.GetPacketCount()) * data.mPacketSamples / data.mSampleRate);
    data.mPackets = std::move(packets);
    // Needs mPackets and mAllPacketsSize in place, since it finds packets through GetPacket, and
    // must precede the write so that the file carries the flag.
    if (options.mArchive) data.PrepareToArchive();
    if (!WriteFile(data, name, out)) {
        problem = "the voice cannot be written";
        return false;
    }
    return true;
}

// ---- operations ----

MetaOpResult VoiceData::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                void* userData) {
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    static_cast<VoiceData*>(object)->Serialize(stream);
    return SerializeOutcome(stream);
}

MetaOpResult VoiceData::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                void* userData) {
    if (userData) *static_cast<float*>(userData) = static_cast<VoiceData*>(object)->mLength;
    return eMetaOpSuccess;
}

MetaOpResult VoiceData::MetaOperation_AddToChore(void*, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData) {
    if (!userData) return eMetaOpFail;
    AudioData::AddToChore(*static_cast<ChoreResource*>(userData));
    return eMetaOpSuccess;
}

MetaOpResult VoiceData::MetaOperation_AddToChoreAgentInst(void* object, MetaClassDescription*,
                                                          MetaMemberDescription*, void* userData) {
    auto* data = static_cast<VoiceData*>(object);
    auto* instance = static_cast<ChoreAgentInst*>(userData);
    PlaybackController* controller = instance ? instance->GetController() : nullptr;
    if (!data || !controller) return eMetaOpFail;
    // The handle is made from mpCacheEntry, so MetaOperation_AddToCache must have run on this
    // object before.
    VoiceSound::StartUnder(Handle<VoiceData>(data->mpCacheEntry), controller);
    return eMetaOpSuccess;
}

MetaOpResult VoiceData::MetaOperation_PrepareToArchive(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                       void*) {
    static_cast<VoiceData*>(object)->PrepareToArchive();
    return eMetaOpSuccess;
}

MetaOpResult VoiceData::MetaOperation_AddToCache(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData) {
    static_cast<VoiceData*>(object)->mpCacheEntry = static_cast<HandleObjectInfo*>(userData);
    return eMetaOpSuccess;
}

MetaOpResult VoiceData::MetaOperation_GetDefaultFadeTime(void*, MetaClassDescription*, MetaMemberDescription*,
                                                         void* userData) {
    if (userData) *static_cast<float*>(userData) = 0.0f;
    return eMetaOpSuccess;
}

// The members are registered in the file order the header gives, which must be kept. mPackets is
// left out because Serialize handles those bytes itself, and mpCacheEntry because it is a pointer
// with meaning only in the running program.
MetaClassDescription* VoiceData::RegisterMetaMembers() {
    MetaRegistrar<VoiceData> r;
    r.Resource("vox", "Voice File");
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &VoiceData::MetaOperation_Serialize);
    r.Operation<eMetaOpGetLength>("\"MetaOp_GetLengthID\"", &VoiceData::MetaOperation_GetLength);
    r.Operation<eMetaOpAddToChore>("\"Meta_AddToChore\"", &VoiceData::MetaOperation_AddToChore);
    r.Operation<eMetaOpAddToChoreAgentInst>("\"MetaOp_AddToChoreAgentInst\"",
                                            &VoiceData::MetaOperation_AddToChoreAgentInst);
    r.Operation<eMetaOpPrepareToArchive>("\"MetaOp_PrepareToArchive\"", &VoiceData::MetaOperation_PrepareToArchive);
    r.Operation<eMetaOpAddToCache>("\"MetaOp_AddToCache\"", &VoiceData::MetaOperation_AddToCache);
    r.Operation<eMetaOpGetDefaultFadeTime>("\"MetaOp_GetDefaultFadeTime\"",
                                           &VoiceData::MetaOperation_GetDefaultFadeTime);
    r.Member<&VoiceData::mbEncrypted>("mbEncrypted");
    r.Member<&VoiceData::mLength>("mLength");
    r.Member<&VoiceData::mAllPacketsSize>("mAllPacketsSize");
    r.Member<&VoiceData::mPacketSamples>("mPacketSamples");
    r.Member<&VoiceData::mSampleRate>("mSampleRate");
    r.Member<&VoiceData::mMode>("mMode");
    r.Member<&VoiceData::mPacketPositions>("mPacketPositions");
    return r.Done();
}
