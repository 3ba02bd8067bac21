// A whole busy frame, headless: a scene of 20 skinned figures (18 joints, a
// 1,440-triangle skinned body each) on a floor of walk boxes, 16 of them
// walking long paths with their walk cycles and idles, 4 standing and speaking
// 25-s lines (voice, lip-sync on the jaw, subtitle shown to the scripts), every
// figure also playing a looping gesture chore; 16 looping sounds mixing, a
// dialog waiting at its choice, four script threads reading positions every
// frame, and the scene drawn at 800 x 600 on single-thread llvmpipe.
// The frame runs the steps of the engine's frame loop in its order.
//
// busy_frame/engine: 1,000 frames of 20 ms (one iteration). There is no peer
// for a whole frame: "cpu_ms_per_frame" is against the 20 ms budget. The shares
// of each step in the frame's CPU time are printed as a table and kept as
// counters ("share_<step>", percent); "heap_blocks_per_frame" counts the blocks
// the engine heap handed out per frame after the first hundred (0 when the
// frame allocates nothing once everything has started).
#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "DrawStage.h"
#include "FrameStages.h"
#include "HeadlessDevice.h"
#include "RatioReporter.h"
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/IntrinsicCreators.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "anim/SingleValue.h"
#include "anim/Skeleton.h"
#include "anim/SkeletonInstance.h"
#include "app/GameWindow.h"
#include "app/ScriptFunctionFiles.h"
#include "app/StartupTypes.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "core/EngineHeap.h"
#include "core/FrameClock.h"
#include "core/Periodic.h"
#include "core/Seams.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "language/LanguageDatabase.h"
#include "language/Subtitle.h"
#include "media/AudioChannels.h"
#include "media/AudioData.h"
#include "media/AudioSound.h"
#include "media/VoiceData.h"
#include "media/VoiceSound.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "movement/Mover.h"
#include "movement/PathMover.h"
#include "movement/WalkAnimator.h"
#include "movement/WalkBoxes.h"
#include "platform/PlatformClock.h"
#include "platform/WindowSystem.h"
#include "platform/audio/AudioDevice.h"
#include "render/device/BuiltInResources.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/MeshBuilder.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/GameLogic.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/RuntimeProperties.h"
#include "scene/Scene.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

