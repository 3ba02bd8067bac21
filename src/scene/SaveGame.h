#pragma once
// Save games: the game's runtime state reduced to the transforms and
// attachments of the open scenes' agents, the runtime property sets, and the
// script that rebuilds the world when the save is loaded.
//
// A save file ("save") is one stream container: the SaveGame object, then each
// runtime set it names, then, for a save with a picture, 255 bytes of padding.
// With a picture, the picture's texture file follows the container, then its
// offset (u32) and the tag 0x53415645. The whole file replaces an older save
// of the name in one step.
//
// The agent entries come grouped by scene: first the agents without a scene,
// then, for each scene, a heading entry (no agent name, not attached, the
// scene's file name as its attach agent: a form no agent's entry has)
// followed by that scene's agents. A reader that knows no headings finds no
// agent by the empty name and passes them by. Entries before any heading (all
// of a save written before the grouping) go to the first agent of their name.
// Older headings hold the name stored inside the scene file instead, which a
// copy of the file shares: a heading naming the file says so in its attach
// node ("file name"), and an older one's name is matched on the open scenes'
// stored names where no open scene has that file name. So is a heading's file
// name where the game no longer has that file (a scene renamed since). A
// heading by file also holds the scene's stored name where it differs from
// the file name (its attach node "file name; stored name " and that name), so
// that a file renamed since is found by its stored name as well.
//
// An agent the game renamed has a renaming entry right above its own (no agent
// name, attached, the name its scene's file gives it as its attach agent and
// "renamed" as its attach node): a load renames the agent the scene makes
// under that name to the saved name before it places it. Its runtime set
// keeps the name it was made with.
//
// The runtime sets are named after their agents and the files their scenes
// were read from; older saves named them after the scenes' stored names, and
// a scene whose file name differs takes such a set's keys where the save's
// scene name goes to it by the rule above.
//
// A save made after a load carries the loaded save's entries that have not
// been applied yet (their agent, or the agent they hang on, not made so far):
// each in place of its live agent's own entry, since the load would still
// apply it to that agent.
//
// Loading is deferred: a request is carried out by the frame loop's load step,
// which reads the save whole from the project folder, and only then tears the
// world down, reads the saved sets and has the script host start afresh with
// the saved script; each scene that script opens then gets the saved
// transforms of its agents. A save that cannot be read whole, or whose script
// or one of whose scenes this game does not have, changes nothing; what it
// names that the game lacks is reported, agents of its scenes too.
#include <cstdint>
#include <vector>

#include "core/DCArray.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"

class Agent;
class MetaStream;

class SaveGame {
public:
    class AgentInfo {
    public:
        String mAgentName;
        Vector3 mPosition;
        Quaternion mQuaternion;
        bool mbAttached = false;
        String mAttachedToAgent;
        // Empty when the parent node is the attach agent's root node.
        String mAttachedToNode;
        // Set once the entry has been applied to its agent (a heading, at once).
        bool mbApplied = false;
        // Set once the entry has been reported waiting for the agent it hangs on.
        bool mbOwnerReported = false;
        // The scene the entry was saved from, given by the heading above it;
        // empty when it has none.
        String mSceneName;
        // Whether that heading names the scene by its file (else by the name
        // stored inside it: an older save).
        bool mbSceneByFile = false;
        // The name stored inside that scene, when its heading gives it besides
        // the file name; else empty.
        String mSceneStoredName;
        // The name the scene's file gives the agent, where the game renamed it
        // since; else empty. A renaming entry right above the entry holds it.
        String mNameInScene;
        // Set once a load has given the agent the scene's file makes its saved name.
        bool mbRenamed = false;

        // A heading opening the entries of the scene of that file name, or
        // (`byFile` false) of that stored name; a heading by file also holds the
        // scene's `storedName` when it differs from the file name.
        static AgentInfo Heading(const String& scene, bool byFile = true, const String& storedName = String());
        bool IsHeading() const;
        // The entry that stands above a renamed agent's entry, holding the name
        // the scene's file gives it.
        static AgentInfo Renaming(const String& nameInScene);
        bool IsRenaming() const;
        bool IsHeadingByFile() const;
        // The stored name a heading by file holds besides the file name; else empty.
        String HeadingStoredName() const;

