/*
 * Checks the standard codecs in both directions: literal byte strings pin the format, round trips
 * cover values at its edges, and broken input must raise an error. A message is one value, written
 * as a tag byte and its payload, with lists and maps nesting further values. The method codec
 * builds on the same value encoding, so its calls and answers are checked with the same kinds of
 * bytes. Bad bytes given to a decoder raise FormatError, while a value the encoder cannot write
 * raises TypeError, or RangeError when it is nested too deeply.
 */
#include "gl/platform/StandardMessageCodec.h"

#include "gl/platform/StandardMethodCodec.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace zgl {
namespace {

using kit::List;
using kit::Map;
using kit::Value;

TEST(StandardMessageCodec, KnownValuesEncodeToTheirExactBytes) {
    // The order is little-endian, so bit 32 is the lowest bit of the byte at index 4.
    const std::uint8_t big[] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}; // 2^32
    // In the double case the tag at offset 0 is followed by seven padding zeros, so the value
    // starts at offset 8. 1.0 is 0x3ff0000000000000, hence six zero bytes and then f0 3f.
    struct Case {
        const char* name;
        Value value;
        Bytes bytes;
    } cases[] = {
            {"null", Value(), {0}},
            {"true", Value(true), {1}},
            {"false", Value(false), {2}},
            {"int32", Value(1), {3, 1, 0, 0, 0}},
            {"negative int32", Value(-2), {3, 0xfe, 0xff, 0xff, 0xff}},
            {"int64",
             Value(std::int64_t{1} << 32),
             {4, big[0], big[1], big[2], big[3], big[4], 0, 0, 0}},
            {"double aligned to 8",
             Value(1.0),
             {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
            {"string", Value("hi"), {7, 2, 'h', 'i'}},
            {"list", Value(List{Value(true), Value("a")}), {12, 2, 1, 7, 1, 'a'}},
            {"map", Value(Map{{"a", Value(false)}}), {13, 1, 7, 1, 'a', 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are held against the same literal bytes. A round trip alone would miss a
        // mistake that encode and decode share.
        EXPECT_EQ(StandardMessageCodec::encode(c.value), c.bytes);
        EXPECT_EQ(StandardMessageCodec::decode(c.bytes), c.value);
    }
}

TEST(StandardMessageCodec, DoublesInsideAMessageAlignToItsStart) {
    // List tag, size, then the double's tag at offset 2: five padding bytes bring the value to
    // offset 8.
    const Bytes bytes = StandardMessageCodec::encode(Value(List{Value(0.5)}));
    // One byte each for list tag, size and double tag, five of padding and eight of value make 16.
    // The assertion is fatal because the checks below index up to byte 15.
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[2], StandardMessageCodec::kFloat64);
    EXPECT_EQ(bytes[15], 0x3f);
    EXPECT_EQ(StandardMessageCodec::decode(bytes).asList()[0].asDouble(), 0.5);
}

TEST(StandardMessageCodec, RoundTripKeepsKindsOrderAndExtremes) {
    Map nested{{"z", Value(1)}, {"a", Value(1.0)}, {"m", Value(List{})}, {"e", Value(Map{})}};
    // The strings sit around the size prefixes: 253 still fits the one-byte form, 254 is the first
    // to need the 16-bit form, and 70000 is past 65535. INT32_MAX + 1 is the first positive value
    // that needs the int64 form, and 5e-324 is the smallest subnormal double.
    const Value cases[] = {
            Value(std::numeric_limits<std::int64_t>::min()),
            Value(std::numeric_limits<std::int64_t>::max()),
            Value(std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1),
            Value(-0.0),
            Value(std::numeric_limits<double>::infinity()),
            Value(5e-324),
            Value(""),
            Value("\xea\xb0\x80 UTF-8 \xf0\x9f\x98\x80"),
            Value(std::string(253, 'x')),
            Value(std::string(254, 'x')),
            Value(std::string(70000, 'x')),
            Value(List{Value(), Value(List{Value(Map{{"k", Value(List{Value(2)})}})})}),
            Value(nested),
    };
    for (const Value& v : cases) {
        SCOPED_TRACE(v.typeName());
        const Value back = StandardMessageCodec::decode(StandardMessageCodec::encode(v));
        EXPECT_EQ(back, v);
        // Checked apart from equality, so a number that came back equal but as the other kind
        // would still fail.
        EXPECT_EQ(back.kind(), v.kind());
    }
    const Value back = StandardMessageCodec::decode(StandardMessageCodec::encode(Value(nested)));
    std::vector<std::string> keys;
    for (const auto& [key, value] : back.asMap()) {
        keys.push_back(key);
    }
    // The keys were inserted out of alphabetical order, so a map that sorted them on the way would
    // show here.
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "e"}));
    EXPECT_TRUE(back.asMap().find("z")->isInt());
    EXPECT_TRUE(back.asMap().find("a")->isDouble());
    // -0.0 compares equal to 0.0, so the loop above cannot notice a lost sign; signbit can.
    EXPECT_TRUE(std::signbit(
            StandardMessageCodec::decode(StandardMessageCodec::encode(Value(-0.0))).asDouble()));
}

