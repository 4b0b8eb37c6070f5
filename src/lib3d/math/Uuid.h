#pragma once
// Version-4 identifier texts and their source of random bytes. Every scene node, geometry,
// material, texture and skeleton takes its identifier from here through MathUtils::generateUUID.
// The byte source is one process-wide, non-cryptographic generator, seeded once from the platform
// (tests may re-seed it).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lib3d::math {

using UuidBytes = std::vector<uint8_t>;
// A source of random bytes; its arguments are bound into the closure by the caller.
using UuidByteSource = std::function<UuidBytes()>;

// The random bytes behind identifiers (class-level only); owns the process-wide generator.
class UuidUtil {
public:
    // 16 bytes, each drawn uniformly from 0..255. A seed of -1 draws from the process-wide
    // generator; any other seed draws from a new generator seeded with it, so equal seeds give
    // equal bytes.
    static UuidBytes mathRNG(int64_t seed = -1);

    // Re-seeds the process-wide generator, so that a test can make the identifiers of a run repeat.
    static void seedGlobal(uint64_t seed);
};

// Construction options of a Uuid maker.
struct UuidOptions {
    // The maker's default byte source; absent means UuidUtil::mathRNG with its default seed.
    UuidByteSource grng = {};
};

// Options of one Uuid::v4 call.
struct UuidV4Options {
    // Bytes to use instead of the drawn ones (the byte source is still called first).
    std::optional<UuidBytes> random = {};
    // A byte source for this one call instead of the maker's default.
    UuidByteSource rng = {};
};

// A maker of version-4 identifiers; it picks its byte source on first use and keeps it.
class Uuid {
public:
    using Options = UuidOptions;
    using V4Options = UuidV4Options;

    Uuid() = default;
    explicit Uuid(Options options) : options_(std::move(options)) {}

    // A version-4 identifier text: 8-4-4-4-12 lower-case hexadecimal digits.
    std::string v4(const V4Options& options = {});

    // The 36-character text of 16 bytes; ArgumentError when there are not exactly 16.
    static std::string unparse(const UuidBytes& bytes);

    // What a new maker's v4() gives, drawn from the process-wide generator without the byte list
    // (every node, geometry and material takes one).
    static std::string globalV4();
    // The same identifier as its 16 bytes, without making its text.
    static void globalV4Bytes(uint8_t* bytes);
    // Writes the 36 characters of the text of 16 bytes to `text`.
    static void unparseInto(const uint8_t* bytes, char* text);

private:
    Options options_;
    bool hasInitV4_ = false;
    UuidByteSource globalRNG_;
};

} // namespace lib3d::math
