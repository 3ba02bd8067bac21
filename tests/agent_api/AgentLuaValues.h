#pragma once
// V(x, y, z) makes a vector table. Script results as text for comparing: v(t) gives "x y z" of a
// vector table (each rounded to 1/1000, -0 as 0) or "nil"; r(x) one number the same way.
#include <gtest/gtest.h>

#include <string>

template <class Base> class AgentLuaValues : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        ASSERT_EQ(this->Run("function r(x)"
                            "  if type(x) ~= 'number' then return tostring(x) end"
                            "  x = math.floor(x * 1000 + 0.5) / 1000  if x == 0 then x = 0 end"
                            "  return string.format('%g', x) end "
                            "function V(x, y, z) return {x = x, y = y, z = z} end "
                            "function v(t)"
                            "  if type(t) ~= 'table' then return tostring(t) end"
                            "  return r(t.x) .. ' ' .. r(t.y) .. ' ' .. r(t.z) end"),
                  "");
    }
    // The text of a Lua expression's value.
    std::string Eval(const std::string& expression) {
        EXPECT_EQ(this->Run("out = tostring(" + expression + ")"), "") << expression;
        return this->Text("out");
    }
};