TEST(StandardMessageCodec, LongSizesUseTheirPrefixes) {
    const Bytes mid = StandardMessageCodec::encode(Value(std::string(300, 'x')));
    // 300 is 0x012c, so the prefix 254 is followed by 2c 01. Likewise 70000 is 0x00011170, and 255
    // is followed by 70 11 01 00.
    EXPECT_EQ((Bytes{mid[0], mid[1], mid[2], mid[3]}), (Bytes{7, 254, 300 & 0xff, 300 >> 8}));
    const Bytes large = StandardMessageCodec::encode(Value(std::string(70000, 'x')));
    EXPECT_EQ((Bytes{large[1], large[2], large[3], large[4], large[5]}),
              (Bytes{255, 70000 & 0xff, (70000 >> 8) & 0xff, 70000 >> 16, 0}));
}

TEST(StandardMessageCodec, MalformedBytesAreFormatErrors) {
    // Pairs of a list tag and a size of 1 make kMaxDepth + 2 nested lists, and the null pushed
    // last fills the innermost one. The bytes are otherwise well formed, so only their depth can
    // be the reason for the refusal.
    Bytes deep(2 * (StandardMessageCodec::kMaxDepth + 2), StandardMessageCodec::kList);
    for (std::size_t i = 1; i < deep.size(); i += 2) {
        deep[i] = 1;
    }
    deep.push_back(0);
    // The huge sizes claim far more entries than the bytes behind them could hold. Of the text
    // cases, ff and c0 can never occur in UTF-8, and ed a0 80 would be the surrogate U+D800, which
    // UTF-8 excludes.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
            {"empty", {}},
            {"unknown tag", {5}},
            {"truncated int32", {3, 1, 0}},
            {"truncated double padding", {6, 0, 0}},
            {"string longer than the message", {7, 5, 'a'}},
            {"huge list size", {12, 255, 0xff, 0xff, 0xff, 0xff}},
            {"huge map size", {13, 255, 0xff, 0xff, 0xff, 0x0f, 0}},
            {"truncated 16-bit size", {7, 254, 1}},
            {"map key not a string", {13, 1, 3, 1, 0, 0, 0, 0}},
            {"trailing bytes", {0, 0}},
            {"too deep", deep},
            {"string not UTF-8", {7, 2, 0xff, 0xfe}},
            {"map key not UTF-8", {13, 1, 7, 1, 0xc0, 0}},
            {"list item not UTF-8", {12, 1, 7, 3, 0xed, 0xa0, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(StandardMessageCodec::decode(c.bytes), kit::FormatError);
    }
}

// The float and the bad map key show that the check reaches inside containers, not just the
// outermost value. Text that is not UTF-8 is a TypeError here but a FormatError when it is met
// while decoding.
TEST(StandardMessageCodec, ValuesOutsideTheEncodingAreRefused) {
    struct Thing : kit::Object {};
    EXPECT_THROW(StandardMessageCodec::encode(Value(std::make_shared<Thing>())), kit::TypeError);
    EXPECT_THROW(StandardMessageCodec::encode(Value(List{Value::of(3.5f)})), kit::TypeError);
    EXPECT_THROW(StandardMessageCodec::encode(Value("\xff\xfe")), kit::TypeError);
    EXPECT_THROW(StandardMessageCodec::encode(Value(Map{{"\xff", Value()}})), kit::TypeError);
}

TEST(StandardMessageCodec, NestingUpToTheLimitPassesAndOneMoreIsRefused) {
    // Wraps a null in the given number of one-item lists, so a depth of 2 gives [[null]].
    const auto nested = [](int depth) {
        Value v;
        for (int i = 0; i < depth; ++i) {
            v = Value(List{std::move(v)});
        }
        return v;
    };
    const Value deepest = nested(StandardMessageCodec::kMaxDepth);
    EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(deepest)), deepest);
    EXPECT_THROW(StandardMessageCodec::encode(nested(StandardMessageCodec::kMaxDepth + 1)),
                 kit::RangeError);
    // Hostile bytes far deeper than the limit: refused, never a stack overflow.
    Bytes bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes.insert(bytes.end(), {StandardMessageCodec::kList, 1});
    }
    bytes.push_back(StandardMessageCodec::kNull);
    EXPECT_THROW(StandardMessageCodec::decode(bytes), kit::FormatError);
}