namespace {

constexpr int kFigures = 20;
constexpr int kSpeakers = 4;  // the last four figures stand and speak
constexpr int kSounds = 16;
constexpr int kFrames = 1000;
// The reported averages leave these frames out and divide by the other 1000 - 100 = 900.
constexpr int kSettle = 100;  // frames in which walks, lines and sounds start
constexpr float kFrameTime = 0.02f;
// Longer than the run of 1000 x 0.02 = 20 s, so a line started before the first frame does not run
// out while frames are being measured.
constexpr float kLineSeconds = 25.0f;
constexpr float kFloor = 40.0f;  // the walk boxes: 20 x 20 quads of 2 x 2
constexpr float kWalkSpeed = 1.2f;

// One llvmpipe thread, read when the device is made: the frame's drawing is
// this thread's CPU time, on the slowest machine the budget is for.
const bool kSingleThread = setenv("LP_NUM_THREADS", "0", 1) == 0;

// The figure's joints, each with its parent (-1: the root).
struct Joint {
    const char* name;
    // An index into kJoints. Each parent stands before its children in the table.
    int parent;
};
// The position in this table is the joint's number everywhere: in the joint lists of MakeClips (5
// is the jaw, 12 to 17 the legs), in the bone palette and in the vertices' bone indices.
// Reordering it means changing those lists too.
constexpr Joint kJoints[] = {
    {"hips", -1},       {"spine", 0},      {"chest", 1},      {"neck", 2},        {"head", 3},
    {"jaw", 4},         {"l_shoulder", 2}, {"l_elbow", 6},    {"l_hand", 7},      {"r_shoulder", 2},
    {"r_elbow", 9},     {"r_hand", 10},    {"l_thigh", 0},    {"l_knee", 12},     {"l_foot", 13},
    {"r_thigh", 0},     {"r_knee", 15},    {"r_foot", 16},
};
constexpr int kJointCount = int(sizeof kJoints / sizeof kJoints[0]);
// MakeBody puts all joints into one palette for one triangle set, so the whole table has to fit.
static_assert(kJointCount <= RenderObject_Mesh::kMaxPaletteBones);

// snprintf cuts the text at 47 characters. The longest one made here, the spoken line's text with
// a one-digit number, takes 40.
String Numbered(const char* format, int n) {
    char text[48];
    std::snprintf(text, sizeof text, format, n);
    return String(text);
}

// The joint number is added as a phase in radians, so neighbouring joints do not move in step. The
// second angle has half the amount and runs at 0.7 of the rate.
Quaternion Swing(float t, float amount, int joint) {
    Quaternion q;
    q.SetEuler(std::sin(t + float(joint)) * amount, std::cos(t * 0.7f + float(joint)) * amount * 0.5f, 0.0f);
    return q;
}

// An animation of rotation curves on the named joints, `keys` keys over `length`.
Animation* Clip(const char* name, float length, std::initializer_list<int> joints, int keys, float amount) {
    auto* clip = new Animation;
    clip->mName = name;
    clip->mLength = length;
    for (int j : joints) {
        auto* curve = new KeyframedValue<Quaternion>;
        // The curve carries its joint's name, the same one the skeleton entry and the palette get
        // in MakeBody.
        curve->mName = kJoints[j].name;
        for (int k = 0; k < keys; ++k) {
            // Dividing by keys - 1 puts the first key at 0 and the last at `length`, so at least
            // two keys are needed. The walk's 13 keys over 1 s lie 1/12 s apart.
            const float t = length * float(k) / float(keys - 1);
            curve->AddKey(t, Swing(6.2831853f * t / length, amount, j), KeyframedValueInterface::eTangentSmooth);
        }
        clip->AddValue(curve);
    }
    return clip;
}

// A spoken line of `seconds` of wideband Speex, a voiced tone with some noise.
VoiceData* SpokenLine(float seconds, int voice) {
    void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int quality = 4;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    int frame = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frame);
    SpeexBits bits;
    speex_bits_init(&bits);
    auto* data = new VoiceData;
    std::vector<uint8_t> packets;
    std::vector<int16_t> pcm(size_t(frame), 0);
    // Seeded by the voice number, so each speaker gets different noise but every run encodes the
    // same samples.
    uint32_t noise = 1u + uint32_t(voice);
    double phase = 0;
    // Whole codec frames only; a remainder is dropped. With wideband's 320 samples a frame, 25 s
    // gives 400000 / 320 = 1250 packets.
    const int frames = int(seconds * 16000.0f) / frame;
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < frame; ++i) {
            const double t = double(f * frame + i) / 16000.0;
            // The phase is summed sample by sample because the pitch glides by 40 Hz either way;
            // computing it as pitch times t would distort the glide. The base pitch is 120, 150,
            // 180 or 210 Hz for voices 0 to 3.
            phase += 2 * M_PI * (120.0 + 30.0 * voice + 40.0 * std::sin(2 * M_PI * 0.7 * t)) / 16000.0;
            double s = 0;
            for (int h = 1; h <= 8; ++h) s += std::sin(h * phase) / h;
            noise = noise * 1664525u + 1013904223u;
            // The top 11 bits of the noise give 0 to 2047, shifted to -1024 to 1023. The eight
            // harmonics sum to at most 2.72, so the peak stays below 5000 x 2.72 + 1024, about
            // 14,600, and fits 16 bits.
            pcm[size_t(i)] = int16_t(5000.0 * (0.5 + 0.5 * std::sin(2 * M_PI * 3.1 * t)) * s + double(int(noise >> 21) - 1024));
        }
        // Empties the bit buffer so that the write below yields this frame's packet alone;
        // otherwise earlier frames' bits would pile up in it.
        speex_bits_reset(&bits);
        speex_encode_int(encoder, pcm.data(), &bits);
        char buffer[512];
        const int size = speex_bits_write(&bits, buffer, sizeof buffer);
        // Taken before the insert, so it is the offset at which this packet starts; the first is
        // 0.
        data->mPacketPositions.Push(int(packets.size()));
        packets.insert(packets.end(), buffer, buffer + size);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    data->mMode = SPEEX_MODEID_WB;
    data->mPacketSamples = frame;
    data->mSampleRate = 16000;
    data->mLength = float(frames * frame) / 16000.0f;
    // Must be read before the vector is moved into SetPackets on the next line.
    data->mAllPacketsSize = int32_t(packets.size());
    data->SetPackets(std::move(packets));
    return data;
}

