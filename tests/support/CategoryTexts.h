#pragma once
// The registration texts of one category of script functions, in list order.
#include <gtest/gtest.h>

#include <initializer_list>

#include "script/LuaFunctionRegObject.h"

struct ScriptFunctionText {
    const char* name;
    const char* prototype;
    const char* help;
};

// Record by record, `list` holds the rows of `texts` (name, prototype, help,
// each byte for byte) under `category`, and nothing more.
inline void ExpectCategoryTexts(const LuaFunctionList& list, const char* category,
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
