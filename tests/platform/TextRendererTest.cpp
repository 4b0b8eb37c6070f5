// Text layout and painting: line breaking on a fixed-width measure, the fake's cells, and the
// SDL2_ttf renderer's refusals.
#include "platform/TextRenderer.h"

#include "kit/Errors.h"
#include "platform/detail/LineBreaker.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Lines = std::vector<std::string>;

// Ten pixels a character (a UTF-8 sequence counts once).
const detail::Measure tenPerCharacter = detail::fixedCells(10);

// The break is tested as a plain function with a made-up measure, so no font is involved and each
// limit divides neatly by ten.
TEST(TextLayout, LinesBreakAtWordsAndInsideWordsTooWide) {
    struct Case {
        const char* text;
        double maxwidth;
        Lines lines;
    };
    // At 90, "one two" (70) cannot take " three" (130 in all), and "three four" (100) is too wide
    // as well, so both words stand alone. At 50, "abcdefg" is cut after five characters and its
    // rest shares a line with the next word: "fg hi" is exactly 50, so a line may fill the limit.
    const Case cases[] = {
            {"short", 100, {"short"}},
            {"one two three four", 90, {"one two", "three", "four"}},
            {"a\n\nb", 100, {"a", "", "b"}},
            {"abcdefghij kl", 40, {"abcd", "efgh", "ij", "kl"}},
            {"abcdefg hi", 50, {"abcde", "fg hi"}},
            // A two-byte character is never split.
            {"\xC3\xA9\xC3\xA9\xC3\xA9", 20, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
            // At least one character a line, however narrow.
            {"abc", 5, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detail::breakLines(c.text, c.maxwidth, tenPerCharacter), c.lines);
    }
    // A wrapped text reports the maximum as its width, though its widest line "one two" is only
    // 70; the height is 3 lines of 12. Without wrapping, as in the next layout, the width is that
    // of the widest line, "abcd" at 40.
    const TextLayout wrapped = detail::layoutLines("one two three four", 90, 12, tenPerCharacter);
    EXPECT_EQ(wrapped.width, 90);
    EXPECT_EQ(wrapped.height, 36);
    const TextLayout natural = detail::layoutLines("ab\nabcd", 90, 12, tenPerCharacter);
    EXPECT_EQ(natural.width, 40);
}

TEST(TextLayout, TheFakePaintsCellsOverTheBackground) {
    FakeTextRenderer fake;
    TextStyle style;
    style.fontsize = 4;
    style.color = {255, 0, 0, 255};
    style.background = {0, 0, 255, 128};
    // The expected 4 by 8 image means cells 2 wide and 4 high at this font size: two cells for
    // "ab", two lines down.
    const TextLayout layout = fake.layout("ab\nc", style, 100);
    const TextPixels image = fake.render(layout, style);
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 8);
    auto at = [&](int x, int y) {
        const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // (3, 0) lies in the cell of "b". (3, 4) is on the second line, where "c" covers only x 0 and
    // 1, so the background shows with its own alpha of 128.
    EXPECT_EQ(at(3, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(3, 4), (std::vector<int>{0, 0, 255, 128})) << "past the short line";
    EXPECT_THROW(fake.layout("a", style, 0.5), kit::ArgumentError);
    // The width is valid again here, so the refusal can only come from the font size, as the one
    // before came from the width.
    style.fontsize = 0.5;
    EXPECT_THROW(fake.layout("a", style, 10), kit::ArgumentError);
}

TEST(TextLayout, AMissingFontIsNamed) {
    // The renderer is built outside the try block: a missing file must not throw here, only once a
    // layout needs the font.
    TtfTextRenderer renderer([](const std::string&) { return std::string("/nonexistent/x.ttf"); });
    try {
        renderer.layout("a", TextStyle{}, 100);
        FAIL();
    } catch (const kit::Error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/x.ttf"), std::string::npos);
    }
    // A plain name becomes a file in the bundle's font folder. A name with path parts gets the
    // same file as the empty name instead of being joined to the folder.
    const FontResolver fonts = bundleFonts("/game");
    EXPECT_EQ(fonts(""), "/game/assets/fonts/NanumMyeongjo.ttf");
    EXPECT_EQ(fonts("NanumGothic"), "/game/assets/fonts/NanumGothic.ttf");
    EXPECT_EQ(fonts("../../etc/passwd"), "/game/assets/fonts/NanumMyeongjo.ttf");
}

// Hangul takes three bytes a character: lines are cut between whole characters and stay within
// the maximum on the real font.
TEST(TextLayout, RealLinesOfHangulStayWithinTheMaximum) {
    TtfTextRenderer renderer([](const std::string&) {
        return std::string("/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf");
    });
    TextStyle style;
    style.fontsize = 20;
    // Three words of 5, 3 and 5 characters, separated by single spaces.
    const std::string text = "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 "
                             "\xEC\x97\xAC\xEB\x9F\xAC\xEB\xB6\x84 "
                             "\xEB\xB0\x98\xEA\xB0\x91\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4";
    const TextLayout layout = renderer.layout(text, style, 110);
    ASSERT_GE(layout.lines.size(), 2u);
    std::string joined;
    for (const auto& line : layout.lines) {
        // Laying a finished line out again under a huge maximum gives its natural width, since the
        // wrapped layout reports 110 whatever its lines measure.
        const TextLayout one = renderer.layout(line, style, 100000);
        EXPECT_LE(one.width, 110) << line;
        // A space would add one byte to the multiple of three, so this also demands that no line
        // holds two words.
        EXPECT_EQ(line.size() % 3, 0u) << "whole characters";
        // Joining with one space restores the text only if each break fell on a space and dropped
        // it.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(layout.width, 110);
    // Narrower than a word: cut inside it, still between whole characters.
    for (const auto& line : renderer.layout(text, style, 70).lines) {
        EXPECT_LE(renderer.layout(line, style, 100000).width, 70) << line;
        EXPECT_EQ(line.size() % 3, 0u) << line;
    }
    const TextPixels image = renderer.render(layout, style);
    EXPECT_EQ(image.width, 110);
    EXPECT_EQ(image.rgba.size(), size_t(image.width) * image.height * 4);
}

} // namespace
} // namespace platform