        static MetaClassDescription* RegisterMetaMembers();
    };

    String mLuaDoFile;
    DCArray<AgentInfo> mAgentInfo;
    Set<String> mRuntimePropNames;
    // Written empty; a load reads past what a file holds here.
    Set<String> mAdditionalPropNames;

    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<SaveGame> : MetaNamed<"class SaveGame"> {};
template <> struct MetaTypeName<SaveGame::AgentInfo> : MetaNamed<"class SaveGame::AgentInfo"> {};

// The tag that ends a save with a picture ("EVAS" as stored).
constexpr uint32_t kSaveGamePictureTag = 0x53415645;

// Writes the save now into the project folder.
void SaveGameWrite(const String& name, bool hasImage);
// The save the next load step loads (a later request replaces it).
void LoadGameRequest(const String& name);
const String& GetPendingLoadGame();
// Whether a scene open or add, or a save's load, waits for the next frame's step
// (each calls the scripts); names the first in `what` when given.
bool SceneRequestPending(String* what);
// The frame's load step.
void ProcessPendingLoadGame();
// Applies the loaded save's entries whose agents exist now (a scene's open).
// An entry attached to an agent that does not exist yet waits for it: its
// agent stays where its scene put it, and the wait is reported once.
void RestoreSavedAgentTransforms();
// Applies the entries that wait for `owner`, an agent just made in an open
// scene (AgentCreate), to hang on it.
void RestoreSavedAttachmentsTo(const Agent& owner);
// The save last loaded.
SaveGame& GetLoadedSaveGame();
// Drops the save last loaded, and with it the entries still waiting for their
// agents: a new game's scenes take nothing from it.
void ForgetLoadedSaveGame();
// Whether what the loaded save holds under the scene name `name` goes to the
// scenes that hold `name` as their stored name, not only to the one read from
// a file of that name: where no open scene was read from such a file, for an
// older save (which named scenes by their stored names) and for a file this
// game no longer has (a scene renamed since). `byFile`: the save names the
// scene by its file.
bool SavedUnderStoredName(const String& name, bool byFile);
// Whether the loaded save names its scenes the older way, by their stored names.
bool LoadedSaveNamesScenesByStoredName();
// The file names the loaded save's headings give for scenes that hold the stored
// name `storedName`, where no open scene was read from that file and the game no
// longer has it (a copy of a scene, renamed since the save).
std::vector<String> LoadedSaveFilesStoredAs(const String& storedName);

// The save picture: captured now, stored by the next save with a picture.
void CacheSaveGameImage();
// The picture of the save of that name (a texture), the empty handle when the
// save cannot be found or holds none.
HandleBase GetSaveGameImage(const String& saveName);

// Opens `stream` on the save container in `bytes` (a save file's whole
// content), without the picture that may follow it.
bool OpenSaveGame(MetaStream& stream, const std::vector<uint8_t>& bytes, const String& name);
// The reading half of a load, without the resets: the SaveGame object into
// `save` (each entry given its scene), the runtime sets cleared, then every
// saved set read into its runtime set. A name held by anything but a runtime
// set is read into a throwaway set and reported. False (with a report) when
// the save cannot be read whole (CheckSaveGame).
bool ReadSaveGame(MetaStream& stream, SaveGame& save);
// Reads the whole save into `save` and throwaway sets, changing nothing
// outside them: what keeps it from being read whole, empty when nothing does.
// A save is whole when its class list holds the save game class, each of its
// objects reads (every class a write of it lists is in the file, in a version
// whose layout is known, and in the running versions the read passed over
// none of the bytes the file stores for it), and its bytes end where its
// structure ends (after the padding, when it has one).
String CheckSaveGame(MetaStream& stream, SaveGame& save);
// The picture bytes of the save file at `path`: false when it has no tail, or
// its offset does not lie between the container's header and the tail.
bool ReadSaveGamePicture(const String& path, std::vector<uint8_t>& bytes);
