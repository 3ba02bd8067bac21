// Input mappers without scripts or a window: activation, the dispatch order,
// the callbacks a mapping owns, and the names of the input codes.
#include "app/InputMapper.h"
#include "core/FunctionBase.h"
#include "resource/FunctionList.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using RawEvent = InputMapper::RawEvent;
using Callback = InputMapper::Callback;

// One log shared by the tagged callbacks and the fixture. It is returned by reference, so a caller
// that clears it clears it for the rest too.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
// What each test wants done when a tagged callback runs (after it is logged).
std::function<void(int tag, const RawEvent&)>& Action() {
    // Starts out empty, and an empty std::function tests false, so a test that sets no action gets
    // logging alone.
    static std::function<void(int, const RawEvent&)> action;
    return action;
}

// The tag is a template argument, so each tag gives a plain function of its own whose address a
// Callback can take. Tagged<1> run for key 65 with type 0 logs "1:65/0".
template <int Tag>
void Tagged(const RawEvent& e) {
    Log().push_back(std::to_string(Tag) + ":" + std::to_string(e.mKey) + "/" + std::to_string(e.mType));
    if (Action()) Action()(Tag, e);
}

// The bytes in use in the pool of FunctionBase. A reading from before a mapper exists, compared
// with one from after it is gone, shows whether its callbacks gave back what they took.
int PoolBytes() { return FunctionBase::GetPool().GetUsedBytes(); }

class InputMapperTest : public ::testing::Test {
protected:
    // The mapper lists, the event queue and the enabled flag are static, so whatever an earlier
    // test left there would reach the next one. Input has to be enabled here, since QueueRawEvent
    // refuses events while it is disabled.
    void SetUp() override {
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::SetInputEnabled(true);
        Log().clear();
        Action() = nullptr;
    }
    // The action goes first: its lambda may hold references to mappers of the test body, which are
    // already destroyed when this runs.
    void TearDown() override {
        Action() = nullptr;
        InputMapper::DeactivateAll();
        InputMapper::ClearEventQueue();
        InputMapper::SetInputEnabled(false);
    }
    // Only puts the event in the queue. Nothing is dispatched until UpdateAll runs.
    static void Queue(InputCode code, InputMapper::EventType type = 0) {
        InputMapper::QueueRawEvent(code, type, 0, 0, nullptr);
    }
    // Clears the log first and returns a copy, so the result holds the calls of this one update,
    // in the order they were made, and later updates don't change it.
    static std::vector<std::string> Update() {
        Log().clear();
        InputMapper::UpdateAll();
        return Log();
    }
};

TEST_F(InputMapperTest, ActivationJoinsAtTheNextUpdateAndTheShutdownFormDropsJoiningMappers) {
    InputMapper a;
    a.SetActive(true);
    EXPECT_TRUE(a.IsActive());
    // A mapper counts as active as soon as it is on the joining list, though it gets no events
    // until UpdateAll moves it to the active one.
    EXPECT_EQ(InputMapper::GetJoiningCount(), 1);
    EXPECT_EQ(InputMapper::GetActiveCount(), 0);
    // The script form leaves the joining mapper alone.
    InputMapper::DeactivateAllActive();
    EXPECT_TRUE(a.IsActive());
    InputMapper::UpdateAll();
    EXPECT_EQ(InputMapper::GetFirstActive(), &a);
    InputMapper::DeactivateAllActive();
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(InputMapper::GetActiveCount(), 0);
    // Shutdown's form takes both lists.
    a.SetActive(true);
    InputMapper b;
    b.SetActive(true);
    InputMapper::UpdateAll();
    a.SetActive(true); // already active: stays where it is
    InputMapper c;
    c.SetActive(true);
    // Had the repeated activation of `a` entered it again, one of these two counts would be
    // higher: `a` and `b` are active, and only `c` is joining.
    EXPECT_EQ(InputMapper::GetActiveCount(), 2);
    EXPECT_EQ(InputMapper::GetJoiningCount(), 1);
    InputMapper::DeactivateAll();
    EXPECT_FALSE(a.IsActive() || b.IsActive() || c.IsActive());
    EXPECT_EQ(InputMapper::GetActiveCount() + InputMapper::GetJoiningCount(), 0);
    // A destroyed mapper leaves its list.
    {
        // No update runs in this scope, so `d` is still joining when it is destroyed. If the
        // destructor left it there, the list would point at a dead object.
        InputMapper d;
        d.SetActive(true);
    }
    EXPECT_EQ(InputMapper::GetJoiningCount(), 0);
}