TEST(StandardMethodCodec, CallsAndSuccessAnswersRoundTrip) {
    const MethodCall call{"getEgl", Value(Map{{"textureId", Value(7)}})};
    const MethodCall back =
            StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    EXPECT_EQ(back.method, "getEgl");
    EXPECT_EQ(back.arguments, call.arguments);
    // A call is the method name and then the arguments, two values back to back with no list
    // around them; absent arguments are written as a null.
    EXPECT_EQ(StandardMethodCodec::encodeMethodCall(MethodCall{"a", Value()}),
              (Bytes{7, 1, 'a', 0}));

    const Value answer(List{Value(1), Value(2)});
    EXPECT_EQ(
            StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(answer)),
            answer);
}

TEST(StandardMethodCodec, ErrorAnswersThrowTheirCodeMessageAndDetails) {
    const Bytes bytes =
            StandardMethodCodec::encodeErrorEnvelope("bad", "no such texture", Value(3));
    try {
        StandardMethodCodec::decodeEnvelope(bytes);
        // Without this, a decode that returned normally would skip the handler and the test would
        // pass unchecked.
        FAIL() << "no error thrown";
    } catch (const ChannelError& e) {
        EXPECT_EQ(e.code(), "bad");
        EXPECT_EQ(e.message(), "no such texture");
        EXPECT_EQ(e.details(), Value(3));
        EXPECT_STREQ(e.what(), "bad: no such texture");
    }
}

TEST(StandardMethodCodec, MalformedCallsAndAnswersAreFormatErrors) {
    // In turn: a name that is an int32, a name with no arguments after it, and a complete call
    // with one byte left over.
    const Bytes calls[] = {{3, 1, 0, 0, 0, 0}, {7, 1, 'a'}, {7, 1, 'a', 0, 0}};
    for (const Bytes& b : calls) {
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(b), kit::FormatError);
    }
    const Bytes answers[] = {{}, {2, 0}, {0, 0, 0}, {1, 3, 1, 0, 0, 0, 0, 0}};
    for (const Bytes& b : answers) {
        EXPECT_THROW(StandardMethodCodec::decodeEnvelope(b), kit::FormatError);
    }
}

} // namespace
} // namespace zgl
