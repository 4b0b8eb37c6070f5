/*
 * Tests calls between MethodChannels that share a name and an InProcessMessenger, with caller
 * sending and callee handling in the fixture. invokeMethod queues the message, the event loop
 * delivers it to the handler, and the answer or error comes back through a Done callback, which
 * record stores in an Outcome. Results are therefore read after loop.runUntilIdle.
 */
#include "gl/platform/MethodChannel.h"

#include <gtest/gtest.h>
#include <vector>

namespace zgl {
namespace {

using kit::Value;

struct Outcome {
    bool done = false;
    Value answer;
    std::exception_ptr error;
};

// The callback holds a reference, so out has to live until the loop has delivered the answer or
// dropped the message.
MethodChannel::Done record(Outcome& out) {
    return [&out](Value answer, std::exception_ptr error) {
        EXPECT_FALSE(out.done) << "answered twice";
        out.done = true;
        out.answer = std::move(answer);
        out.error = error;
    };
}

// Returns a copy of the stored error as E. An error of another type fails the test without
// stopping it, and the empty E at the end just gives the function a return value, so E needs a
// constructor that takes two strings.
template <class E>
E errorOf(const Outcome& out) {
    EXPECT_TRUE(out.error);
    try {
        std::rethrow_exception(out.error);
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected error " << e.what();
    }
    return E("", "");
}

class MethodChannelTest : public ::testing::Test {
protected:
    kit::EventLoop loop{std::make_shared<kit::FakeClock>()};
    InProcessMessenger messenger{loop};
    MethodChannel caller{"kestovan_gl", messenger};
    MethodChannel callee{"kestovan_gl", messenger};
};

TEST_F(MethodChannelTest, CallsArriveInOrderAndAnswersComeLater) {
    std::vector<std::string> seen;
    callee.setMethodCallHandler([&](const MethodCall& call) -> std::optional<Value> {
        seen.push_back(call.method);
        return Value(kit::Map{{"echo", call.arguments}});
    });
    Outcome first;
    Outcome second;
    caller.invokeMethod("initialize", Value(kit::Map{{"a", Value(1.5)}}), record(first));
    caller.invokeMethod("getEgl", Value(7), record(second));
    // invokeMethod returns before the handler has run, so callers can't count on an answer at this
    // point.
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(first.done);

    loop.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"initialize", "getEgl"}));
    ASSERT_TRUE(first.done && second.done);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.answer, Value(kit::Map{{"echo", Value(kit::Map{{"a", Value(1.5)}})}}));
    EXPECT_EQ(second.answer, Value(kit::Map{{"echo", Value(7)}}));
}

TEST_F(MethodChannelTest, UnansweredCallsFailWithTheChannelsError) {
    Outcome noHandler;
    caller.invokeMethod("getEgl", Value(), record(noHandler));
    loop.runUntilIdle();
    EXPECT_EQ(errorOf<ChannelError>(noHandler).code(), "no_handler");
    EXPECT_STREQ(errorOf<ChannelError>(noHandler).what(),
                 "no_handler: no plugin answered getEgl on channel kestovan_gl");

    // A handler that returns nullopt gives the same code as no handler at all, so the code doesn't
    // tell the caller which of the two happened.
    callee.setMethodCallHandler(
            [](const MethodCall&) -> std::optional<Value> { return std::nullopt; });
    Outcome unknownMethod;
    caller.invokeMethod("frobnicate", Value(), record(unknownMethod));
    loop.runUntilIdle();
    EXPECT_EQ(errorOf<ChannelError>(unknownMethod).code(), "no_handler");
}

TEST_F(MethodChannelTest, HandlerErrorsBecomeErrorAnswers) {
    callee.setMethodCallHandler([](const MethodCall& call) -> std::optional<Value> {
        if (call.method == "a") {
            throw ChannelError("unknown_texture", "no texture 3", Value(3));
        }
        // This isn't a ChannelError and has no code to carry over, so the caller gets the code
        // "error" with the exception's text as the message.
        throw kit::ArgumentError("bad size");
    });
    Outcome a;
    Outcome b;
    caller.invokeMethod("a", Value(), record(a));
    caller.invokeMethod("b", Value(), record(b));
    loop.runUntilIdle();
    const ChannelError ea = errorOf<ChannelError>(a);
    EXPECT_EQ(ea.code(), "unknown_texture");
    EXPECT_EQ(ea.message(), "no texture 3");
    EXPECT_EQ(ea.details(), Value(3));
    const ChannelError eb = errorOf<ChannelError>(b);
    EXPECT_EQ(eb.code(), "error");
    EXPECT_EQ(eb.message(), "bad size");
}

TEST_F(MethodChannelTest, ValuesOutsideTheEncodingAreRefusedBeforeSending) {
    int calls = 0;
    callee.setMethodCallHandler([&](const MethodCall&) -> std::optional<Value> {
        ++calls;
        return Value();
    });
    struct Thing : kit::Object {};
    Outcome out;
    // The error comes out of invokeMethod itself, so neither the handler nor the callback runs.
    EXPECT_THROW(caller.invokeMethod("a", Value(std::make_shared<Thing>()), record(out)),
                 kit::TypeError);
    loop.runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(out.done);
}

TEST(InProcessMessenger, MessagesPendingWhenItGoesAreDropped) {
    kit::EventLoop loop{std::make_shared<kit::FakeClock>()};
    Outcome out;
    {
        InProcessMessenger messenger(loop);
        MethodChannel channel("kestovan_gl", messenger);
        channel.setMethodCallHandler(
                [](const MethodCall&) -> std::optional<Value> { return Value(1); });
        channel.invokeMethod("a", Value(), record(out));
    }
    // The loop outlives the messenger and runs with the message undelivered. The callback is
    // neither answered nor failed, so a caller that waits for it gets no sign of the loss.
    loop.runUntilIdle();
    EXPECT_FALSE(out.done);
}

} // namespace
} // namespace zgl
