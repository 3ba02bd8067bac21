// Save files read from arbitrary bytes as a load reads them (without the
// resets around it): the check that reads the whole save into throwaway
// objects, then the SaveGame object and the runtime sets it names, then the
// saved transforms applied to agents that exist (two scenes share an agent
// name), and the picture tail.
//
// The seeds in corpus/save_game are saves the writer made, with and without a
// picture, and one holding names no agent can have (run with
// SAVE_WRITE_SEEDS=<folder> to write them again), and files a load must refuse:
// no bytes, a bare header, zeros, a property set, and the plain save with its
// entries' class name, their version or a key's type one bit off, or a byte
// after its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Seams.h"
#include "scene/Agent.h"
#include "scene/RuntimeProperties.h"
#include "scene/SaveGame.h"
#include "scene/Scene.h"
#include "support/FuzzDataFolder.h"

namespace {

Scene* gScene = nullptr;
Scene* gGarden = nullptr;
Ptr<Agent> gTable;
Ptr<Agent> gCup;
Ptr<Agent> gGardenCup;

bool PictureBytes(std::vector<uint8_t>& bytes)
{
    bytes.assign(64, 0x5A);
    return true;
}

HandleBase NoTexture(const String&, const std::vector<uint8_t>&) { return HandleBase(gEmptyHandle); }

const Seams::SaveGamePictureAccess* Picture()
{
    static const Seams::SaveGamePictureAccess access{nullptr, &PictureBytes, &NoTexture};
    return &access;
}

Ptr<Agent> MakeAgent(Scene* scene, const char* name, const char* runtimeSet)
{
    auto* info = new Scene::AgentInfo;
    info->mAgentName = name;
    scene->mAgentList.AddTail(info);
    info->mpAgent = Agent::Create(String(name), Ptr<Scene>(scene));
    info->mpAgent->SetProperties(GetRuntimeProperties(String(runtimeSet)));
    return info->mpAgent;
}

// Every agent back at the root of the world.
void Unattach()
{
    gCup->GetNode()->Detach(false);
    gTable->GetNode()->Detach(false);
    gGardenCup->GetNode()->Detach(false);
}

void WriteSeed(const char* name, bool hasImage, const std::string& folder)
{
    SaveGameWrite(String(name), hasImage);
    std::string written = FuzzDataFolder::Path(name).c_str();
    for (char& c : written)
        if (c == '\\')
            c = '/';
    std::filesystem::copy_file(written,
                               std::filesystem::path(folder) / name,
                               std::filesystem::copy_options::overwrite_existing);
}

void WriteSeeds(const std::string& folder)
{
    WriteSeed("empty.save", false, folder);
    gCup->GetNode()->AttachTo(gTable->GetNode().Get(), false);
    gCup->GetNode()->SetLocalPosition(Vector3(0, 1, 0));
    PropertySet* logic = PropertySet::Resolve(GetRuntimeProperties(String("runtime_game_logic.prop")));
    logic->SetKeyValue(String("Chapter"), 2, true);
    logic->SetKeyValue(String("Name"), String("hero"), true);
    PropertySet::Resolve(gCup->GetProperties())->SetKeyValue(String("Full"), true, true);
    WriteSeed("world.save", false, folder);
    Seams::SaveGamePicture.Fill(&Picture);
    WriteSeed("pictured.save", true, folder);
    Seams::SaveGamePicture.Fill(nullptr);
    FuzzDataFolder::WritePlainSeed("world.save", folder);
    gGardenCup->GetNode()->SetLocalPosition(Vector3(4, 0, 0));
    WriteSeed("two_scenes.save", false, folder);
    Unattach();

    // Entries named what no agent can be named (a save edited by hand), one hanging on another.
    SaveGame named;
    named.mLuaDoFile = "resume.lua";
    *named.mAgentInfo.AddElement() = SaveGame::AgentInfo::Heading(String("house.scene"));
    for (const char* name : {"Table", "a\nb", "\x7f"}) named.mAgentInfo.AddElement()->mAgentName = name;
    SaveGame::AgentInfo& hanging = *named.mAgentInfo.AddElement();
    hanging.mAgentName = "";
    hanging.mbAttached = true;
    hanging.mAttachedToAgent = "Cup";
    FuzzDataFolder::WriteSeed("named.save", named, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::MountWithEngine();
    FileSysBase::Get()->SetSpecialDirectory(FileSysBase::kProjectFolder,
                                            FileSysBase::Get()->GetSpecialDirectory(FileSysBase::kGameDataHome));
    gScene = new Scene;
    gScene->SetName(String("house.scene"));
    gTable = MakeAgent(gScene, "Table", "Table Runtime Properties");
    gCup = MakeAgent(gScene, "Cup", "Cup Runtime Properties");
    gGarden = new Scene;
    gGarden->SetName(String("garden.scene"));
    gGardenCup = MakeAgent(gGarden, "Cup", "Cup:garden Runtime Properties");
    if (const char* seeds = std::getenv("SAVE_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    String input = FuzzDataFolder::WriteInput(data, size);
    {
        const std::vector<uint8_t> bytes(data, data + size);
        MetaStream check;
        SaveGame checked;
        if (OpenSaveGame(check, bytes, String("input.save")))
            CheckSaveGame(check, checked);
        MetaStream s;
        if (OpenSaveGame(s, bytes, String("input.save"))) {
            SaveGame& save = GetLoadedSaveGame();
            if (ReadSaveGame(s, save)) RestoreSavedAgentTransforms();
        }
        std::vector<uint8_t> picture;
        ReadSaveGamePicture(input, picture);
    }
    GetLoadedSaveGame() = SaveGame();
    Unattach();
    PropertySet::UpdateAll();
    ClearRuntimeProperties();
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
