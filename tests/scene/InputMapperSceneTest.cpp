// Input mappers end to end: injected input through the headless window's play
// mode, picking on a scene of boxes, and the script calls the mappings make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SelectableFixture.h"
#include "app/InputMapper.h"
#include "app/InputTable.h"
#include "platform/InputSchedule.h"
#include "platform/WindowSystem.h"
#include "script/ScriptCategories.h"

namespace {

using RawEvent = InputMapper::RawEvent;

std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
}

// "code/type agent" for every event a mapping's callback receives.
void RecordEvent(const RawEvent& e) {
    Agent* agent = e.mAgent.Get();
    Seen().push_back(std::to_string(e.mKey) + "/" + std::to_string(e.mType) + " " +
                     (agent ? agent->GetName().c_str() : "-"));
}

class InputMapperSceneTest : public SelectableFixture {
protected:
    void SetUp() override {
        SelectableFixture::SetUp();
        // Described as start-up does, so the extension "imap" names the class.
        GetMetaClassDescription<InputMapper>();
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::ResetMouseOverAgent();
        Seen().clear();
        ASSERT_TRUE(InputMapper::IsInputEnabled()); // the window's play mode is entered
    }
    void TearDown() override {
        mMappers.clear();
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::ResetMouseOverAgent();
        HeadlessInput::Get().Clear();
        SelectableFixture::TearDown();
    }

    // A room with the boxes "A" (right of centre), "B" (left of centre) and
    // "Red Door" (above centre).
    void OpenRoom() {
        Scene& scene = Room("input.scene", 0);
        Box(scene, "A", Vector3(-2, 0, 10), Vector3(-1, -1, -1), Vector3(1, 1, 1));
        Box(scene, "B", Vector3(2, 0, 10), Vector3(-1, -1, -1), Vector3(1, 1, 1));
        Box(scene, "Red Door", Vector3(0, 3, 10), Vector3(-1, -1, -1), Vector3(1, 1, 1));
        scene.Open();
        ASSERT_EQ(Picked(true, kOnA, 300), "A");
        ASSERT_EQ(Picked(true, kOnB, 300), "B");
        ASSERT_EQ(Picked(true, kOnNothing, 300), "none");
        ASSERT_EQ(Picked(true, kOnNothing, 120), "Red Door");
    }

    void Schedule(const char* text) {
        ASSERT_TRUE(InstallInputSchedule(text));
        mFrame = 0;
    }
    // One frame: the scheduled input reaches the play mode, then the input step.
    std::vector<std::string> Frame() {
        Seen().clear();
        WindowSystem::Get().FrameStart(mFrame++);
        PumpWindowMessages();
        InputMapper::UpdateAll();
        return Seen();
    }

    // A mapper held by the cache under `name`, for the scripts to name.
    InputMapper& NewMapper(const char* name) {
        auto* mapper = static_cast<InputMapper*>(GetMetaClassDescription<InputMapper>()->New());
        mMappers.emplace_back(mCache->Create(String(name), mapper, GetMetaClassDescription<InputMapper>()));
        return *mapper;
    }
    static std::string Mappings(InputMapper& m) {
        std::string out;
        for (int i = 0; i < m.GetMappingCount(); ++i) {
            const InputMapper::EventMapping& e = *m.GetMapping(i);
            out += (out.empty() ? "" : " ") + std::to_string(e.mInputCode) + "/" + std::to_string(e.mEvent) + ":" +
                   e.mScriptFunction.c_str();
        }
        return out;
    }
    size_t Errors() { return On("ScriptError").size(); }

    static constexpr int kOnA = 520;
    static constexpr int kOnB = 280;
    static constexpr int kOnNothing = 400;
    int mFrame = 0;
    std::vector<Handle<InputMapper>> mMappers;
};

