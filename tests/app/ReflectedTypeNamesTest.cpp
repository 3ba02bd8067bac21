// The names reflected types are spelled with, where the kind of a nested type (class or
// structure) is the file format's and not the code's: a name goes into the version CRC
// of every class that has a member of that type, so a file written with the other
// kind does not load.
#include <gtest/gtest.h>

#include "chore/Chore.h"
#include "dialog/DialogInstance.h"
#include "media/AudioData.h"
#include "media/FootSteps.h"

namespace {

TEST(ReflectedTypeNames, NestedTypesAreSpelledWithTheKindTheFileFormGivesThem) {
    struct Case {
        MetaClassDescription* description;
        const char* spelled;
    };
    for (const Case& c : {
             Case{GetMetaClassDescription<AudioData::Streamed>(), "struct AudioData::Streamed"},
             Case{GetMetaClassDescription<Chore::LookAtRecord>(), "struct Chore::LookAtRecord"},
             Case{GetMetaClassDescription<DialogInstance::BGChoreState>(), "class DialogInstance::BGChoreState"},
             Case{GetMetaClassDescription<FootSteps::FootStepMonitor>(), "class FootSteps::FootStepMonitor"},
         })
        EXPECT_STREQ(c.description->mpTypeName, c.spelled);
}

} // namespace