TEST_F(InputMapperTest, EventsGoToEveryMatchingMappingOfEveryActiveMapperInJoiningOrder) {
    InputMapper first, second;
    first.AddMappingWithCallback(65, 0, Callback(&Tagged<1>));
    first.AddMappingWithCallback(65, 0, Callback(&Tagged<2>));
    first.AddMappingWithCallback(65, 1, Callback(&Tagged<3>));
    second.AddMappingWithCallback(65, 0, Callback(&Tagged<4>));
    // Activated before `first` on purpose: the expected order below then shows that joining order
    // decides, not the order of construction.
    second.SetActive(true);
    first.SetActive(true);
    InputMapper::UpdateAll();
    // Lost: no mapper was active when it was dispatched.
    first.SetActive(false);
    second.SetActive(false);
    Queue(65);
    EXPECT_TRUE(Update().empty());
    second.SetActive(true);
    first.SetActive(true);
    // This update lets both mappers join again, `second` ahead of `first`. The 65 queued earlier
    // doesn't turn up, because the update before used it up although nobody received it.
    EXPECT_TRUE(Update().empty());
    EXPECT_EQ(InputMapper::GetEventQueue().GetSize(), 0);
    Queue(65);
    Queue(65, 1);
    Queue(66);
    // The first event goes to `second` (4), then to the mappings of `first` in the order they were
    // added (1, 2). The event with type 1 matches only mapping 3, and no mapping has code 66.
    EXPECT_EQ(Update(), (std::vector<std::string>{"4:65/0", "1:65/0", "2:65/0", "3:65/1"}));
    // Disabled input drops the queue.
    Queue(65);
    InputMapper::SetInputEnabled(false);
    EXPECT_FALSE(InputMapper::QueueRawEvent(65, 0, 0, 0, nullptr));
    EXPECT_TRUE(Update().empty());
    InputMapper::SetInputEnabled(true);
    // Enabling input again brings back neither the event queued before it was disabled nor the one
    // refused meanwhile.
    EXPECT_TRUE(Update().empty());
}

TEST_F(InputMapperTest, ChangesMadeDuringTheDispatch) {
    InputMapper a, b, c, late;
    a.AddMappingWithCallback(65, 0, Callback(&Tagged<1>));
    a.AddMappingWithCallback(65, 0, Callback(&Tagged<2>));
    b.AddMappingWithCallback(65, 0, Callback(&Tagged<3>));
    b.AddMappingWithCallback(66, 0, Callback(&Tagged<4>));
    b.AddMappingWithCallback(67, 0, Callback(&Tagged<5>));
    late.AddMappingWithCallback(67, 0, Callback(&Tagged<6>));
    c.AddMappingWithCallback(66, 0, Callback(&Tagged<7>));
    for (InputMapper* m : {&a, &b, &c}) m->SetActive(true);
    InputMapper::UpdateAll();

    // A activates `late` and queues 67: 67 is dispatched in this update, but
    // not to `late`, which joins at the next one.
    Action() = [&](int tag, const RawEvent&) {
        // Only the first mapping of `a` acts. Reacting to every tag would queue a further 67 for
        // each callback, including the one that 67 itself runs, and the update would keep feeding
        // itself.
        if (tag != 1) return;
        late.SetActive(true);
        Queue(67);
    };
    Queue(65);
    EXPECT_EQ(Update(), (std::vector<std::string>{"1:65/0", "2:65/0", "3:65/0", "5:67/0"}));
    Action() = nullptr;
    Queue(67);
    // `late` has joined by now, behind the mappers already active, so its 6 comes after the 5 of
    // `b`.
    EXPECT_EQ(Update(), (std::vector<std::string>{"5:67/0", "6:67/0"}));

    // A deactivates itself: its own second mapping still fires, the mappers
    // after it miss that event and get the next one.
    Action() = [&](int tag, const RawEvent&) {
        if (tag == 1) a.SetActive(false);
    };
    Queue(65);
    Queue(66);
    // The 3 of `b` is the call missing for 65. The walk over the mappers ends with `a`, while 66
    // starts a new walk that reaches `b` and `c`.
    EXPECT_EQ(Update(), (std::vector<std::string>{"1:65/0", "2:65/0", "4:66/0", "7:66/0"}));
    EXPECT_FALSE(a.IsActive());
}