// The frame's steps, in the frame loop's order, as the shares are printed.
enum Step { eClocks, eMixing, eScenes, eScripts, eDialogs, eChores, eAnimation, eMovers, eRendering, eSteps };
// Indexed by Step, so names and enumerators have to keep the same order. A missing name would
// leave a null pointer that the report prints.
constexpr const char* kStepNames[eSteps] = {"clocks", "mixing", "scenes", "scripts", "dialogs",
                                            "chores", "animation", "movers", "rendering"};

// Counts the CPU time of all threads in the process, so time spent waiting is not included.
double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Everything one run needs. The constructor builds the scene and its resources, the Start methods
// set walks, lines, sounds and the dialog going, Frame advances it all by one step, and the
// destructor takes it down in an order of its own.
struct Stage {
    HeadlessDevice headless{800, 600};
    GameWindow window;
    ObjCache cache;
    Handle<Scene> sceneHandle;
    // Stays null when there is no device, which is how the destructor knows that only the script
    // manager has to be shut down.
    Scene* scene = nullptr;
    Ptr<Agent> cameraAgent, lampAgent;
    LightInstance lamp;
    Handle<D3DTexture> texture;
    Handle<D3DMesh> body;
    Handle<Skeleton> skeleton;
    Handle<WalkBoxes> floor;
    std::vector<HandleBase> held;  // animations, chores, sounds, voices, the database
    std::vector<Ptr<Agent>> figures;
    // Keeps a reference to the controller of every gesture, walk and line until the destructor
    // clears them.
    std::vector<Ptr<PlaybackController>> clocks;
    Handle<DialogResource> dialog;
    int dialogId = 0;

    Stage() {
        DescribeFrameTypes(true);
        KeepScriptFunctionFiles();
        ScriptManager::Initialize();
        InitAudioDevice(0);
        if (!headless.device) return;
        StartRenderer(headless.device, window, 800, 600);

        auto* room = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        room->SetName(String("busy.scene"));
        sceneHandle = Handle<Scene>(cache.Create(String("busy.scene"), room, GetMetaClassDescription<Scene>()));
        scene = room;
        room->Open();
        MakeFloor();
        MakeView();
        MakeBody();
        MakeClips();
        // Sits between its neighbours for a reason: a figure takes the mesh and skeleton handles
        // made in MakeBody, and MakeLines reads the names of the speakers created here.
        for (int i = 0; i < kFigures; ++i) AddFigure(i);
        MakeLines();
        MakeSounds();
        MakeDialog();
        StartScripts();
    }

    ~Stage() {
        if (!scene) {  // no device: nothing was built
            ScriptManager::Shutdown();
            return;
        }
        // The script threads loop on this flag, so a thread resumed from here on would leave its
        // loop instead of reading another position.
        ScriptManager::DoString(String("busy = false"));
        DialogManager::ShutdownAll();
        PlaybackController::StopAll();
        clocks.clear();
        // The stage holds these buffers as raw pointers, so they need an explicit delete, unlike
        // the handles and Ptrs around them.
        for (AudioBuffer* buffer : buffers) delete buffer;
        scene->ClearLightGroups();
        for (Ptr<Agent>& a : figures) Agent::Destroy(a);
        figures.clear();
        Agent::Destroy(lampAgent);
        Agent::Destroy(cameraAgent);
        PlaybackController::CollectUnreferenced();
        ReleaseCurrentLanguageDatabase();
        // From here to StopRenderer the stage drops every resource handle it keeps, so that none
        // of its own is left when the cache shuts down.
        held.clear();
        dialog.Clear();
        if (scene->IsActive()) scene->Close();
        sceneHandle.Clear();
        body.Clear();
        texture.Clear();
        skeleton.Clear();
        floor.Clear();
        StopRenderer(headless.device, window);
        cache.Shutdown();
        PropertySet::UpdateAll();
        ScriptManager::Shutdown();
    }

