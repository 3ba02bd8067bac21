#pragma once
// Settings for capturing the game to a movie: described for the editors' panels, and
// never used to capture.
#include <cstdint>

#include "meta/EnumBase.h"
#include "meta/MetaClassDescription_Typed.h"

class MovieCaptureInfo {
public:
    enum CompressorType : int32_t {
        eUncompressed = 1,
        eCVID = 2,
        eIV32 = 3,
        eMSVC = 4,
        eIV50 = 5,
    };
    struct EnumCompressorType : EnumBase {
        CompressorType mVal;
        static MetaClassDescription* RegisterMetaMembers();
    };

    int32_t mFPS = 30;
    EnumCompressorType mCType{{}, eUncompressed};

    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<MovieCaptureInfo> : MetaNamed<"class MovieCaptureInfo"> {};
template <> struct MetaTypeName<MovieCaptureInfo::CompressorType> : MetaNamed<"enum MovieCaptureInfo::CompressorType"> {};
template <>
struct MetaTypeName<MovieCaptureInfo::EnumCompressorType> : MetaNamed<"struct MovieCaptureInfo::EnumCompressorType"> {};
