#pragma once
// The texts of one script-function category, checked in list order: each
// record's name, prototype and help text byte for byte, its category, and no
// record past the last one expected.
#include <gtest/gtest.h>

#include <initializer_list>

#include "script/LuaFunctionRegObject.h"

struct ScriptFunctionText {
    const char* name;
    const char* prototype;
    const char* help;
};

inline void ExpectScriptFunctionTexts(const LuaFunctionList& list, const char* category,
                                      std::initializer_list<ScriptFunctionText> texts) {
    LuaFunctionRegObject* record = list.mpHead;
    for (const ScriptFunctionText& t : texts) {
        ASSERT_NE(record, nullptr) << t.name;
        EXPECT_STREQ(record->mName, t.name);
        EXPECT_STREQ(record->mPrototype, t.prototype);
        EXPECT_STREQ(record->mHelp, t.help);
        EXPECT_STREQ(record->mCategory, category);
        record = LuaFunctionList::Next(record);
    }
    EXPECT_EQ(record, nullptr);
}
