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
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::ResetMouseOverAgent();
        Seen().clear();
        ASSERT_TRUE(InputMapper::IsInputEnabled()); // the window's play mode is entered
    }
    void TearDown() override {
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::ResetMouseOverAgent();
        HeadlessInput::Get().Clear();
        SelectableFixture::TearDown();
    }

    // A room with the boxes "A" (right of centre) and "B" (left of centre).
    void OpenRoom() {
        Scene& scene = Room("input.scene", 0);
        Box(scene, "A", Vector3(-2, 0, 10), Vector3(-1, -1, -1), Vector3(1, 1, 1));
        Box(scene, "B", Vector3(2, 0, 10), Vector3(-1, -1, -1), Vector3(1, 1, 1));
        scene.Open();
        ASSERT_EQ(Picked(true, kOnA, 300), "A");
        ASSERT_EQ(Picked(true, kOnB, 300), "B");
        ASSERT_EQ(Picked(true, kOnNothing, 300), "none");
    }

    void Schedule(const char* text) {
        InputSchedule schedule;
        std::vector<std::string> problems;
        schedule.Parse(text, "test", problems);
        ASSERT_TRUE(problems.empty());
        HeadlessInput::Get().Install(schedule);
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

    static constexpr int kOnA = 520;
    static constexpr int kOnB = 280;
    static constexpr int kOnNothing = 400;
    int mFrame = 0;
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

} // namespace