    // Registers the object in the cache under `name` and keeps a second handle in `held`, so
    // callers may ignore the result and the object stays referenced until teardown. Other parts
    // refer to it by that exact name, such as "walk.anm" in a figure's properties.
    template <class T> Handle<T> Hold(const String& name, T* object) {
        Handle<T> handle(cache.Create(name, object, GetMetaClassDescription<T>()));
        held.push_back(handle);
        return handle;
    }

    void MakeFloor() {
        auto* boxes = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
        constexpr int kQuads = 20;
        const float size = kFloor / float(kQuads);
        for (int j = 0; j < kQuads; ++j)
            for (int i = 0; i < kQuads; ++i) {
                const float x = float(i) * size, z = float(j) * size;
                // Each 2 x 2 quad is split along the diagonal from (x + 2, z) to (x, z + 2). Both
                // triangles list their corners in the same turning direction; 400 quads make 800
                // triangles.
                boxes->AddTriangle(Vector3(x, 0, z), Vector3(x + size, 0, z), Vector3(x, 0, z + size), false);
                boxes->AddTriangle(Vector3(x + size, 0, z + size), Vector3(x, 0, z + size), Vector3(x + size, 0, z),
                                   false);
            }
        floor = Handle<WalkBoxes>(cache.Create(String("busy.wbox"), boxes, GetMetaClassDescription<WalkBoxes>()));
        scene->SetWalkBoxes(floor);
    }

    void MakeView() {
        cameraAgent = AddViewCamera(*scene, Vector3(kFloor / 2, 12, -40), 0.5f, 200.0f);
        lampAgent = AddLamp(*scene, Vector3(kFloor / 2, 30, 0), 200.0f, lamp);
        scene->SetAmbientColor(Color(0.3f, 0.3f, 0.3f, 1));
    }

    // The body: a 12 x 60 grid, 1.6 wide and 6 tall, each band of rows on one joint.
    void MakeBody() {
        texture = MakeGreyTexture(cache, "busy.d3dtx", 0xB0);

        constexpr int kCols = 12, kRows = 60;
        MeshBuilder b = MeshBuilder::Grid("figure.d3dmesh", kCols, kRows);
        std::vector<Vector3> positions, weights;
        std::vector<uint32_t> bones;
        for (int y = 0; y <= kRows; ++y)
            for (int x = 0; x <= kCols; ++x) {
                positions.emplace_back(float(x) * 1.6f / kCols - 0.8f, float(y) * 6.0f / kRows, 0.0f);
                // The full weight is on the first bone, so each vertex follows a single joint.
                weights.emplace_back(1.0f, 0.0f, 0.0f);
                // Integer division spreads the 61 vertex rows over the 18 joints: row 0 gives
                // joint 0, row 30 gives 540 / 61 = 8 and row 60 gives 1080 / 61 = 17. Dividing by
                // kRows alone would give the top row joint 18, which does not exist. The stored
                // index is four times the joint number.
                bones.push_back(uint32_t(4 * (y * kJointCount / (kRows + 1))));
            }
        b.Positions(positions).Weights(weights).BoneIndices(bones);
        std::vector<const char*> palette;
        // Filled in table order, so palette slot n is joint n, as the bone indices above assume.
        for (const Joint& j : kJoints) palette.push_back(j.name);
        b.Palette(palette);
        // All 2 x 12 x 60 = 1440 triangles go into one set that uses palette 0, the only one.
        b.Set(0, 2 * kCols * kRows).mBonePaletteIndex = 0;
        D3DMesh& mesh = b.Mesh();
        mesh.mDiffuseTextureNames.Push(texture.GetObjectName());
        for (D3DMesh::TriangleSet& set : mesh.mTriangleSets) {
            set.mhDiffuseMap = texture;
            set.mDiffuseIndex = 0;
        }
        body = Handle<D3DMesh>(cache.Create(String("figure.d3dmesh"), b.Build().release(), GetMetaClassDescription<D3DMesh>()));

        // Parents are given by name, with an empty name for the root. The root sits 1.0 up and
        // every other joint 0.3 above its parent.
        auto* bonesOf = new Skeleton;
        for (const Joint& j : kJoints)
            bonesOf->AddEntry(String(j.name), j.parent < 0 ? String() : String(kJoints[j.parent].name),
                              Vector3(0, j.parent < 0 ? 1.0f : 0.3f, 0), Quaternion());
        skeleton = Handle<Skeleton>(cache.Create(String("figure.skl"), bonesOf, GetMetaClassDescription<Skeleton>()));
        // Runs once all entries are in, and before AddFigure makes instances of the skeleton.
        bonesOf->Prepare();
    }

