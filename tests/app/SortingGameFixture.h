#pragma once
// The game the report-sorting table's calls are played on: the table's script run, then
// its room "play" opened with the hero standing in it.
#include "RunningGameFixture.h"
#include "resource/ModulePropertySets.h"
#include "support/ReportSortingTable.h"

class SortingGameFixture : public RunningGameFixture {
protected:
    // The game started and the table's script run; files a test adds go in before OpenPlay.
    void StartSortingGame() {
        mTemp.MakeFolder("game/Pack/Animations");
        mTemp.MakeFolder("game/Pack/Properties");
        mTemp.MakeFolder("game/Pack/Properties/Modules");
        ASSERT_NO_FATAL_FAILURE(Start());
        BuildModulePropertySets();
        ASSERT_EQ(Run(kSortingGameScript), "");
    }

    void OpenPlay() {
        ASSERT_EQ(Run("SceneOpen('play')"), "");
        Frames(2);
        ASSERT_EQ(Run("assert(AgentExists('hero'))"), "");
    }
};