TEST_F(InputMapperSceneTest, MouseOverChangesAreQueuedForTheAgentUnderTheMouse) {
    OpenRoom();
    InputMapper mapper;
    mapper.AddMappingWithCallback(eInputCode_MouseRollover, 0, InputMapper::Callback(&RecordEvent));
    mapper.AddMappingWithCallback(eInputCode_MouseRollover, 1, InputMapper::Callback(&RecordEvent));
    mapper.SetActive(true);
    Schedule("0 move 520 300\n1 move 280 300\n2 move 400 300\n3 move 520 300\n6 focus off\n7 focus on\n"
             "8 move 280 300");
    EXPECT_EQ(Frame(), (std::vector<std::string>{"800/0 A"}));
    EXPECT_EQ(InputMapper::GetMouseOverAgent(), FindAgent(String("A")).Get());
    // From A to B in one update: leave A, then enter B.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"800/1 A", "800/0 B"}));
    // Off every agent: leave only.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"800/1 B"}));
    EXPECT_EQ(InputMapper::GetMouseOverAgent(), nullptr);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"800/0 A"}));
    // Resting on A: nothing new. Forgotten: A is new again, without a leave.
    EXPECT_TRUE(Frame().empty());
    InputMapper::ResetMouseOverAgent();
    EXPECT_EQ(Frame(), (std::vector<std::string>{"800/0 A"}));
    // The window stops being the active one: the leave follows.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"800/1 A"}));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"800/0 A"}));
    // A destroyed agent gets no leave; the next one is entered.
    Ptr<Agent> a = FindAgent(String("A"));
    Scene* scene = a->GetScene().Get();
    scene->QueueAgentRemoval(a.Get());
    a = Ptr<Agent>();
    scene->ProcessAgentRemovals();
    EXPECT_EQ(InputMapper::GetMouseOverAgent(), nullptr);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"800/0 B"}));
}

