/*
 * Checks that calling an empty seam returns zero and reports only the first time, and that a
 * filled seam forwards to its function. Reports reach the test through a console watcher that
 * appends to one shared list.
 */
#include "core/Console.h"
#include "core/Seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
}
void Record(int, const char*, const String& text) { Texts().push_back(text.c_str()); }
int Twice(int v) { return 2 * v; }

TEST(SeamsTest, AnUnfilledSeamReportsOnceAndDoesTheNeutralThing) {
    Texts().clear();
    ConsoleReportWatcher old = SetConsoleReportWatcher(&Record);
    Seam<int(int)> seam{"Thing::Compute", "the things"};
    EXPECT_FALSE(seam.IsFilled());
    EXPECT_EQ(seam(4), 0);
    EXPECT_EQ(seam(5), 0);
    // This has to stop the test on failure, since the next lines index the first text.
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("Thing::Compute"), std::string::npos);
    EXPECT_NE(Texts()[0].find("the things"), std::string::npos);
    {
        ScopedSeamFill fill(seam, &Twice);
        EXPECT_EQ(seam(4), 8);
    }
    // Leaving the block destroys the fill, which empties the seam again.
    EXPECT_FALSE(seam.IsFilled());
    Seam<int(int)> filled{"Thing::Compute", "the things", &Twice};
    EXPECT_EQ(filled(3), 6);
    SetConsoleReportWatcher(old);
    EXPECT_EQ(Texts().size(), 1u);
}

}  // namespace