    void MakeClips() {
        // The walk cycle moves the figure 1.2 a second (its root motion).
        Animation* walk = Clip("walk.anm", 1.0f, {12, 13, 14, 15, 16, 17, 6, 7, 9, 10}, 13, 0.5f);
        auto* root = new SingleValue<Vector3>;
        // Not a joint's name: this value moves the figure as a whole, by a constant 1.2 along its
        // own z, while the ten rotation curves swing the limbs.
        root->mName = "relativeNode";
        root->mFlags = eValueFlag_RootMotion;
        root->SetValue(Vector3(0, 0, kWalkSpeed));
        walk->AddValue(root);
        Hold(String("walk.anm"), walk);
        Hold(String("idle.anm"), Clip("idle.anm", 2.0f, {1, 2, 3, 4}, 9, 0.1f));
        Hold(String("gesture.anm"), Clip("gesture.anm", 3.0f, {6, 7, 8, 9, 10, 11}, 13, 0.3f));
        // Cached as "1.anm" to "4.anm" to match the line ids, though each clip's own name is
        // "lips.anm". The 250 keys over 25 s move joint 5, the jaw, about every 0.1 s.
        for (int s = 0; s < kSpeakers; ++s)
            Hold(Numbered("%d.anm", s + 1), Clip("lips.anm", kLineSeconds, {5}, 250, 0.2f));
    }

