// vqaudio: makes the engine's sound files from Ogg Vorbis files and its voice
// files from Ogg Speex files.
//
//   vqaudio aud [--length <seconds>] [--stored-size <bytes>] <in.ogg> <out.aud>
//   vqaudio vox [--archive] [--length <seconds>] <in.spx> <out.vox>
//
// The ".aud" file holds the sound's members and format, written by the engine's
// own serialiser (its length the stream's whole time), followed by the Ogg file's
// bytes unchanged. --length and --stored-size write other values than the
// stream's, for files that disagree with their streams.
//
// The ".vox" file holds the line's packet table and the Speex packets lifted out
// of speexenc's Ogg pages (mono, one frame a packet); --archive enciphers it for
// an archive as the engine's preparation does. The output is written whole or
// not at all.
#include "app/StartupTypes.h"
#include "core/Console.h"
#include "media/AudioData.h"
#include "media/VoiceData.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "platform/AtomicFileWrite.h"
#include "platform/DebugOutput.h"
#include "platform/PlatformError.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vqaudio aud [--length <seconds>] [--stored-size <bytes>] <in.ogg> <out.aud>\n"
                         "       vqaudio vox [--archive] [--length <seconds>] <in.spx> <out.vox>\n");
    return 2;
}

int Fail(const std::string& text) {
    std::fputs("vqaudio: ", stderr);
    WriteEscaped(stderr, text.c_str());
    std::fputc('\n', stderr);
    return 1;
}

bool Number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command != "aud" && command != "vox") return Usage();
    const bool vox = command == "vox";
    AudioData::FileOptions options;
    VoiceData::FileOptions voiceOptions;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        double value = 0;
        if (vox && arg == "--archive") {
            voiceOptions.mArchive = true;
        } else if (arg == "--length" || (!vox && arg == "--stored-size")) {
            if (++i >= argc || !Number(argv[i], value)) return Usage();
            if (arg == "--length") options.mLength = voiceOptions.mLength = float(value);
            else options.mStoredSize = int64_t(value);
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return Usage();
    const std::string& in = files[0];
    const std::string& out = files[1];

    std::ifstream file(in, std::ios::binary);
    if (!file) return Fail(in + ": cannot be read");
    const std::vector<uint8_t> ogg((std::istreambuf_iterator<char>(file)), {});
    if (file.bad()) return Fail(in + ": cannot be read");

    ConsoleBase::SetGlobal(new ConsoleBase);
    RegisterIntrinsicSerialize();
    DescribeStartupTypes();
    const size_t slash = in.find_last_of("/\\");
    const String name((slash == std::string::npos ? in : in.substr(slash + 1)).c_str());
    std::vector<uint8_t> bytes;
    String problem;
    const bool made = vox ? VoiceData::MakeFile(ogg, name, voiceOptions, bytes, problem)
                          : AudioData::MakeFile(ogg, name, options, bytes, problem);
    if (!made) return Fail(in + ": " + problem.c_str());
    if (!PlatformWriteFileAtomic(out, bytes.data(), bytes.size()))
        return Fail(out + ": cannot be written: " + PlatformErrorText());
    return 0;
}
