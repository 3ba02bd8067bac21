#include "chore/ChoreContainers.h"

#include "chore/ActingPalette.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "chore/StyleGuide.h"
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "meta/MetaOpContainers.h"
#include "resource/HandleMeta.h"

void RegisterChoreContainerDescriptions()
{
    // A chore's editor keys hold Map<String, StyleGuideRef>: the property reader
    // refuses a whole file for one key type it does not know.
    DescribeTypes<
        ActingPalette::EnumActiveDuring,
        ActingPalette,
        ActingPaletteClass,
        StyleGuide,
        Handle<StyleGuide>,
        StyleGuideRef,
        StyleGuideMapper,
        Handle<StyleGuideMapper>,
        DArray<bool>,
        DCArray<AnimOrChore>,
        DCArray<ActingPalette>,
        DCArray<ActingPaletteClass>,
        Map<String, float>,
        Map<String, StyleGuideRef>,
        Map<Handle<StyleGuide>, Handle<StyleGuide>>,
        ChoreResource,
        ChoreResource::Block,
        DCArray<ChoreResource::Block>,
        ChoreAgent,
        ChoreAgent::Attachment,
        DCArray<int32_t>>();
}