    // A looping chore of `track` (its agent `who`) at `priority`.
    Chore& MakeChore(const String& name, const String& who, const String& track, int priority, float length) {
        auto* chore = new Chore;
        Hold(name, chore);
        String objectName = name;
        // The operation takes the name by address, hence the local copy of the const parameter.
        PerformMetaOperation(chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOpSetObjectName, nullptr, &objectName);
        chore->mLength = length;
        ChoreAgent& agent = *chore->GetAgent(chore->AddAgent(who));
        // `track` is the name of another resource, such as "gesture.anm" or "1.langres"; the chore
        // refers to it by that name only.
        ChoreResource& resource = *chore->GetResource(chore->AddResource(track, 0));
        resource.SetPriority(priority);
        resource.AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0.0f, 0.0f, -1.0f);
        // Ties the track to the agent by the resource's index in the chore; without it the two
        // entries would stand unconnected.
        agent.AddResourceIndex(resource.GetIndex());
        agent.GetAgentResource(true);
        return *chore;
    }

    void AddFigure(int i) {
        // Figures 0 to 15 walk and 16 to 19 speak. Walkers start at x = 1 to 37 on z = 1, speakers
        // stand at x = 12, 17, 22 and 27 on z = 20, all inside the 40 x 40 floor.
        const bool speaker = i >= kFigures - kSpeakers;
        const String name = Numbered("fig%d", i);
        auto* props = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        const Handle<PropertySet> set = Hold(name + ".prop", props);
        // These name the clips held by MakeClips, so the strings have to match the names used
        // there.
        AnimOrChore forward, idle;
        forward.SetName(String("walk.anm"));
        idle.SetName(String("idle.anm"));
        props->SetKeyValue<AnimOrChore>(String("Walk Animation - Forward"), forward, true);
        props->SetKeyValue<AnimOrChore>(String("Walk Animation - Idle"), idle, true);
        props->SetKeyValue<TRange<float>>(String("Idle Scale Range"), TRange<float>(0.9f, 1.1f), true);

        // Walkers start along the near edge and cross to the far one; speakers
        // stand in a row in the middle.
        const Vector3 at = speaker ? Vector3(12.0f + 5.0f * float(i - (kFigures - kSpeakers)), 0, 20)
                                   : Vector3(1.0f + 2.4f * float(i), 0, 1.0f);
        Ptr<Agent> agent = Agent::Create(name, Ptr<Scene>(scene));
        agent->SetProperties(set);
        agent->GetNode()->SetLocalPosition(at);
        // Each figure gets an instance of its own, while all of them share the one Skeleton and,
        // below, the one body mesh.
        SkeletonInstance::Create(*skeleton.GetObject(), agent->GetNode())->mhSkeleton = skeleton;
        auto* object = new RenderObject_Mesh(Ptr<Scene>(scene));
        object->SetAgent(agent);
        object->SetMesh(body);
        agent->GetNode()->AddObjData(object, String());
        auto* animator = new WalkAnimator;
        agent->GetNode()->AddObjData(animator, String());
        animator->Bind(agent);
        figures.push_back(agent);

        Ptr<PlaybackController> gesture(new PlaybackController);
        // Every figure has a chore of its own because a chore names its agent. The length of 3 s
        // equals that of the gesture clip, so the loop comes round where the clip ends.
        MakeChore(Numbered("gesture%d.chore", i), name, String("gesture.anm"), 20, 3.0f).Play(100, nullptr, gesture.Get());
        gesture->SetFlags(PlaybackController::eLooping);
        gesture->mContribution = 0.4f;
        gesture->Play();
        clocks.push_back(gesture);
    }

    // Starts every walk: from the near edge to the far one, crossing.
    void StartWalks() {
        for (int i = 0; i < kFigures - kSpeakers; ++i) {
            // Called with true, the result is used unchecked; the report at the end passes false
            // and tests for null.
            PathMover* mover = PathMover::Of(figures[size_t(i)].Get(), true);
            mover->SetAgent(figures[size_t(i)]);
            // The x order is mirrored: figure 0 goes from 1 to 39 and figure 15 from 37 to 3, so
            // the paths cross. Each covers at least 38 units, about 32 s at 1.2 a second, longer
            // than the 20 s run.
            clocks.push_back(mover->PathTo(Vector3(kFloor - 1.0f - 2.4f * float(i), 0, kFloor - 1.0f)));
        }
    }

    // The speakers' lines: "<id>.langres" in the current database, each with
    // its voice "<id>.vox" and lip-sync "<id>.anm", played in a chore of its own.
    void MakeLines() {
        auto* database = new LanguageDatabase;
        // The database goes into the cache first, since the next call picks it by name.
        Hold(String("busy.langdb"), database);
        SetLanguageDatabase(String("busy.langdb"));
        for (int s = 0; s < kSpeakers; ++s) {
            const int id = s + 1;
            LanguageResource line;
            line.SetId(id);
            line.SetPrefix(figures[size_t(kFigures - kSpeakers + s)]->GetName());
            line.SetText(Numbered("A line of the crowd, spoken by number %d.", id));
            database->mLanguageResources[id] = line;
            // Encoding 25 s of speech happens here, during setup, so its cost is in no measured
            // frame.
            Hold(Numbered("%d.vox", id), SpokenLine(kLineSeconds, s));
        }
    }

    void StartLines() {
        for (int s = 0; s < kSpeakers; ++s) {
            const String who = figures[size_t(kFigures - kSpeakers + s)]->GetName();
            Ptr<PlaybackController> line(new PlaybackController);
            // The track is the language resource; voice and lip-sync are not added to the chore
            // but share its number. The priority is 10000 against the gestures' 20.
            MakeChore(Numbered("line%d.chore", s + 1), who, Numbered("%d.langres", s + 1), 10000, kLineSeconds)
                .Play(100, nullptr, line.Get());
            line->Play();
            clocks.push_back(line);
        }
    }

    void MakeSounds() {
        // A looping 4-s stereo buffer of its own per sound, written as PCM.
        for (int i = 0; i < kSounds; ++i) {
            // 4 s of 44,100 frames, each of 2 channels x 2 bytes: 705,600 bytes.
            AudioBuffer* buffer = GetAudioDevice()->CreateBuffer(2, 44100, 44100 * 4 * 4);
            auto* samples = reinterpret_cast<int16_t*>(buffer->Lock(0, 44100 * 4 * 4));
            for (int f = 0; f < 44100 * 4; ++f) {
                // Sound i is a sine of about 70 x (i + 1) Hz, from 70 Hz up to about 1,120 Hz for
                // the last one.
                const float v = 2000.0f * std::sin(float(f) * 0.01f * float(i + 1));
                samples[2 * f] = samples[2 * f + 1] = int16_t(v);
            }
            buffer->Unlock();
            buffer->SetVolume(-int32_t(i * 100));
            // Staggers the starting points by 4096 bytes, a whole number of 4-byte frames, so left
            // and right stay in place. The last offset, 61,440, is well inside the buffer.
            buffer->SetCurrentPosition(uint32_t(i) * 4096u);
            buffers.push_back(buffer);
        }
    }
    void StartSounds() {
        for (AudioBuffer* buffer : buffers) buffer->Play(true);
    }
    std::vector<AudioBuffer*> buffers;

    // "talk" offers the choices "a" and "b" after its first item.
    void MakeDialog() {
        uint32_t uid = 100;
        MakeTalkDialog(cache, dialog, uid);
    }
    void StartDialog() {
        DialogManager& manager = DialogManager::Get();
        dialogId = manager.Run(dialog, String("talk"), String());
        // Run only gives back an id. The manager is stepped once before the instance is looked up,
        // and if none is found no choice is made.
        manager.Update();
        if (DialogInstance* instance = manager.FindInstance(dialogId)) instance->SelectChoice(0);
    }

    // Four threads read a figure's position every frame; the subtitle
    // callbacks count the lines shown.
    void StartScripts() {
        Subtitle::SetCreateCallback(String("OnSubtitle"));
        Subtitle::SetDestroyCallback(String("OnSubtitleGone"));
        // i * 4 picks fig0, fig4, fig8 and fig12, all of them walkers. Yield hands control back
        // after each read; without it the loop would never return. The counters `shown` and
        // `steps` are read again by the report.
        ScriptManager::DoString(String(
            "busy = true shown = 0 steps = 0 "
            "function OnSubtitle(id) shown = shown + 1 end "
            "function OnSubtitleGone(id) shown = shown - 1 end "
            "for i = 0, 3 do ThreadStart(function() "
            "  local name = 'fig' .. (i * 4) "
            "  while busy do local p = AgentGetPos(name) if p then steps = steps + 1 end Yield() end "
            "end) end"));
    }

    void Draw() {
        headless.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        RenderDevice::BeginScene();
        scene->Render();
        RenderDevice::EndScene();
        headless.device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // One frame: the frame loop's steps, each one's CPU time added to `spent`.
    void Frame(double* spent) {
        // The global frame time and the headless clock get the same step, 0.02 s and 20 ms, before
        // the first CPU reading, so neither call is charged to a step.
        gFrameTime = kFrameTime;
        HeadlessClock::Instance().SleepMs(20);
        double t = CpuSeconds();
        // Charges everything since the previous lap to one step, so no gap is left between steps.
        // It adds rather than assigns, because spent runs over all frames and eAnimation is lapped
        // twice in each.
        auto lap = [&](Step step) {
            const double now = CpuSeconds();
            spent[step] += now - t;
            t = now;
        };
        Seams::PlaybackControllerUpdateAll(kFrameTime);
        lap(eClocks);
        VoiceSound::UpdateAll();
        AudioSound::UpdateAll();
        if (AudioDevice* device = GetAudioDevice()) device->Step();
        lap(eMixing);
        // The property updates between the steps are part of the frame, and each is charged to the
        // step named by the next lap.
        PropertySet::UpdateAll();
        Seams::SceneUpdateAll();
        PropertySet::UpdateAll();
        lap(eScenes);
        ScriptManager::Update();
        PropertySet::UpdateAll();
        lap(eScripts);
        Seams::DialogManagerUpdate();
        PropertySet::UpdateAll();
        lap(eDialogs);
        Seams::ChoreInstUpdateAll();
        lap(eChores);
        // Animation runs in two passes, -2 here and 1 after the movers and walk animators have
        // run. Both count as eAnimation, and merging them would change what the movers see.
        Seams::AnimationManagerUpdateAll(-2);
        PropertySet::UpdateAll();
        lap(eAnimation);
        Seams::MoverUpdateAll(kFrameTime);
        Periodic::UpdateAll();
        Seams::WalkAnimatorUpdateAll(kFrameTime);
        lap(eMovers);
        Seams::AnimationManagerUpdateAll(1);
        PropertySet::UpdateAll();
        lap(eAnimation);
        Draw();
        lap(eRendering);
    }
};

