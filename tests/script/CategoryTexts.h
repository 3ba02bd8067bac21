/*
 * Walks a category's linked list and a table of expected texts side by side, so a missing, extra,
 * reordered or reworded function fails the test.
 */
#pragma once
// Checks a category's function list against its table of texts, in order.
#include <gtest/gtest.h>

#include <initializer_list>

#include "script/LuaFunctionRegObject.h"

struct FunctionTexts {
    const char* name;
    const char* prototype;
    const char* help;
};

inline void ExpectCategoryTexts(const LuaFunctionList& list, const char* category,
                                std::initializer_list<FunctionTexts> texts) {
    LuaFunctionRegObject* record = list.mpHead;
    for (const FunctionTexts& t : texts) {
        // Stops before a null record is read when the list is too short; only this helper returns.
        ASSERT_NE(record, nullptr) << t.name;
        EXPECT_STREQ(record->mName, t.name);
        EXPECT_STREQ(record->mPrototype, t.prototype);
        EXPECT_STREQ(record->mHelp, t.help);
        EXPECT_STREQ(record->mCategory, category);
        record = LuaFunctionList::Next(record);
    }
    EXPECT_EQ(record, nullptr);
}
