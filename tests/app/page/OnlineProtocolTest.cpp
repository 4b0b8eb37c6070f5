// The game server's protocol as texts: the double text form, the request's exact JSON, the number
// and id grammar of replies, and the screen's and the console's forms of server texts.
#include "app/page/OnlineProtocol.h"

#include "kit/Json.h"
#include "support/FuzzFixtures.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace app::online {
namespace {

// Parses with the standard library, not with parseNumber, so doubleText is checked against an
// independent reader. The end pointer must reach the end of the text, which catches trailing
// characters that from_chars would just leave unread. A failed parse is reported but does not stop
// the test, and v then stays 0.
double readBack(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(ec, std::errc()) << text;
    EXPECT_EQ(end, text.data() + text.size()) << text;
    return v;
}

TEST(OnlineProtocolTest, EveryDoubleTextReadsBackToTheSameDouble) {
    constexpr double kMax = std::numeric_limits<double>::max();
    // The rows sit on both sides of each change of form: 1e-6 is written out while 9.99e-7 takes
    // an exponent, and 1e20 is written out while 1e21 takes one. Whole numbers without an exponent
    // end in ".0". The largest, smallest normal and smallest subnormal doubles close the range.
    const struct {
        double value;
        const char* text;
    } cases[] = {
            {0.0, "0.0"},
            {-0.0, "-0.0"},
            {-90.0, "-90.0"},
            {1.5, "1.5"},
            {0.1, "0.1"},
            {1e-6, "0.000001"},
            {9.99e-7, "9.99e-7"},
            {1e21, "1e+21"},
            {1e20, "100000000000000000000.0"},
            {123456789.125, "123456789.125"},
            {-2.5e-8, "-2.5e-8"},
            {kMax, "1.7976931348623157e+308"},
            {-kMax, "-1.7976931348623157e+308"},
            {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
            {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = doubleText(c.value);
        EXPECT_EQ(text, c.text);
        const double back = readBack(text);
        EXPECT_EQ(back, c.value);
        // -0.0 == 0.0 holds, so the comparison above cannot notice a lost minus sign on zero.
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
        // The reply grammar reads the same texts.
        EXPECT_EQ(parseNumber(text), c.value);
    }
}

// The server gets x, y and turn as JSON strings in the form doubleText gives, so -90 goes out as
// "-90.0" and 1e-7 as "1e-7". z is the fixed text "0", not "0.0".
TEST(OnlineProtocolTest, TheRequestIsCompactWithItsKeysInOrder) {
    Request r;
    r.name = "Ezra \"the\" scribe";
    r.x = 8.59;
    r.y = -90;
    r.turn = 1e-7;
    r.action = "wave";
    r.msg = {"shalom", "two words"};
    r.commands = {"who", "connecting"};
    EXPECT_EQ(requestText(r),
              R"({"name":"Ezra \"the\" scribe","x":"8.59","y":"-90.0","z":"0","turn":"1e-7",)"
              R"("action":"wave","msg":["shalom","two words"],"commands":["who","connecting"]})");
    // An empty request still carries all its keys, with empty strings and arrays in place of
    // left-out ones.
    EXPECT_EQ(
            requestText(Request{}),
            R"({"name":"","x":"0.0","y":"0.0","z":"0","turn":"0.0","action":"","msg":[],"commands":[]})");
    EXPECT_EQ(disconnectText("Ezra"), R"({"name":"Ezra","commands":["disconnect"]})");
    // A name with control characters is sent as entered, escaped as JSON.
    const kit::Value back = kit::parseJson(disconnectText("a\r\n\x1b"));
    EXPECT_EQ(back.asMap().find("name")->asString(), "a\r\n\x1b");
}

TEST(OnlineProtocolTest, ReplyNumbersFollowTheGrammar) {
    // More digits than the largest exponent a number can usefully carry: the mantissa's own order
    // is far from 0 and must count in full against the exponent.
    const std::string zeros(1'000'001, '0');
    // The value is decided by digits and exponent together. 1 after 1,000,001 zeros behind the
    // point is 1e-1000002, so with e1000100 it comes to 1e98, though the exponent alone would
    // overflow. Likewise 10000e305 is 1e309, too large, while 0.0001e312 is 1e308 and fits.
    const struct {
        std::string text;
        std::optional<double> value;
    } cases[] = {
            {"12", 12.0},
            {" 12.5 ", 12.5},
            {"\t-3\n", -3.0},
            {"+4", 4.0},
            {".5", 0.5},
            {"5.", 5.0},
            {"1e3", 1000.0},
            {"-2.5E-2", -0.025},
            {"1e+2", 100.0},
            {"", std::nullopt},
            {" ", std::nullopt},
            {"abc", std::nullopt},
            {"1.2.3", std::nullopt},
            {"0x10", std::nullopt},
            {"1e", std::nullopt},
            {"inf", std::nullopt},
            {"NaN", std::nullopt},
            {"Infinity", std::nullopt},
            {"1e999", std::nullopt},
            {"-1e400", std::nullopt},
            {"--1", std::nullopt},
            {"1 2", std::nullopt},
            {".", std::nullopt},
            {"+", std::nullopt},
            // Below the smallest double: zero, as any reader rounds it; subnormals stay.
            {"1e-400", 0.0},
            {"-1e-400", -0.0},
            {"0.00001e-320", 0.0},
            {"1000e-327", 0.0},
            {"1e-310", 1e-310},
            {"1e-99999999999999999999", 0.0},
            {"0.0001e312", 1e308},
            {"10000e305", std::nullopt},
            {"0." + zeros + "1e999999999", std::nullopt},
            {"-0." + zeros + "1e999999999", std::nullopt},
            {"1" + zeros + "e-999999999", 0.0},
            {"0." + zeros + "1e1000100", 1e98},
            {"1" + zeros + "e-1000100", 1e-99},
            {"0." + zeros + "e999999999", 0.0},
    };
    for (const auto& c : cases) {
        // Some texts are over a million bytes long, so the trace shows the first 40 and the size.
        SCOPED_TRACE("\"" + c.text.substr(0, 40) + "\" (" + std::to_string(c.text.size()) +
                     " bytes)");
        // An optional without a value equals only another without one, so a refused text cannot
        // pass as 0. The sign of a zero is not compared here.
        EXPECT_EQ(parseNumber(c.text), c.value);
    }
}

// The fuzz fixtures as a reply's number and as a server text: a finite number or nothing, and no
// control character (C0, DEL, C1) in either safe form.
TEST(OnlineProtocolTest, FuzzFixturesReadSafely) {
    const auto hasControl = [](const std::string& s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20.
            const auto b = static_cast<unsigned char>(s[i]);
            // In UTF-8 a C1 control is 0xC2 followed by 0x80 to 0x9F. The second byte alone proves
            // nothing: U+AC00 is EA B0 80 and ends in such a byte.
            const bool c1 = b == 0xC2 && i + 1 < s.size() &&
                            static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                            static_cast<unsigned char>(s[i + 1]) <= 0x9F;
            if (b < 0x20 || b == 0x7F || c1) {
                return true;
            }
        }
        return false;
    };
    const auto fixtures = zarvane::test::fuzzFixtures("online");
    // Without fixtures the loop below would pass without checking anything.
    EXPECT_FALSE(fixtures.empty());
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        if (const auto v = parseNumber(f.bytes)) {
            EXPECT_TRUE(std::isfinite(*v));
        }
        EXPECT_FALSE(hasControl(displayText(f.bytes, kNameChars)));
        EXPECT_FALSE(hasControl(consoleText(f.bytes)));
    }
}