void BusyFrame(benchmark::State& state) {
    for (auto _ : state) {
        // Building the stage and starting everything is kept out of the benchmark's own time.
        state.PauseTiming();
        auto* s = new Stage;
        if (!s->headless.device) {
            delete s;
            state.SkipWithError("no device");
            return;
        }
        s->StartWalks();
        s->StartLines();
        s->StartSounds();
        s->StartDialog();
        state.ResumeTiming();
        double spent[eSteps] = {};
        double settling[eSteps] = {};
        uint64_t allocationsBefore = 0;
        for (int f = 0; f < kFrames; ++f) {
            // Checked before frame index 100 runs, so the snapshot holds exactly frames 0 to 99.
            // Subtracting it later leaves frames 100 to 999, printed as 101-1000.
            if (f == kSettle) {
                for (int i = 0; i < eSteps; ++i) settling[i] = spent[i];
                allocationsBefore = EngineHeap::Get().GetAllocationCount();
            }
            s->Frame(spent);
        }
        // Read straight after the loop, before the report's strings and script call can add
        // allocations of their own.
        const uint64_t allocations = EngineHeap::Get().GetAllocationCount() - allocationsBefore;
        state.PauseTiming();
        double total = 0.0;
        for (int i = 0; i < eSteps; ++i) total += spent[i] - settling[i];
        const int measured = kFrames - kSettle;
        std::printf("\nbusy frame: %d figures (%d walking, %d speaking), %d sounds, a dialog at its choice\n",
                    kFigures, kFigures - kSpeakers, kSpeakers, kSounds);
        std::printf("frames %d-%d: %.3f ms CPU a frame (budget 20 ms), %.2f heap blocks a frame\n", kSettle + 1,
                    kFrames, 1e3 * total / measured, double(allocations) / measured);
        for (int i = 0; i < eSteps; ++i) {
            const double step = spent[i] - settling[i];
            std::printf("  %-10s %8.3f ms  %5.1f %%\n", kStepNames[i], 1e3 * step / measured,
                        total > 0 ? 100.0 * step / total : 0.0);
        }
        // The script's own counts show whether subtitles and threads really ran; an empty result
        // prints as "?".
        const DCArray<String> shown = ScriptManager::DoString(String("tostring(shown) .. ' ' .. tostring(steps)"));
        std::printf("  subtitles shown, script steps: %s\n", shown.GetSize() ? shown[0].c_str() : "?");
        // Checks the load rather than the speed: had the walkers stopped early, the frame times
        // would describe an easier scene.
        int walking = 0;
        float cycle = 0.0f;
        for (int i = 0; i < kFigures - kSpeakers; ++i) {
            PathMover* mover = PathMover::Of(s->figures[size_t(i)].Get(), false);
            walking += mover && mover->IsPathing() ? 1 : 0;
            if (WalkAnimator* w = WalkAnimator::Of(s->figures[size_t(i)].Get())) cycle += w->GetForwardContribution();
        }
        const Vector3 at = s->figures[0]->GetNode()->GetWorldTransform().mTrans;
        std::printf("  still walking %d (walk cycles' weight %.1f), fig0 at (%.1f, %.1f), voices %d, device buffers %d, "
                    "dialogs %d\n",
                    walking, double(cycle), double(at.x), double(at.z), VoiceSound::GetCount(),
                    GetAudioDevice()->GetBufferCount(), DialogManager::Get().GetActiveCount());
        // Counters after the reads: storing one allocates.
        state.counters["cpu_ms_per_frame"] = 1e3 * total / measured;
        state.counters["heap_blocks_per_frame"] = double(allocations) / measured;
        for (int i = 0; i < eSteps; ++i)
            state.counters[std::string("share_") + kStepNames[i]] =
                total > 0 ? 100.0 * (spent[i] - settling[i]) / total : 0.0;
        // Deleted while the timing is paused, so the teardown is not counted either.
        delete s;
        state.ResumeTiming();
    }
}

}  // namespace

// One iteration, because each builds a whole stage and the 1,000 frames inside are the sample. The
// counters are assigned, not summed, so further iterations would keep only the last one's values.
BENCHMARK(BusyFrame)->Name("busy_frame/engine")->Iterations(1)->Unit(benchmark::kMillisecond);
RATIO_BENCHMARK_MAIN();
