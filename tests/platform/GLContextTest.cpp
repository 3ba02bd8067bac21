#include "platform/GLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A context that counts the times it asks the driver, and can be told to fail.
class CountingContext final : public GLContext {
public:
    int activations = 0;
    bool refuse = false;

    bool HasWindow() const override { return false; }
    void GetDrawableSize(int& width, int& height) const override { width = height = 0; }
    void GetClientPosition(int& x, int& y) const override { x = y = 0; }
    void SetSwapInterval(int) override {}
    void Swap() override {}
    std::string Describe() const override { return "counting"; }
    void Forget() { ForgetCurrent(); }

protected:
    bool Activate() override {
        ++activations;
        return !refuse;
    }
};

} // namespace

TEST(GLContext, TheDriverIsAskedOnlyWhenTheCurrentContextMayHaveChanged) {
    CountingContext a, b;
    EXPECT_TRUE(a.MakeCurrent());
    EXPECT_TRUE(a.MakeCurrent());
    EXPECT_EQ(a.activations, 1);
    EXPECT_TRUE(b.MakeCurrent());
    EXPECT_TRUE(a.MakeCurrent());
    EXPECT_EQ(a.activations, 2);
    // A context made behind its back (SDL makes its new one current).
    a.Forget();
    EXPECT_TRUE(a.MakeCurrent());
    EXPECT_EQ(a.activations, 3);
    // A refusal is not remembered, and leaves no context known as current.
    b.refuse = true;
    EXPECT_FALSE(b.MakeCurrent());
    EXPECT_FALSE(b.MakeCurrent());
    EXPECT_EQ(b.activations, 3);
    EXPECT_TRUE(a.MakeCurrent());
    EXPECT_EQ(a.activations, 4);
    // Each thread has its own current context.
    std::thread([&] { EXPECT_TRUE(a.MakeCurrent()); }).join();
    EXPECT_EQ(a.activations, 5);
    EXPECT_TRUE(a.MakeCurrent());
    EXPECT_EQ(a.activations, 5);
}

TEST(GLContext, AContextMadeWhereAGoneOneWasIsNotTakenForIt) {
    for (int i = 0; i < 4; ++i) {
        auto context = std::make_unique<CountingContext>();
        EXPECT_TRUE(context->MakeCurrent());
        EXPECT_EQ(context->activations, 1);
    }
}