TEST_F(InputMapperTest, CallbacksSurviveGrowthAndRemovalAndAreDestroyedOnce) {
    // Read before the mapper exists, so the check at the end covers the mappings, their callbacks
    // and the copy. The inner scope makes sure the mapper is destroyed by then.
    const int before = PoolBytes();
    {
        InputMapper m;
        // Growth moves the mappings many times over.
        for (int i = 0; i < 40; ++i) {
            // Odd indices get a callback and even ones a script name, each with code 100 plus its
            // index: index 3 holds code 103 with a callback, index 4 holds 104 with a name.
            if (i % 2)
                m.AddMappingWithCallback(100 + i, 0, Callback(&Tagged<1>));
            else
                m.AddMapping(100 + i, 0, String("Named"));
        }
        ASSERT_NE(m.AddMappingCallback(3, Callback(&Tagged<2>)), nullptr);
        // With 40 mappings the last index is 39, so 40 and -1 both name none and nullptr comes
        // back.
        EXPECT_EQ(m.AddMappingCallback(40, Callback(&Tagged<2>)), nullptr);
        EXPECT_EQ(m.AddMappingCallback(-1, Callback(&Tagged<2>)), nullptr);
        EXPECT_EQ(m.GetMapping(3)->GetCallbackCount(), 2);
        EXPECT_GT(PoolBytes(), before);
        // Removals shift the later mappings down; past the end takes the last.
        EXPECT_TRUE(m.RemoveMapping(0));
        EXPECT_TRUE(m.RemoveMapping(1000));
        EXPECT_FALSE(m.RemoveMapping(-1));
        // Of 40 mappings, the first (code 100) and the last (139) are gone. What was at index 3 is
        // now at index 2 and still has both its callbacks.
        EXPECT_EQ(m.GetMappingCount(), 38);
        EXPECT_EQ(m.GetMapping(0)->mInputCode, 101);
        EXPECT_EQ(m.GetMapping(2)->mInputCode, 103);
        EXPECT_EQ(m.GetMapping(2)->GetCallbackCount(), 2);

        // A copy made through the class description has the mappings without callbacks.
        MetaClassDescription* description = GetMetaClassDescription<InputMapper>();
        void* copy = description->New();
        // CopyConstruct builds a new object in the storage that New returned, so the object
        // already there has to be destroyed first. Delete then ends the copy and its storage
        // together.
        description->Destroy(copy);
        description->CopyConstruct(copy, &m);
        auto* copied = static_cast<InputMapper*>(copy);
        EXPECT_EQ(copied->GetMappingCount(), 38);
        EXPECT_EQ(copied->GetMapping(2)->mInputCode, 103);
        EXPECT_EQ(copied->GetMapping(1)->mScriptFunction, "Named");
        EXPECT_EQ(copied->GetMapping(2)->GetCallbackCount(), 0);
        description->Delete(copy);

        m.SetActive(true);
        InputMapper::UpdateAll();
        Queue(103);
        Queue(104);
        // Code 104 belongs to a mapping with a script name and no callback, so it adds nothing to
        // the log.
        EXPECT_EQ(Update(), (std::vector<std::string>{"1:103/0", "2:103/0"}));

        // A callback removing mappings, its own among them, while the list runs.
        Action() = [&](int tag, const RawEvent& e) {
            if (tag == 1 && e.mKey == 103) {
                // Index 2 is the running mapping itself and goes first: removing index 0 before it
                // would shift it to 1, and index 2 would then be code 104. Afterwards 102, 104 and
                // 105 stand at 0 to 2, and the walk resumes at 3.
                m.RemoveMapping(2);
                m.RemoveMapping(0);
                m.AddMappingWithCallback(103, 0, Callback(&Tagged<3>));
            }
        };
        Queue(103);
        Queue(105);
        // The running list finishes; the walk goes on by index and reaches the
        // new mapping at the end.
        EXPECT_EQ(Update(), (std::vector<std::string>{"1:103/0", "2:103/0", "3:103/0", "1:105/0"}));
        // The lambda refers to `m`, which ends with this scope.
        Action() = nullptr;
    }
    EXPECT_EQ(PoolBytes(), before);
}

TEST_F(InputMapperTest, FunctionNamesAreCutAtTheirLastParenthesis) {
    InputMapper m;
    m.AddMapping(0, 0, String("Keep()"));
    // AddMapping stores the name as given. Only SetMappingScriptFunction cuts it.
    EXPECT_EQ(m.GetMapping(0)->mScriptFunction, "Keep()");
    // The cut is at the last opening parenthesis: "Foo(bar(x))" keeps "Foo(bar". A name without
    // one stays whole, and "(" leaves nothing.
    const std::pair<const char*, const char*> rows[] = {
        {"Foo(a, b)", "Foo"}, {"Foo(bar(x))", "Foo(bar"}, {"Plain", "Plain"}, {"(", ""}, {"", ""}};
    for (const auto& [given, stored] : rows) {
        EXPECT_TRUE(m.SetMappingScriptFunction(0, String(given)));
        EXPECT_EQ(m.GetMapping(0)->mScriptFunction, stored) << given;
    }
    // No fixed buffer: a long name is cut the same way.
    const std::string longName = std::string(5000, 'x') + "(" + std::string(3000, 'y') + ")";
    EXPECT_TRUE(m.SetMappingScriptFunction(0, String(longName.c_str())));
    EXPECT_EQ(m.GetMapping(0)->mScriptFunction.size(), 5000u);
    // Indices that name no mapping change nothing.
    for (int index : {-1, 1, INT_MAX}) {
        // With a single mapping, 1 is already past the end. The setters refuse such an index,
        // whereas RemoveMapping takes the last mapping for it.
        EXPECT_FALSE(m.SetMappingScriptFunction(index, String("X")));
        EXPECT_FALSE(m.SetMappingInputCode(index, 1));
        EXPECT_FALSE(m.SetMappingEvent(index, 1));
    }
    EXPECT_EQ(m.GetMappingCount(), 1);
}

