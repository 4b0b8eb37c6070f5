#include "lib3d/math/Uuid.h"

#include "kit/Errors.h"

#include <array>
#include <bit>
#include <random>

namespace lib3d::math {

namespace {

const char* const kLengthError = "The provided buffer needs to have a length of 16.";

// A small, fast non-cryptographic generator (xoshiro256**, its state spread from the seed by
// splitmix64). Every node, geometry, material and texture draws 16 numbers from it, so a model's
// load makes hundreds of draws: a Mersenne Twister's refills showed in its profile.
class IdRandom {
public:
    explicit IdRandom(uint64_t seed) { this->seed(seed); }

    void seed(uint64_t seed) {
        for (uint64_t& word : state_) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }

    uint64_t next() {
        const uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = std::rotl(state_[3], 45);
        return result;
    }

private:
    uint64_t state_[4];
};

IdRandom& globalRandom() {
    // Made on first use, seeded by the platform, so identifiers differ from run to run.
    static IdRandom generator{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                              std::random_device{}()};
    return generator;
}

// One draw per byte; the top 8 bits of a draw are uniform over 0..255.
void drawInto(IdRandom& generator, uint8_t* bytes) {
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<uint8_t>(generator.next() >> 56);
    }
}

UuidBytes drawBytes(IdRandom& generator) {
    UuidBytes bytes(16);
    drawInto(generator, bytes.data());
    return bytes;
}

const std::array<std::array<char, 2>, 256>& byteToHex() {
    static const auto table = [] {
        std::array<std::array<char, 2>, 256> t{};
        const char* digits = "0123456789abcdef";
        for (int i = 0; i < 256; ++i) {
            t[i] = {digits[i >> 4], digits[i & 15]};
        }
        return t;
    }();
    return table;
}

} // namespace

UuidBytes UuidUtil::mathRNG(int64_t seed) {
    if (seed == -1) {
        return drawBytes(globalRandom());
    }
    IdRandom seeded(static_cast<uint64_t>(seed));
    return drawBytes(seeded);
}

void UuidUtil::seedGlobal(uint64_t seed) {
    globalRandom().seed(seed);
}

std::string Uuid::v4(const V4Options& options) {
    if (!hasInitV4_) {
        globalRNG_ =
                options_.grng ? options_.grng : UuidByteSource([] { return UuidUtil::mathRNG(); });
        hasInitV4_ = true;
    }
    UuidBytes bytes = options.rng ? options.rng() : globalRNG_();
    if (options.random) {
        bytes = *options.random;
    }
    // Checked before the version bits are set: a short list from an option must not be written past
    // its end.
    if (bytes.size() != 16) {
        throw kit::ArgumentError(kLengthError);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    return unparse(bytes);
}

void Uuid::unparseInto(const uint8_t* bytes, char* text) {
    const auto& hex = byteToHex();
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            *text++ = '-';
        }
        *text++ = hex[bytes[i]][0];
        *text++ = hex[bytes[i]][1];
    }
}

namespace {
std::string textOf(const uint8_t* bytes) {
    std::string text(36, '\0');
    Uuid::unparseInto(bytes, text.data());
    return text;
}
} // namespace

std::string Uuid::unparse(const UuidBytes& bytes) {
    if (bytes.size() != 16) {
        throw kit::ArgumentError(kLengthError);
    }
    return textOf(bytes.data());
}

void Uuid::globalV4Bytes(uint8_t* bytes) {
    drawInto(globalRandom(), bytes);
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
}

std::string Uuid::globalV4() {
    uint8_t bytes[16];
    globalV4Bytes(bytes);
    return textOf(bytes);
}

} // namespace lib3d::math