TEST_F(InputMapperSceneTest, KeysAndClicksReachTheMappedScriptFunctions) {
    OpenRoom();
    NewMapper("keys.imap");
    ASSERT_EQ(Run("log = ''\n"
                  "local function Describe(e)\n"
                  "  return string.format('%d %d %g %g %s [%s];', e.code, e.type, e.x, e.y, type(e.agent), e.agentName)\n"
                  "end\n"
                  "function OnKeyA(e) log = log .. 'key ' .. Describe(e) end\n"
                  "function OnClick_Red_Door(e) log = log .. 'door ' .. Describe(e); door = e.agent end\n"
                  "_G['OnClick_<AGENT>'] = function(e) log = log .. 'none ' .. Describe(e) end\n"
                  "InputMapperAddEvent('keys.imap', 65, 0, 'OnKeyA')\n"
                  "InputMapperAddEvent('keys.imap', 768, 0, 'OnClick_<AGENT>')\n"),
              "");
    // Pressed while no mapper is active: lost, not kept for a mapper that comes later.
    Schedule("0 down a\n0 up a\n2 down a\n2 up a\n3 click left 400 120\n4 click left 400 300");
    Frame();
    ASSERT_EQ(Run("InputMapperActivate('keys.imap')"), "");
    Frame();
    EXPECT_EQ(Text("log"), "");
    Frame();
    EXPECT_EQ(Text("log"), "key 65 0 0 0 nil [];");
    ASSERT_EQ(Run("log = ''"), "");
    Frame();
    EXPECT_EQ(Text("log"), "door 768 0 0.5 0.2 table [Red Door];");
    lua_getglobal(L, "door");
    EXPECT_EQ(ScriptManager::ToAgent(L, -1).Get(), FindAgent(String("Red Door")).Get());
    lua_pop(L, 1);
    // Without an agent the placeholder stays in the name looked up.
    ASSERT_EQ(Run("log = ''"), "");
    Frame();
    EXPECT_EQ(Text("log"), "none 768 0 0.5 0.5 nil [];");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(InputMapperSceneTest, ActivationTimingAgainstTheDispatch) {
    OpenRoom();
    NewMapper("first.imap");
    NewMapper("late.imap");
    ASSERT_EQ(Run("log = ''\n"
                  "function OnKeyA(e)\n"
                  "  log = log .. 'A;'\n"
                  "  InputMapperActivate('late.imap')\n"
                  "  InputMapperQueueEvent(66, 0)\n"
                  "end\n"
                  "function OnKeyB(e) log = log .. 'B;' end\n"
                  "function LateKey(e) log = log .. 'late ' .. e.code .. ';' end\n"
                  "function LateEnter(e) log = log .. 'late enter ' .. e.agentName .. ';' end\n"
                  "function FirstEnter(e) log = log .. 'enter ' .. e.agentName .. ';' end\n"
                  "InputMapperAddEvent('first.imap', 65, 0, 'OnKeyA')\n"
                  "InputMapperAddEvent('first.imap', 66, 0, 'OnKeyB')\n"
                  "InputMapperAddEvent('first.imap', 800, 0, 'FirstEnter')\n"
                  "InputMapperAddEvent('late.imap', 65, 0, 'LateKey')\n"
                  "InputMapperAddEvent('late.imap', 66, 0, 'LateKey')\n"
                  "InputMapperAddEvent('late.imap', 800, 0, 'LateEnter')\n"
                  "InputMapperActivate('first.imap')\n"
                  "InputMapperDeactivateAll()\n"
                  "still = InputMapperIsActive('first.imap')\n"),
              "");
    // Activated and "deactivated" in one frame: still joining, so still active.
    EXPECT_EQ(Type("still"), LUA_TBOOLEAN);
    lua_getglobal(L, "still");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    Schedule("0 move 520 300\n1 down a\n2 move 525 300");
    Frame();
    EXPECT_EQ(Text("log"), "enter A;");
    // The late mapper, activated during the dispatch, gets neither A nor the
    // event queued after its activation; that event is dispatched at once.
    ASSERT_EQ(Run("log = ''"), "");
    Frame();
    EXPECT_EQ(Text("log"), "A;B;");
    EXPECT_EQ(InputMapper::GetJoiningCount(), 1);
    // It joins at the next update and learns what is under the mouse.
    ASSERT_EQ(Run("log = ''"), "");
    Frame();
    EXPECT_EQ(Text("log"), "enter A;late enter A;");
    EXPECT_EQ(InputMapper::GetActiveCount(), 2);
    ASSERT_EQ(Run("InputMapperDeactivateAll() after = InputMapperIsActive('first.imap')"), "");
    lua_getglobal(L, "after");
    EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(InputMapperSceneTest, TheScriptFunctions) {
    InputMapper& m = NewMapper("m.imap");
    struct Row {
        const char* script;
        const char* mappings; // afterwards, "code/type:function" each
        size_t errors;        // "ScriptError" reports it adds
    };
    const Row rows[] = {
        {"InputMapperAddEvent('m.imap')", "0/0:", 0},
        {"InputMapperAddEvent('m.imap', 65)", "0/0: 65/0:", 0},
        {"InputMapperAddEvent('m.imap', 66, 1)", "0/0: 65/0: 66/1:", 0},
        {"InputMapperAddEvent('m.imap', 67, 0, 'Foo()')", "0/0: 65/0: 66/1: 67/0:Foo()", 0},
        {"InputMapperAddEvent('m.imap', 68, 0, 'F', 'extra')", "0/0: 65/0: 66/1: 67/0:Foo() 0/0:", 0},
        {"InputMapperDeleteEvent('m.imap', 99)", "0/0: 65/0: 66/1: 67/0:Foo()", 0},
        {"InputMapperDeleteEvent('m.imap', -1)", "0/0: 65/0: 66/1: 67/0:Foo()", 1},
        {"InputMapperDeleteEvent('m.imap', 0)", "65/0: 66/1: 67/0:Foo()", 0},
        {"InputMapperSetCallback('m.imap', 2, 'Foo()')", "65/0: 66/1: 67/0:Foo", 0},
        {"InputMapperSetCallback('m.imap', 0, 'Foo(bar(x))')", "65/0:Foo(bar 66/1: 67/0:Foo", 0},
        // A number or a table names no function: said, the mapping keeps its callback.
        {"InputMapperSetCallback('m.imap', 1, 12)", "65/0:Foo(bar 66/1: 67/0:Foo", 1},
        {"InputMapperSetCallback('m.imap', 1, {})", "65/0:Foo(bar 66/1: 67/0:Foo", 1},
        {"InputMapperSetInput('m.imap', 1, 70.9)", "65/0:Foo(bar 70/1: 67/0:Foo", 0},
        {"InputMapperSetInput('m.imap', 1.7, -70.9)", "65/0:Foo(bar -70/1: 67/0:Foo", 0},
        {"InputMapperSetEvent('m.imap', 2, 7)", "65/0:Foo(bar -70/1: 67/7:Foo", 0},
        // Numbers past the int range and NaN are made ints without surprises.
        {"InputMapperSetInput('m.imap', 0, 1e30)", "2147483647/0:Foo(bar -70/1: 67/7:Foo", 0},
        // A number that is no finite number is reported, and read as 0.
        {"InputMapperSetEvent('m.imap', 0, 0/0)", "2147483647/0:Foo(bar -70/1: 67/7:Foo", 1},
        {"InputMapperSetEvent('m.imap', 0/0, -1e30)", "2147483647/-2147483648:Foo(bar -70/1: 67/7:Foo", 1},
        // Indices that name no mapping change nothing and are reported.
        {"InputMapperSetInput('m.imap', 3, 1)", "2147483647/-2147483648:Foo(bar -70/1: 67/7:Foo", 1},
        {"InputMapperSetEvent('m.imap', -1, 1)", "2147483647/-2147483648:Foo(bar -70/1: 67/7:Foo", 1},
        {"InputMapperSetCallback('m.imap', 1e30, 'X')", "2147483647/-2147483648:Foo(bar -70/1: 67/7:Foo", 1},
        // Wrong counts are reported and do nothing.
        {"InputMapperDeleteEvent('m.imap')", "2147483647/-2147483648:Foo(bar -70/1: 67/7:Foo", 1},
        {"InputMapperSetInput('m.imap', 0)", "2147483647/-2147483648:Foo(bar -70/1: 67/7:Foo", 1},
        {"InputMapperDeactivate()", "2147483647/-2147483648:Foo(bar -70/1: 67/7:Foo", 1},
        {"InputMapperDeactivateAll(1)", "2147483647/-2147483648:Foo(bar -70/1: 67/7:Foo", 1},
    };
    for (const Row& row : rows) {
        const size_t before = Errors();
        EXPECT_EQ(Run(row.script), "") << row.script;
        EXPECT_EQ(Mappings(m), row.mappings) << row.script;
        EXPECT_EQ(Errors() - before, row.errors) << row.script;
    }

    // Only nil and false are false; left out, it activates.
    const std::pair<const char*, bool> activations[] = {
        {"InputMapperActivate('m.imap', 0)", true},      {"InputMapperActivate('m.imap', false)", false},
        {"InputMapperActivate('m.imap')", true},         {"InputMapperDeactivate('m.imap')", false},
        {"InputMapperActivate('m.imap', 'no')", true},   {"InputMapperActivate('m.imap', nil)", false},
        {"InputMapperActivate('m.imap', true)", true},   {"InputMapperActivate('m.imap', false)", false},
    };
    for (const auto& [script, active] : activations) {
        ASSERT_EQ(Run(script), "") << script;
        EXPECT_EQ(m.IsActive(), active) << script;
        // An active mapper holds one lock on its cache record, so it is never purged.
        EXPECT_EQ(mMappers.back().mpHandleObjectInfo->mLockCount, active ? 1 : 0) << script;
        ASSERT_EQ(Run("answer = InputMapperIsActive('m.imap')"), "");
        lua_getglobal(L, "answer");
        EXPECT_TRUE(lua_isboolean(L, -1) && bool(lua_toboolean(L, -1)) == active) << script;
        lua_pop(L, 1);
    }
    // An unknown mapper: nil and one report, which says so.
    size_t before = Errors();
    ASSERT_EQ(Run("n = select('#', InputMapperIsActive('missing.imap')) v = InputMapperIsActive('missing.imap')"), "");
    EXPECT_EQ(Number("n"), 1);
    lua_getglobal(L, "v");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(Errors() - before, 2u);
    for (const auto& report : On("ScriptError"))
        EXPECT_EQ(report.text.find("wrong number of results"), std::string::npos) << report.text;
    EXPECT_NE(On("ScriptError").back().text.find("InputMapperIsActive: the input mapper does not load"),
              std::string::npos);
    // Other functions given an unknown mapper do nothing.
    before = Errors();
    ASSERT_EQ(Run("InputMapperAddEvent('missing.imap', 1) InputMapperActivate('missing.imap')"), "");
    EXPECT_EQ(Errors() - before, 0u);

    // Queuing: codes 1 to 800 only; the type is not bounded; an agent by name.
    OpenRoom();
    InputMapper::ClearEventQueue();
    ASSERT_EQ(Run("InputMapperQueueEvent(0, 0) InputMapperQueueEvent(801, 0) InputMapperQueueEvent(-5, 0)\n"
                  "InputMapperQueueEvent(800, 1) InputMapperQueueEvent(1, 99) InputMapperQueueEvent(65)\n"
                  "InputMapperQueueEvent(800, 0, 'a') InputMapperQueueEvent(800, 0, 'nobody')\n"
                  "InputMapperQueueEvent()"),
              "");
    const DCArray<RawEvent>& queue = InputMapper::GetEventQueue();
    std::vector<std::string> queued;
    for (const RawEvent& e : queue) {
        Agent* agent = e.mAgent.Get();
        queued.push_back(std::to_string(e.mKey) + "/" + std::to_string(e.mType) + " " +
                         (agent ? agent->GetName().c_str() : "-"));
    }
    EXPECT_EQ(queued, (std::vector<std::string>{"800/1 -", "1/99 -", "65/0 -", "800/0 A", "800/0 -"}));
    InputMapper::ClearEventQueue();
}

TEST_F(InputMapperSceneTest, AMapperMadeByAScriptReadsBackWithTheSameMappings) {
    lua_pushstring(L, mDir.Path("made.imap").c_str());
    lua_setglobal(L, "path");
    ASSERT_EQ(Run("made = Create(path)\n"
                  "InputMapperAddEvent('made.imap')\n"
                  "InputMapperAddEvent('made.imap', 65)\n"
                  "InputMapperAddEvent('made.imap', 768, 1)\n"
                  "InputMapperAddEvent('made.imap', 800, 0, 'OnOver_<AGENT>()')\n"
                  "InputMapperSetCallback('made.imap', 1, 'OnKeyA(e)')\n"
                  "saved = Save('made.imap')"),
              "");
    lua_getglobal(L, "made");
    lua_getglobal(L, "saved");
    EXPECT_TRUE(lua_toboolean(L, -2) && lua_toboolean(L, -1));
    lua_pop(L, 2);

    MetaClassDescription* description = GetMetaClassDescription<InputMapper>();
    MetaStream in;
    ASSERT_TRUE(in.Open(mDir.Path("made.imap"), MetaStream::eMode_Read));
    auto* back = static_cast<InputMapper*>(description->New());
    PerformSerialize(back, description, in);
    EXPECT_EQ(back->mName, "made.imap");
    EXPECT_EQ(Mappings(*back), "0/0: 65/0:OnKeyA 768/1: 800/0:OnOver_<AGENT>()");
    EXPECT_FALSE(back->IsActive());
    description->Delete(back);

    // The file form: the mapper's two members, three for each mapping.
    auto names = [](MetaClassDescription* d) {
        std::string out;
        for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember)
            if (!(m->mFlags & MemberFlag_NotSerialized)) out += std::string(out.empty() ? "" : " ") + m->mpName;
        return out;
    };
    EXPECT_EQ(names(description), "mName mMappedEvents");
    EXPECT_EQ(names(GetMetaClassDescription<InputMapper::EventMapping>()), "mInputCode mEvent mScriptFunction");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(InputMapperSceneTest, AScriptDeletingMappingsOfTheDispatchingMapper) {
    InputMapper& m = NewMapper("m.imap");
    const int poolBefore = FunctionBase::GetPool().GetUsedBytes();
    // Mapping 0 deletes itself and the next one; their callbacks must not run
    // on mappings that moved into their places.
    m.AddMapping(65, 0, String("DeleteTwo"));
    m.AddMappingCallback(0, InputMapper::Callback(&RecordEvent));
    m.AddMappingWithCallback(65, 0, InputMapper::Callback(&RecordEvent));
    m.AddMapping(65, 0, String("Count"));
    m.AddMappingCallback(2, InputMapper::Callback(&RecordEvent));
    m.AddMapping(65, 0, String("Count"));
    ASSERT_EQ(Run("count = 0\n"
                  "function DeleteTwo(e) InputMapperDeleteEvent('m.imap', 0) InputMapperDeleteEvent('m.imap', 0) end\n"
                  "function Count(e) count = count + 1 end\n"
                  "InputMapperActivate('m.imap')"),
              "");
    InputMapper::UpdateAll();
    InputMapper::QueueRawEvent(65, 0, 0, 0, nullptr);
    Seen().clear();
    InputMapper::UpdateAll();
    // Index 0 now holds the first "Count" (its callback does not run for it), index 1 the second.
    EXPECT_EQ(Mappings(m), "65/0:Count 65/0:Count");
    EXPECT_EQ(Number("count"), 1);
    EXPECT_TRUE(Seen().empty());
    // A script emptying the mapper from its last mapping.
    ASSERT_EQ(Run("function Count(e) for i = 1, 5 do InputMapperDeleteEvent('m.imap', 0) end end"), "");
    InputMapper::QueueRawEvent(65, 0, 0, 0, nullptr);
    InputMapper::UpdateAll();
    EXPECT_EQ(m.GetMappingCount(), 0);
    EXPECT_EQ(FunctionBase::GetPool().GetUsedBytes(), poolBefore);
}

TEST_F(InputMapperSceneTest, AScriptUnloadingTheDispatchingMapper) {
    InputMapper& doomed = NewMapper("doomed.imap");
    doomed.AddMapping(65, 0, String("Unload_It"));
    doomed.AddMappingCallback(0, InputMapper::Callback(&RecordEvent));
    doomed.AddMapping(65, 0, String("Count"));
    NewMapper("other.imap").AddMapping(65, 0, String("Count"));
    ASSERT_EQ(Run("count = 0\n"
                  // Active, it is in use and would not unload.
                  "function Unload_It(e) InputMapperDeactivate('doomed.imap') Unload('doomed.imap') end\n"
                  "function Count(e) count = count + 1 end\n"
                  "InputMapperActivate('doomed.imap') InputMapperActivate('other.imap')"),
              "");
    InputMapper::UpdateAll();
    const int poolBefore = FunctionBase::GetPool().GetUsedBytes();
    InputMapper::QueueRawEvent(65, 0, 0, 0, nullptr);
    InputMapper::QueueRawEvent(65, 0, 0, 0, nullptr);
    InputMapper::UpdateAll();
    // The unloaded mapper's rest is skipped and the walk ends for that event;
    // the next event reaches the remaining mapper.
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(Number("count"), 1);
    EXPECT_EQ(InputMapper::GetActiveCount(), 1);
    EXPECT_LT(FunctionBase::GetPool().GetUsedBytes(), poolBefore);
}

TEST(InputCategoryTest, TenRecordsInTheirOrderWithTheirTexts) {
    std::vector<std::string> names;
    for (LuaFunctionRegObject* r = LuaInputFunctions.mpHead; r; r = LuaFunctionList::Next(r)) {
        names.push_back(r->mName);
        EXPECT_STREQ(r->mCategory, "LuaInput");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"InputMapperIsActive", "InputMapperActivate", "InputMapperDeactivate",
                                               "InputMapperDeactivateAll", "InputMapperAddEvent",
                                               "InputMapperDeleteEvent", "InputMapperSetInput", "InputMapperSetEvent",
                                               "InputMapperSetCallback", "InputMapperQueueEvent"}));
    ASSERT_EQ(LuaInputFunctions.mCount, 10);
    EXPECT_STREQ(LuaInputFunctions.mpHead->mHelp, "Is an input mapper active?\n");
    EXPECT_STREQ(LuaInputFunctions.mpTail->mPrototype, "nil InputMapperQueueEvent(inputCode,eventType)");
}

} // namespace