TEST(InputCodeNames, EveryNamedCodeAndTheGapsBetween) {
    // The codes whose names follow no pattern. The regular runs, such as digits, letters and
    // function keys, are generated below.
    const std::pair<InputCode, const char*> named[] = {
        {0, "None"}, {8, "Backspace"}, {9, "Tab"}, {12, "Clear"}, {13, "Return"}, {16, "Shift"},
        {17, "Control"}, {18, "Alt"}, {19, "Pause"}, {20, "Caps Lock"}, {27, "Escape"}, {32, "Space Bar"},
        {33, "Page Up"}, {34, "Page Down"}, {35, "End"}, {36, "Home"}, {37, "Left"}, {38, "Up"}, {39, "Right"},
        {40, "Down"}, {42, "Print Screen"}, {44, "Snapshot"}, {45, "Insert"}, {46, "Delete"}, {47, "Delp"},
        {91, "Left Windows"}, {92, "Right Windows"}, {93, "Application"}, {106, "NumberPad *"},
        {107, "NumberPad +"}, {109, "NumberPad -"}, {110, "NumberPad ."}, {111, "NumberPad /"},
        {144, "Num Lock"}, {145, "Scroll Lock"}, {160, "Left Shift"}, {161, "Right Shift"},
        {162, "Left Control"}, {163, "Right Control"}, {164, "Left Menu"}, {165, "Right Menu"},
        {186, "Colon"}, {187, "Equals"}, {188, "Comma"}, {189, "Minus"}, {190, "Period"}, {191, "Slash"},
        {192, "Tilde"}, {219, "Left Bracket"}, {220, "Backslash"}, {221, "Right Bracket"}, {222, "Quote"},
        {256, "Enter"}, {524, "GamePad DPad Up"}, {525, "GamePad DPad Down"}, {526, "GamePad DPad Right"},
        {527, "GamePad DPad Left"}, {768, "Mouse Left Button"}, {769, "Mouse Right Button"},
        {770, "Mouse Middle Button"}, {771, "Mouse X Button"}, {772, "Mouse Double Left Button"},
        {784, "Mouse Move"}, {800, "Mouse Rollover"}, {801, "Mouse Wheel Up"}, {802, "Mouse Wheel Down"},
    };
    std::vector<std::pair<InputCode, std::string>> expected(named, std::end(named));
    for (int i = 0; i <= 9; ++i) expected.emplace_back(48 + i, std::to_string(i));
    for (int i = 0; i < 26; ++i) expected.emplace_back(65 + i, std::string(1, char('A' + i)));
    for (int i = 0; i <= 9; ++i) expected.emplace_back(96 + i, "NumberPad " + std::to_string(i));
    // Counts from 1, so F1 is 112 and F12 is 123. Code 111 is the "NumberPad /" of the table.
    for (int i = 1; i <= 12; ++i) expected.emplace_back(111 + i, "F" + std::to_string(i));
    for (int i = 0; i <= 11; ++i) expected.emplace_back(512 + i, "GamePad Button " + std::to_string(i));
    // 66 from the table, 10 digits, 26 letters, 10 number pad digits, 12 function keys and 12
    // gamepad buttons.
    ASSERT_EQ(expected.size(), 136u);
    for (const auto& [code, name] : expected) EXPECT_EQ(GetInputCodeName(code), name.c_str()) << code;

    // Every other code in and around the named ranges has no name.
    int unnamed = 0;
    for (InputCode code = -2; code < 0x330; ++code) {
        bool isNamed = false;
        for (const auto& entry : expected) isNamed |= entry.first == code;
        if (isNamed) continue;
        EXPECT_EQ(GetInputCodeName(code), "-UNKOWN-") << code;
        ++unnamed;
    }
    // The loop covers -2 to 815, which is 818 codes, so 682 remain unnamed. The sum holds only if
    // the 136 expected codes are all different and all within that range.
    EXPECT_EQ(unnamed, 0x332 - 136);
    for (InputCode code : {108, 803, -1, INT_MAX, INT_MIN}) EXPECT_EQ(GetInputCodeName(code), "-UNKOWN-") << code;
    EXPECT_EQ(GetInputCodeName(65), "A");
    EXPECT_EQ(GetInputCodeName(100), "NumberPad 4");
    // 0x41 is 65, the code named "A" above.
    EXPECT_EQ(VirtualKeyToInputCode(0x41), 65);
}

} // namespace
