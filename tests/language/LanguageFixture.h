#pragma once
// Language tests: the mounted game folder and cache of GameStateFixture with
// the start-up types, the preferences in a set of their own, databases written
// by the engine's serialiser, and a second reader (langdb_reader.py).
#include <cstdio>
#include <string>
#include <vector>

#include "app/StartupTypes.h"
#include "core/Seams.h"
#include "language/LanguageDatabase.h"
#include "media/VoiceData.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"
#include "scene/GameStateFixture.h"
#include "support/SilentVoice.h"

class LanguageFixture : public GameStateFixture {
protected:
    void SetUp() override {
        GameStateFixture::SetUp();
        static const bool described = [] {
            DescribeStartupTypes();
            return true;
        }();
        (void)described;
        sPrefs = MakeSet("prefs.prop");
    }
    void TearDown() override {
        ReleaseCurrentLanguageDatabase();
        sPrefs = Handle<PropertySet>();
        GameStateFixture::TearDown();
    }

    static LanguageResource Line(int id, const char* prefix, const char* text) {
        LanguageResource line;
        line.SetId(id);
        line.SetPrefix(String(prefix));
        line.SetText(String(text));
        return line;
    }
    // The file's bytes as the engine writes `object`.
    template <class T>
    static std::string Written(T& object, const char* name) {
        std::vector<uint8_t> bytes;
        MetaStream stream;
        EXPECT_TRUE(stream.OpenMemoryWrite(String(name), &bytes));
        PerformSerialize(&object, GetMetaClassDescription<T>(), stream);
        EXPECT_TRUE(stream.Close());
        return std::string(bytes.begin(), bytes.end());
    }
    // `database` written as `relative` under the game folder.
    void WriteDatabase(const std::string& relative, LanguageDatabase& database) {
        mTemp.Write(relative, Written(database, "db.langdb"));
    }
    // A ".vox" of `seconds` whose one packet is never decoded.
    void WriteVoice(const std::string& relative, float seconds) {
        const std::string bytes = SilentVoiceFile(seconds);
        ASSERT_FALSE(bytes.empty());
        mTemp.Write(relative, bytes);
    }
    // What the second reader prints for a file's bytes (JSON); empty when it refuses them.
    // `option`: "" for a database, "--record" or "--proxy".
    std::string ReadWithPython(const std::string& file, const char* option = "") {
        mTemp.Write("section.bin", SectionOf(file));
        return RunPython(std::string(option) + " '" + PathOf("section.bin") + "'");
    }
    static std::string RunPython(const std::string& arguments, const char* script = "tests/language/langdb_reader.py") {
        const char* root = std::getenv("ENGINE_TEST_SOURCE");
        const std::string command = std::string("python3 ") + (script[0] == '-' ? "" : std::string(root ? root : ".") + "/") +
                                    script + " " + arguments;
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return out;
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pclose(pipe) != 0) out.clear();
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    static Handle<PropertySet> Prefs() { return sPrefs; }
    static inline Handle<PropertySet> sPrefs;
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefsFill{Seams::GetPrefs, &Prefs};
};
