// Vertex and index buffers: the compressed encodings, the stored form written
// and read back through a stream in memory, stored counts checked against the
// stream, copies of index buffers sharing the device buffer; and the defaults
// of the plain shader-parameter interface and the billboard block.
#include <cmath>

#include "TextureFixture.h"
#include "render/mesh/D3DIndexBuffer.h"
#include "render/mesh/D3DVertexBuffer.h"
#include "render/shader/BillboardShaderParams.h"
#include "render/shader/ShaderParams.h"

namespace {

// Fixture for buffers on a device. Store turns objects into the bytes of a stream file, Body cuts
// such a file down to the buffers' own fields, and WithBody puts an altered body back under the
// same class list, so a test can change one stored field and read the result.
class Buffers : public TextureOnDevice {
protected:
    void SetUp() override {
        TextureOnDevice::SetUp();
        GetMetaClassDescription<D3DVertexBuffer>();
        GetMetaClassDescription<D3DIndexBuffer>();
    }

    // Each object written in turn into one stream file held in memory.
    template <class... T>
    std::vector<uint8_t> Store(T&... objects) {
        std::vector<uint8_t> bytes;
        // The objects go out from left to right, as the comma fold guarantees, so a reader has to
        // take them back in that order.
        MetaStream out;
        EXPECT_TRUE(out.OpenMemoryWrite(String("buffers.bin"), &bytes));
        (PerformSerialize(&objects, GetMetaClassDescription<T>(), out), ...);
        EXPECT_TRUE(out.Close());
        return bytes;
    }
    // The stream's body (after the class list).
    static std::string Body(const std::vector<uint8_t>& bytes) {
        const std::string section = SectionOf(std::string(bytes.begin(), bytes.end()));
        // Skips the 4-byte count, then for each class a 4-byte length, that many bytes and 4 bytes
        // more. One entry of 15 bytes would put the body at 4 + 4 + 15 + 4 = 27.
        size_t at = 4;
        for (uint32_t n = ReadU32At(section, 0); n > 0; --n) at += 4 + ReadU32At(section, at) + 4;
        return section.substr(at);
    }
    // A plain (unscrambled) stream of the same class list with another body.
    static std::vector<uint8_t> WithBody(const std::vector<uint8_t>& bytes, const std::string& body) {
        // The head is what remains when the old body's length is taken off the end, so the class
        // list is kept byte for byte and the new body may have another length.
        const std::string section = SectionOf(std::string(bytes.begin(), bytes.end()));
        const std::string file =
            MakeFile(MetaStream::kTagPlain, section.substr(0, section.size() - Body(bytes).size()) + body, kLargeBlocks);
        return std::vector<uint8_t>(file.begin(), file.end());
    }

    // Copies the elements as they lie in memory, mVertSize bytes each, whatever form they were
    // stored in. The copy is made before Unlock because mpData is used here only under the lock.
    // The tests pass true to Lock where they only read.
    static std::vector<uint8_t> Elements(D3DVertexBuffer& b) {
        EXPECT_TRUE(b.Lock(true));
        std::vector<uint8_t> out(b.mpData, b.mpData + size_t(b.mNumVerts) * size_t(b.mVertSize));
        b.Unlock();
        return out;
    }
    // Callers pass one value for each vertex. A failed assertion leaves only this helper, not the
    // test that called it, so the test goes on with an unfilled buffer.
    static void Fill(D3DVertexBuffer& b, const std::vector<Vector3>& values) {
        ASSERT_TRUE(b.Lock(false));
        for (size_t i = 0; i < values.size(); ++i) b.SetVertex(int(i), &values[i]);
        b.Unlock();
    }
};

TEST(BufferEncodings, NormalsAndWeightsInSixteenBits) {
    const uint16_t down = D3DVertexBuffer::CompressNormal(Vector3(0, 0, -1));
    // x and y take 7 bits each and bit 14 marks a negative z. A component of 0 lands on 63, half
    // of 127 cut down, and 1 lands on 127.
    EXPECT_EQ(down, 63 | (63 << 7) | 0x4000);
    // 63 lies a little below the middle of the range, so x and y need not come back as exact
    // zeros; only the sign of z and the unit length are asked for.
    const Vector3 n = D3DVertexBuffer::DecompressNormal(down);
    EXPECT_LT(n.z, 0.0f);
    EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-4f);
    // Not normalised first only below 1e-20.
    EXPECT_EQ(D3DVertexBuffer::CompressNormal(Vector3(0, 0, -5)), down);
    // The length 2 is divided out first, which gives x = 1 and the top code; taken as it is, 2
    // would not fit in 7 bits.
    EXPECT_EQ(D3DVertexBuffer::CompressNormal(Vector3(2, 0, 0)) & 0x7F, 127);