TEST(OnlineProtocolTest, MessageIdsAreWholeNumbers) {
    // The expected value is true for an id below zero, false for zero or more, and empty for what
    // is no whole number. A double is refused even when whole, as -1.0 is. The 23-digit id does
    // not fit 64 bits, yet its sign must still be found.
    const struct {
        kit::Value id;
        std::optional<bool> below;
    } cases[] = {
            {kit::Value("-1"), true},
            {kit::Value(" -12 "), true},
            {kit::Value("0"), false},
            {kit::Value("-0"), false},
            {kit::Value("17"), false},
            {kit::Value("+3"), false},
            {kit::Value(int64_t{-1}), true},
            {kit::Value(int64_t{5}), false},
            {kit::Value("-99999999999999999999999"), true},
            {kit::Value("s1"), std::nullopt},
            {kit::Value("1.5"), std::nullopt},
            {kit::Value(""), std::nullopt},
            {kit::Value("-"), std::nullopt},
            {kit::Value(-1.0), std::nullopt},
            {kit::Value(true), std::nullopt},
            {kit::Value(), std::nullopt},
    };
    for (const auto& c : cases) {
        // Only the trace shows an absent value as null; idBelowZero gets it absent.
        SCOPED_TRACE(kit::toJsonText(c.id.isAbsent() ? kit::Value(nullptr) : c.id));
        EXPECT_EQ(idBelowZero(c.id), c.below);
    }
    EXPECT_EQ(idText(kit::Value(int64_t{-1})), "-1");
    EXPECT_EQ(idText(kit::Value("s7")), "s7");
}

TEST(OnlineProtocolTest, ServerTextsAreShownLiterallyAndPrintedEscaped) {
    // The literal is split because a hex escape takes every hex digit after it, so the "e" of
    // "end" would join \x9b.
    const std::string hostile = "%s%n\x1b[31mred\r\nnext\x7f\xc2\x9b"
                                "end";
    const std::string replacement = "\xEF\xBF\xBD";
    // Each control character becomes one U+FFFD, and the pair C2 9B counts as one character, which
    // makes five in all. The percent signs stay as they are.
    EXPECT_EQ(displayText(hostile, 100), "%s%n" + replacement + "[31mred" + replacement +
                                                 replacement + "next" + replacement + replacement +
                                                 "end");
    EXPECT_EQ(consoleText(hostile), "%s%n\\u001b[31mred\\u000d\\u000anext\\u007f\\u009bend");
    // Cut by characters, not bytes: a Hangul name of 40 syllables shows 32 and "…".
    std::string hangul;
    for (int i = 0; i < 40; ++i) {
        hangul += "\xEA\xB0\x80"; // U+AC00
    }
    const std::string shown = displayText(hangul, kNameChars);
    // Each syllable takes 3 bytes, so 96 of the 120 stay, and the ellipsis comes on top of the 32
    // characters.
    EXPECT_EQ(shown, hangul.substr(0, 32 * 3) + "\xE2\x80\xA6");
    // A text of just the limit's length is not cut and gets no ellipsis.
    EXPECT_EQ(displayText("exactly", 7), "exactly");
    EXPECT_EQ(displayText("", kNameChars), "");
    const std::string longText(5000, 'a');
    EXPECT_EQ(consoleText(longText), std::string(2000, 'a') + "\xE2\x80\xA6");
    // Nothing that a terminal would act on survives the console form.
    for (const char c : consoleText(hostile)) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_FALSE(u < 0x20 || u == 0x7f) << int(u);
    }
}

} // namespace
} // namespace app::online
