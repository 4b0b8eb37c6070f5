#include "lib3d/math/Uuid.h"

#include "kit/Errors.h"
#include "lib3d/math/MathUtils.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace lib3d::math {
namespace {

// xxxxxxxx-xxxx-4xxx-Yxxx-xxxxxxxxxxxx in lower-case hex, Y one of 8, 9, a, b (checked by hand: a
// std::regex costs this test program more compile time than all its other tests).
bool isVersion4(const std::string& id) {
    const std::string shape = "________-____-4___-Y___-____________";
    if (id.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        const bool ok = shape[i] == '_'   ? hex
                        : shape[i] == 'Y' ? c == '8' || c == '9' || c == 'a' || c == 'b'
                                          : c == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

TEST(UuidTest, ManyIdentifiersAreVersion4AndDistinct) {
    for (const char* bad :
         {"", "0123456-789ab-4def-8123-0123456789ab", "01234567-89ab-3def-8123-0123456789ab",
          "01234567-89ab-4def-c123-0123456789ab", "01234567-89AB-4def-8123-0123456789ab"}) {
        EXPECT_FALSE(isVersion4(bad)) << bad;
    }
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        std::string id = MathUtils::generateUUID();
        ASSERT_TRUE(isVersion4(id)) << id;
        ASSERT_TRUE(seen.insert(id).second) << "repeated " << id;
    }
}

TEST(UuidTest, SeededGeneratorsRepeat) {
    EXPECT_EQ(UuidUtil::mathRNG(7), UuidUtil::mathRNG(7));
    EXPECT_NE(UuidUtil::mathRNG(7), UuidUtil::mathRNG(8));
    EXPECT_NE(UuidUtil::mathRNG(), UuidUtil::mathRNG());

    UuidUtil::seedGlobal(42);
    std::string first = MathUtils::generateUUID();
    std::string second = MathUtils::generateUUID();
    UuidUtil::seedGlobal(42);
    EXPECT_EQ(MathUtils::generateUUID(), first);
    EXPECT_EQ(MathUtils::generateUUID(), second);
    EXPECT_NE(first, second);
}

TEST(UuidTest, UnparseAndOptions) {
    UuidBytes bytes(16);
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 17);
    }
    EXPECT_EQ(Uuid::unparse(bytes), "00112233-4455-6677-8899-aabbccddeeff");
    // Version and variant bits are forced on the given bytes.
    EXPECT_EQ(Uuid().v4({.random = bytes}), "00112233-4455-4677-8899-aabbccddeeff");
    UuidBytes ones(16, 0xFF);
    EXPECT_EQ(Uuid({.grng = [&] { return ones; }}).v4(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(Uuid().v4({.rng = [] { return UuidBytes(16, 0); }}),
              "00000000-0000-4000-8000-000000000000");

    // The maker picks its default source once, on its first identifier; a given "random" list
    // replaces the drawn bytes, but the source has been called all the same.
    int draws = 0;
    Uuid maker({.grng = [&] {
        ++draws;
        return ones;
    }});
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(maker.v4({.random = bytes}), "00112233-4455-4677-8899-aabbccddeeff");
    EXPECT_EQ(draws, 1);
    maker.v4();
    EXPECT_EQ(draws, 2);

    UuidBytes shortList(15);
    for (const auto& call : {std::function<void()>([&] { Uuid::unparse(shortList); }),
                             std::function<void()>([&] { Uuid().v4({.random = UuidBytes(3)}); })}) {
        try {
            call();
            FAIL() << "no error";
        } catch (const kit::ArgumentError& e) {
            EXPECT_STREQ(e.what(), "The provided buffer needs to have a length of 16.");
        }
    }
}

} // namespace
} // namespace lib3d::math