    const uint16_t w = D3DVertexBuffer::CompressWeights(Vector3(0.5f, 0.25f, 0.25f));
    // Weights are cut, not rounded: 0.5 × 255 = 127.5 gives 127 and 0.25 × 255 = 63.75 gives 63.
    // The third weight has no bits of its own.
    EXPECT_EQ(w, 127 | (63 << 8));
    const Vector3 d = D3DVertexBuffer::DecompressWeights(w);
    EXPECT_FLOAT_EQ(d.x, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(d.y, 63.0f / 255.0f);
    // The third weight is what the other two leave, 255 - 127 - 63 = 65, so it takes up their
    // rounding loss and the sum stays 1. It comes from a subtraction, hence the tolerance.
    EXPECT_NEAR(d.z, 65.0f / 255.0f, 1e-6f);
    // Weights with nothing above zero come back as full weight on the first, so the sum is still
    // 1.
    for (const Vector3& none : {Vector3(0, 0, 0), Vector3(-1, -2, -0.5f)}) {
        const Vector3 one = D3DVertexBuffer::DecompressWeights(D3DVertexBuffer::CompressWeights(none));
        EXPECT_EQ(one.x, 1.0f);
        EXPECT_EQ(one.y, 0.0f);
        EXPECT_EQ(one.z, 0.0f);
    }
}

TEST_F(Buffers, VertexStreamsReadBackCompressedOrNot) {
    struct Case {
        const char* name;
        int type, size;
        bool compressed;
        std::vector<Vector3> values;
        int storedBytes;
    };
    const std::vector<Vector3> normals = {Vector3(0, 0, -1), Vector3(0.6f, 0.8f, 0), Vector3(0, 1, 0)};
    // The stored size depends on type and flag together. Positions keep 12 bytes even with the
    // flag set, 2 × 12 = 24. Compressed normals and weights take 2 bytes each, 3 × 2 = 6 and 2 × 2
    // = 4, and plain normals 3 × 12 = 36.
    const Case cases[] = {
        {"positions", D3DVertexBuffer::eTypePosition, 12, true, {Vector3(1, 2, 3), Vector3(-4, 5, 6.5f)}, 24},
        {"normals", D3DVertexBuffer::eTypeNormal, 12, true, normals, 6},
        {"normals_plain", D3DVertexBuffer::eTypeNormal, 12, false, normals, 36},
        {"weights", D3DVertexBuffer::eTypeWeights, 12, true, {Vector3(0.5f, 0.25f, 0.25f), Vector3(0, 0, 0)}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DVertexBuffer b;
        b.Create(int(c.values.size()), c.size, c.type);
        b.mbStoreCompressed = c.compressed;
        ASSERT_NE(b.mpD3DBuffer, nullptr);
        Fill(b, c.values);
        EXPECT_EQ(b.GetStoredDataSize(), c.storedBytes);
        const std::vector<uint8_t> bytes = Store(b);
        const std::string body = Body(bytes);
        // The members take 14 bytes ahead of the elements: one character for mbLocked, three
        // 4-byte integers at 1, 5 and 9, and one character for mbStoreCompressed at 13. Flags are
        // stored as '0' or '1', not as binary values.
        ASSERT_EQ(body.size(), 14u + size_t(c.storedBytes));
        EXPECT_EQ(body[0], '0');
        EXPECT_EQ(ReadU32At(body, 1), c.values.size());
        EXPECT_EQ(ReadU32At(body, 5), uint32_t(c.size));
        EXPECT_EQ(ReadU32At(body, 9), uint32_t(c.type));
        EXPECT_EQ(body[13], c.compressed ? '1' : '0');

        D3DVertexBuffer r;
        MetaStream in;
        ASSERT_TRUE(in.OpenMemory(bytes.data(), int(bytes.size()), String("buffers.bin")));
        PerformSerialize(&r, GetMetaClassDescription<D3DVertexBuffer>(), in);
        ASSERT_FALSE(in.HasFailed());
        // Reading has to end with the buffer unlocked, since Elements takes a lock of its own
        // next.
        EXPECT_FALSE(r.mbLocked);
        ASSERT_NE(r.mpD3DBuffer, nullptr);
        const std::vector<uint8_t> elements = Elements(r);
        for (size_t i = 0; i < c.values.size(); ++i) {
            Vector3 got;
            // Elements are three floats in memory again even when 2 bytes were stored, so the step
            // is 12 in each case.
            std::memcpy(&got, &elements[i * 12], 12);
            // The expected value makes the same round trip as the stored one, so exact comparison
            // works despite the lost precision; the weights (0, 0, 0), for one, are expected as
            // (1, 0, 0). Weights need no look at the flag because the table has only a compressed
            // case.
            Vector3 want = c.values[i];
            if (c.compressed && c.type == D3DVertexBuffer::eTypeNormal)
                want = D3DVertexBuffer::DecompressNormal(D3DVertexBuffer::CompressNormal(want));
            if (c.type == D3DVertexBuffer::eTypeWeights)
                want = D3DVertexBuffer::DecompressWeights(D3DVertexBuffer::CompressWeights(want));
            EXPECT_EQ(got.x, want.x) << i;
            EXPECT_EQ(got.y, want.y) << i;
            EXPECT_EQ(got.z, want.z) << i;
        }
    }
    // No vertices: the members only, and no device buffer.
    D3DVertexBuffer empty;
    empty.Create(0, 12, D3DVertexBuffer::eTypePosition);
    EXPECT_EQ(empty.mpD3DBuffer, nullptr);
    // With no device buffer there is nothing to lock, and Lock says so by its result. Storing has
    // to manage without a lock too and ends after the 14 bytes of members.
    EXPECT_FALSE(empty.Lock(false));
    EXPECT_EQ(Body(Store(empty)).size(), 14u);
}

TEST_F(Buffers, IndexBuffersStoreTwoOrFourBytesAndCopiesShareTheDeviceBuffer) {
    // Format 101 goes with 2-byte indices and 102 with 4-byte ones.
    for (int format : {101, 102}) {
        SCOPED_TRACE(format);
        D3DIndexBuffer b;
        b.Create(3, format);
        ASSERT_TRUE(b.Lock(false));
        b.SetIndex(0, 7);
        // The largest value 2 bytes can hold; read back as a signed 16-bit number it would be -1.
        b.SetIndex(1, 65535);
        b.SetIndex(2, 2);
        b.Unlock();
        const int size = format == 101 ? 2 : 4;
        EXPECT_EQ(b.mIndexByteSize, size);
        const std::vector<uint8_t> bytes = Store(b);
        // The members take 13 bytes, one character and three 4-byte integers, so three indices
        // make 13 + 6 = 19 or 13 + 12 = 25.
        EXPECT_EQ(Body(bytes).size(), 13u + 3u * size_t(size));
        D3DIndexBuffer r;
        MetaStream in;
        ASSERT_TRUE(in.OpenMemory(bytes.data(), int(bytes.size()), String("buffers.bin")));
        PerformSerialize(&r, GetMetaClassDescription<D3DIndexBuffer>(), in);
        ASSERT_TRUE(r.Lock(true));
        EXPECT_EQ(r.GetIndex(0), 7);
        EXPECT_EQ(r.GetIndex(1), 65535);
        EXPECT_EQ(r.GetIndex(2), 2);
        r.Unlock();
    }
    // A copy outlives its source.
    auto* source = new D3DIndexBuffer;
    source->Create(2, 101);
    IDirect3DIndexBuffer8* shared = source->mpD3DBuffer;
    // The copy takes a reference of its own on the same device buffer. The count goes to 2 and
    // falls to 1 when the source is deleted, so each object must give back exactly one reference.
    D3DIndexBuffer copy(*source);
    EXPECT_EQ(copy.mpD3DBuffer, shared);
    EXPECT_EQ(Refs(shared), 2u);
    delete source;
    EXPECT_EQ(Refs(shared), 1u);
    // Locking and writing through the copy shows that the device buffer is still usable after the
    // source has gone.
    ASSERT_TRUE(copy.Lock(false));
    copy.SetIndex(1, 9);
    EXPECT_EQ(copy.GetIndex(1), 9);
    copy.Unlock();
}

TEST_F(Buffers, StoredCountsAreCheckedAgainstTheStream) {
    D3DVertexBuffer v;
    // The flag is left unset, so the good file holds 4 × 12 = 48 bytes of elements; the cases
    // below are measured against that.
    v.Create(4, 12, D3DVertexBuffer::eTypeNormal);
    Fill(v, {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(0, 0, -1)});
    const std::vector<uint8_t> good = Store(v);
    const std::string body = Body(good);
    // Works on a copy of the good body, so the cases don't affect each other. It replaces the 4
    // bytes at the given place, 1 for the count or 5 for the element size, and the compression
    // character at 13 when one is given.
    const auto with = [&](size_t at, uint32_t value, char flag = 0) {
        std::string b = body;
        std::memcpy(&b[at], &value, 4);
        if (flag) b[13] = flag;
        return WithBody(good, b);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Five elements need 60 bytes where 48 follow. In the huge product 4 × 0x40000000 is 2 to the
    // 32nd, which wraps to 0 in 32 bits and would then seem to fit. Four elements of 8 bytes do
    // fit, at 32 bytes, so those files must be refused for their type and not for their length.
    const Case cases[] = {
        {"negative_count", with(1, 0xFFFFFFFFu)},
        {"negative_size", with(5, 0x80000000u)},
        {"more_than_the_stream", with(1, 5)},
        {"huge_product", with(5, 0x40000000u)},
        {"compressed_into_8_bytes", with(5, 8, '1')},
        // Directions and weights are three floats, stored compressed or not: a save
        // after archive preparation compresses them.
        {"plain_directions_of_8_bytes", with(5, 8)},
        {"plain_weights_of_4_bytes", [&] {
             std::string b = body;
             // The type at 9 changes together with the size at 5. Four elements of 4 bytes need
             // only 16 of the 48 bytes, so again the length alone would let the file through.
             const uint32_t four = 4, weights = D3DVertexBuffer::eTypeWeights;
             std::memcpy(&b[5], &four, 4);
             std::memcpy(&b[9], &weights, 4);
             return WithBody(good, b);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DVertexBuffer r;
        MetaStream in;
        ASSERT_TRUE(in.OpenMemory(c.file.data(), int(c.file.size()), String("bad.bin")));
        PerformSerialize(&r, GetMetaClassDescription<D3DVertexBuffer>(), in);
        EXPECT_TRUE(in.HasFailed());
        // Besides marking the stream as failed, a refused count must not leave a device buffer
        // behind.
        EXPECT_EQ(r.mpD3DBuffer, nullptr);
    }
    D3DIndexBuffer i;
    i.Create(2, 102);
    const std::vector<uint8_t> indices = Store(i);
    std::string ib = Body(indices);
    const uint32_t three = 3;
    // In an index buffer the count is at 5, after mbLocked and mFormat. Three 4-byte indices need
    // 12 bytes where only 8 follow.
    std::memcpy(&ib[5], &three, 4);
    const std::vector<uint8_t> lying = WithBody(indices, ib);
    D3DIndexBuffer r;
    MetaStream in;
    ASSERT_TRUE(in.OpenMemory(lying.data(), int(lying.size()), String("bad.bin")));
    PerformSerialize(&r, GetMetaClassDescription<D3DIndexBuffer>(), in);
    EXPECT_TRUE(in.HasFailed());
    EXPECT_EQ(r.mpD3DBuffer, nullptr);
}

// Without a device the buffers get no device buffer, yet the stream keeps its
// place: what follows reads as written.
TEST_F(Buffers, BytesOfBuffersThatCannotBeMadeAreSkipped) {
    D3DVertexBuffer v;
    v.Create(3, 8, D3DVertexBuffer::eTypeTexCoord);
    D3DIndexBuffer i;
    i.Create(5, 101);
    D3DVertexBuffer last;
    last.Create(2, 4, D3DVertexBuffer::eTypeAlpha);
    const std::vector<uint8_t> bytes = Store(v, i, last);
    // Set only after Store, so the file was written by buffers that had a device and holds all
    // their bytes: 24, 10 and 8.
    ScopedSeamFill noDevice(Seams::RendererDevice, [] { return static_cast<IDirect3DDevice8*>(nullptr); });
    D3DVertexBuffer rv, rlast;
    D3DIndexBuffer ri;
    MetaStream in;
    ASSERT_TRUE(in.OpenMemory(bytes.data(), int(bytes.size()), String("buffers.bin")));
    PerformSerialize(&rv, GetMetaClassDescription<D3DVertexBuffer>(), in);
    PerformSerialize(&ri, GetMetaClassDescription<D3DIndexBuffer>(), in);
    PerformSerialize(&rlast, GetMetaClassDescription<D3DVertexBuffer>(), in);
    EXPECT_FALSE(in.HasFailed());
    EXPECT_EQ(rv.mpD3DBuffer, nullptr);
    // These values show the stream's position: had the skip before them been off by a byte, they
    // would be read from the wrong place. No bytes left means that the last buffer's own 8 bytes
    // were passed over as well.
    EXPECT_EQ(ri.mNumIndicies, 5);
    EXPECT_EQ(rlast.mNumVerts, 2);
    EXPECT_EQ(rlast.mType, D3DVertexBuffer::eTypeAlpha);
    EXPECT_EQ(in.GetBytesLeft(), 0);
}

TEST(ShaderParamsDefaults, APlainObjectAnswersEverySlotsDefault) {
    const ShaderParams plain;
    EXPECT_EQ(plain.GetBumpHeight(), 0.0f);
    EXPECT_EQ(plain.GetBumpMap(), nullptr);
    EXPECT_EQ(plain.GetLightMap(), nullptr);
    EXPECT_EQ(plain.GetEccentricity(), 0.0f);
    const Color black(0, 0, 0, 1), white(1, 1, 1, 1);
    // Both default to opaque black. The three channels are summed, and alpha is checked apart
    // because it is 1.
    for (const Color& c : {plain.GetSpecularColor(), plain.GetAmbientColor()}) {
        EXPECT_EQ(c.r + c.g + c.b, 0.0f);
        EXPECT_EQ(c.a, black.a);
    }
    EXPECT_FALSE(plain.IsSelfIlluminated());
    EXPECT_EQ(plain.GetAlphaMode(), 0);
    EXPECT_EQ(plain.GetEnvMap(), nullptr);
    EXPECT_EQ(plain.GetReflectivity(), 0.0f);
    // A scale of 1 on each axis sums to 3, while the offset sums to 0.
    EXPECT_EQ(plain.GetBillboardScale().x + plain.GetBillboardScale().y + plain.GetBillboardScale().z, 3.0f);
    EXPECT_EQ(plain.GetBillboardOffset().x + plain.GetBillboardOffset().y + plain.GetBillboardOffset().z, 0.0f);
    const Color billboard = plain.GetBillboardColor();
    // Unlike the two colours above, this one defaults to white, so its four channels sum to 4.
    EXPECT_EQ(billboard.r + billboard.g + billboard.b + billboard.a, white.r + white.g + white.b + white.a);
    EXPECT_EQ(plain.GetProjectionMatrix(), nullptr);
    EXPECT_EQ(plain.GetViewMatrix(), nullptr);
    EXPECT_EQ(plain.GetWorldMatrix(), nullptr);
    EXPECT_EQ(plain.GetBoundingBoxCenter().x, 0.0f);
    EXPECT_TRUE(plain.GetLightingGroup().empty());
}

TEST(ShaderParamsDefaults, ABillboardBlockAnswersItsFourSlotsAndTheRestByDefault) {
    D3DXMATRIX projection;
    D3DXMatrixIdentity(&projection);
    // The block keeps the matrix's address, so the matrix has to outlive it; declared first, it is
    // destroyed last.
    const BillboardShaderParams quad(Vector3(24, 24, 1), Vector3(10, 20, 0), Color(0.5f, 0.25f, 1, 0.75f), &projection);
    // Through the interface, as the shader sees it.
    const ShaderParams& params = quad;
    EXPECT_EQ(params.GetBillboardScale().x, 24.0f);
    EXPECT_EQ(params.GetBillboardScale().z, 1.0f);
    EXPECT_EQ(params.GetBillboardOffset().y, 20.0f);
    EXPECT_EQ(params.GetBillboardColor().g, 0.25f);
    EXPECT_EQ(params.GetBillboardColor().a, 0.75f);
    // By address: a matrix the caller changes afterwards is the one seen.
    ASSERT_EQ(params.GetProjectionMatrix(), &projection);
    projection.m[3][0] = -1.0f;
    EXPECT_EQ(params.GetProjectionMatrix()->m[3][0], -1.0f);

    const Color specular = params.GetSpecularColor();
    EXPECT_EQ(specular.r + specular.g + specular.b, 0.0f);
    EXPECT_EQ(specular.a, 1.0f);
    EXPECT_TRUE(params.GetLightingGroup().empty());
    EXPECT_EQ(params.GetAlphaMode(), 0);
    EXPECT_EQ(params.GetViewMatrix(), nullptr);
    EXPECT_EQ(params.GetWorldMatrix(), nullptr);
    EXPECT_EQ(params.GetBumpMap(), nullptr);
}

}  // namespace

namespace {

// Follows the linked list from its first member, so the names come out in list order. On the way
// it also expects each member's flags to be 0.
std::vector<std::string> MemberNames(MetaClassDescription* d) {
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember) {
        names.push_back(m->mpName);
        EXPECT_EQ(m->mFlags, 0u) << m->mpName;
    }
    return names;
}

TEST(BufferClasses, DescriptionsListTheirMembersInOrderWithoutAnExtension) {
    MetaClassDescription* v = GetMetaClassDescription<D3DVertexBuffer>();
    MetaClassDescription* i = GetMetaClassDescription<D3DIndexBuffer>();
    EXPECT_EQ(v->mpExtension, nullptr);
    EXPECT_EQ(i->mpExtension, nullptr);
    // The order is part of the stored form: the tests above find these fields at 0, 1, 5, 9 and
    // 13.
    EXPECT_EQ(MemberNames(v),
              (std::vector<std::string>{"mbLocked", "mNumVerts", "mVertSize", "mType", "mbStoreCompressed"}));
    EXPECT_EQ(MemberNames(i), (std::vector<std::string>{"mbLocked", "mFormat", "mNumIndicies", "mIndexByteSize"}));
    // New buffers.
    const D3DVertexBuffer vb;
    EXPECT_EQ(vb.mNumVerts + vb.mVertSize + vb.mType, 0);
    EXPECT_FALSE(vb.mbStoreCompressed || vb.mbLocked);
    const D3DIndexBuffer ib;
    // A new index buffer already has a format, but its index size stays 0 until Create sets it.
    EXPECT_EQ(ib.mFormat, 101);
    EXPECT_EQ(ib.mNumIndicies + ib.mIndexByteSize, 0);
}

}  // namespace
