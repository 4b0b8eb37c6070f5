/*
 * Checks the typed number arrays: construction, element access, bulk writes, copies, views and
 * disposal. A table of factories lets the same checks run over seven element types through the
 * shared base class, while other tests use the concrete classes directly for their operators and
 * typed results. Values take two routes into an array, integer writes that keep the low bits and
 * double writes that integer arrays accept for whole numbers alone, and the tests compare both.
 * Failure cases also check that an array keeps its former contents after a refused write. Disposal
 * ends element access, but the length can still be read.
 */
#include "gl/native_array/NativeArray.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace zgl {
namespace {

using Maker = std::function<std::shared_ptr<NativeArrayBase>(int64_t)>;

// One element type under test. The size in bytes gives the expected byte length and, for unsigned
// types, the largest value that -1 should read back as.
struct Kind {
    std::string name;
    Maker make;
    int64_t bytes;
};

// The names are more than labels. They must equal what className() returns, "Float32Array" is
// skipped by name in the integer test, and a leading 'U' marks a type as unsigned there, so a new
// row has to follow the same pattern.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
            {"Float32Array", [](int64_t n) { return std::make_shared<Float32Array>(n); }, 4},
            {"Uint8Array", [](int64_t n) { return std::make_shared<Uint8Array>(n); }, 1},
            {"Int8Array", [](int64_t n) { return std::make_shared<Int8Array>(n); }, 1},
            {"Uint16Array", [](int64_t n) { return std::make_shared<Uint16Array>(n); }, 2},
            {"Int16Array", [](int64_t n) { return std::make_shared<Int16Array>(n); }, 2},
            {"Uint32Array", [](int64_t n) { return std::make_shared<Uint32Array>(n); }, 4},
            {"Int32Array", [](int64_t n) { return std::make_shared<Int32Array>(n); }, 4},
    };
    return all;
}

// Throws for an unknown name, so a misspelt kind in a case table stops the test instead of handing
// back a null array.
std::shared_ptr<NativeArrayBase> make(const std::string& name, int64_t n) {
    for (const Kind& k : kinds()) {
        if (k.name == name) {
            return k.make(n);
        }
    }
    throw std::logic_error("no kind " + name);
}

// Integer arrays may not be assigned doubles through operator[]; the float array takes anything
// numeric.
static_assert(!std::is_assignable_v<Uint8Array::Ref, double>);
static_assert(std::is_assignable_v<Uint8Array::Ref, int>);
static_assert(std::is_assignable_v<Float32Array::Ref, int>);

TEST(NativeArray, NewArraysAreZeroFilledWithTheirSizes) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto a = k.make(5);
        EXPECT_EQ(a->className(), k.name);
        EXPECT_EQ(a->length(), 5);
        EXPECT_EQ(a->oneByteSize(), k.bytes);
        EXPECT_EQ(a->lengthInBytes(), 5 * k.bytes);
        ASSERT_NE(a->rawData(), nullptr);
        for (int64_t i = 0; i < 5; ++i) {
            EXPECT_EQ(a->getNumber(i), 0.0);
        }
        auto empty = k.make(0);
        EXPECT_EQ(empty->length(), 0);
        EXPECT_EQ(empty->lengthInBytes(), 0);
        EXPECT_TRUE(empty->toJson().empty());
        // In an empty array index 0 is already one past the end.
        EXPECT_THROW(empty->getNumber(0), kit::RangeError);
    }
    EXPECT_THROW(Uint8Array(-1), kit::RangeError);
}

// Built from bytes: the given bytes in order, zeros after them; a count past the array or below
// zero is refused before anything is read.
TEST(NativeArray, ArraysBuiltFromBytesHoldThemAndZeroTheRest) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Four 16-bit elements take exactly the 8 bytes given. Comparing raw memory keeps the check
    // independent of the machine's byte order.
    const auto whole = std::make_shared<Uint16Array>(4, InitialBytes{bytes, 8});
    EXPECT_EQ(std::memcmp(whole->rawData(), bytes, 8), 0);
    const float values[] = {1.5f, -2.25f};
    Float32Array floats(4, InitialBytes{values, sizeof values});
    EXPECT_EQ(floats.sublist(), (std::vector<double>{1.5, -2.25, 0, 0}));
    Uint8Array part(6, InitialBytes{bytes, 3});
    EXPECT_EQ(part.sublist(), (std::vector<int64_t>{1, 2, 3, 0, 0, 0}));
    // A null pointer is accepted as long as the count is 0; below, the same pointer with a count
    // of 1 is refused.
    Int8Array none(2, InitialBytes{nullptr, 0});
    EXPECT_EQ(none.sublist(), (std::vector<int64_t>{0, 0}));
    // Two 32-bit elements hold 8 bytes, so 9 is the smallest count that is too large.
    EXPECT_THROW(Uint32Array(2, InitialBytes{bytes, 9}), kit::RangeError);
    EXPECT_THROW(Uint8Array(2, InitialBytes{bytes, -1}), kit::RangeError);
    EXPECT_THROW(Uint8Array(2, InitialBytes{nullptr, 1}), kit::RangeError);

    // A copy function of the caller's copies the given bytes in memcpy's place; the rest is still
    // zero.
    size_t copied = 0;
    // The context pointer is handed through to the function, which adds up the bytes it was asked
    // to copy. A total of 3 shows that it receives the given count and not the array's length of
    // 5.
    const auto copy = [](void* out, const void* in, size_t count, void* context) {
        std::memcpy(out, in, count);
        *static_cast<size_t*>(context) += count;
    };
    Uint8Array hooked(5, InitialBytes{bytes, 3, copy, &copied});
    EXPECT_EQ(hooked.sublist(), (std::vector<int64_t>{1, 2, 3, 0, 0}));
    EXPECT_EQ(copied, 3u);
}

// Adopted memory is the array's own from then on (freed by dispose or the destructor, which the
// leak checker sees); a size that is not the array's, or no memory, is refused and nothing taken.
TEST(NativeArray, AnArrayTakesOverMemoryOfExactlyItsSize) {
    auto* memory = static_cast<uint8_t*>(std::malloc(4));
    ASSERT_NE(memory, nullptr);
    const uint8_t bytes[] = {9, 8, 7, 6};
    std::memcpy(memory, bytes, 4);
    for (const AdoptedMemory& wrong :
         {AdoptedMemory{memory, 3}, AdoptedMemory{memory, 5}, AdoptedMemory{nullptr, 4}}) {
        EXPECT_THROW(Uint8Array(4, wrong), kit::RangeError);
    }
    // A zero size is refused even though it matches an array of length 0, so the block stays with
    // the caller and can still be adopted below.
    EXPECT_THROW(Uint8Array(0, AdoptedMemory{memory, 0}), kit::RangeError);
    EXPECT_EQ(memory[0], 9); // still the caller's
    auto array = std::make_shared<Uint8Array>(4, AdoptedMemory{memory, 4});
    EXPECT_EQ(array->rawData(), memory);
    EXPECT_EQ(array->sublist(), (std::vector<int64_t>{9, 8, 7, 6}));
    // 300 - 256 = 44. Reading it through the original pointer shows that the array writes into the
    // adopted block and not into a copy.
    array->setAt(0, 300);
    EXPECT_EQ(memory[0], 44);
    // This frees the block, so memory must not be read from here on. The length outlives it.
    array->dispose();
    EXPECT_EQ(array->rawData(), nullptr);
    EXPECT_EQ(array->length(), 4);
    // Never disposed explicitly, so this block is released by the destructor.
    Uint8Array kept(2, AdoptedMemory{std::malloc(2), 2});
    EXPECT_EQ(kept.lengthInBytes(), 2);
}

TEST(NativeArray, IntegerWritesKeepTheLowBits) {
    struct Case {
        std::string kind;
        int64_t written;
        int64_t read;
    };
    // Each expected value is the written one reduced modulo 2^bits and then read as signed or
    // unsigned: 70000 - 65536 = 4464, -129 + 256 = 127, 200 - 256 = -56. The lowest int64 has only
    // its top bit set, so its low byte is 0.
    const std::vector<Case> cases = {
            {"Uint8Array", 300, 44},
            {"Uint8Array", -1, 255},
            {"Uint8Array", std::numeric_limits<int64_t>::min(), 0},
            {"Int8Array", 200, -56},
            {"Int8Array", -129, 127},
            {"Uint16Array", 70000, 4464},
            {"Uint16Array", -1, 65535},
            {"Int16Array", 40000, -25536},
            {"Uint32Array", -1, 4294967295},
            {"Uint32Array", 4294967296 + 5, 5},
            {"Int32Array", 4294967295, -1},
            {"Int32Array", 2147483648, -2147483648},
            {"Int32Array", std::numeric_limits<int64_t>::max(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " <- " + std::to_string(c.written));
        auto a = make(c.kind, 2);
        a->setInt(1, c.written);
        EXPECT_EQ(a->getValue(1), kit::Value(c.read));
        EXPECT_EQ(a->getNumber(0), 0.0) << "neighbour untouched";
        a->setNumber(0, static_cast<double>(c.written));
        // Beyond 2^53 a double may not hold the integer exactly. The largest int64 becomes 2^63,
        // whose low 32 bits are 0 and not those of -1, so the results are compared inside that
        // range alone. The write above still runs for every case and must not throw.
        if (c.written > -(int64_t(1) << 53) && c.written < (int64_t(1) << 53)) {
            EXPECT_EQ(a->getValue(0), kit::Value(c.read)) << "whole double takes the same path";
        }
    }

    // Whole doubles beyond int64 still keep their low bits.
    Uint32Array big(1);
    // 1e20 modulo 2^32 is 1661992960. The negative value gives the complement, 4294967296 -
    // 1661992960 = 2632974336.
    big.setNumber(0, 1e20);
    EXPECT_EQ(big[0], 1661992960);
    big.setNumber(0, -1e20);
    EXPECT_EQ(big[0], 2632974336);

    auto bytes = Uint8Array::from({300, -1});
    EXPECT_EQ((*bytes)[0], 44);
    EXPECT_EQ((*bytes)[1], 255);
    Uint16Array shorts(1);
    shorts[0] = 70000;
    EXPECT_EQ(shorts[0], 4464);
    Int32Array ints(1);
    ints[0] = 4294967295u;
    EXPECT_EQ(ints[0], -1);
}

TEST(NativeArray, CompoundOperatorsWrapLikeStores) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    Uint32Array u(1);
    u[0] = 4294967295u;
    // The exact sum does not fit in int64, so the addition itself has to wrap as well as the
    // store. In 32 bits it is -1 + -1 = -2, which reads as 4294967294.
    u[0] += kMax; // 2^32 - 1 + 2^63 - 1, low 32 bits
    EXPECT_EQ(u[0], 4294967294);
    u[0] -= kMin; // subtracting 2^63 leaves the low bits alone
    EXPECT_EQ(u[0], 4294967294);
    // Modulo 2^32 this is -2 * -1 = 2.
    u[0] *= kMax;
    EXPECT_EQ(u[0], 2);

    Int32Array i(1);
    i[0] = -1;
    i[0] -= kMax; // -2^63 wraps to 0 in 32 bits
    EXPECT_EQ(i[0], 0);
    i[0] = 3;
    // The product is a multiple of 2^63, so its low 32 bits are all zero.
    i[0] *= kMin;
    EXPECT_EQ(i[0], 0);
    i[0] = 2147483647;
    i[0] += 1;
    EXPECT_EQ(i[0], -2147483648);

    Uint8Array b(1);
    b[0] = 250;
    b[0] += 10;
    EXPECT_EQ(b[0], 4);

    Float32Array f(1);
    f[0] = 0.5;
    f[0] += 0.25;
    f[0] *= 4;
    f[0] -= 1;
    EXPECT_EQ(f[0], 2.0);
}

TEST(NativeArray, FloatWritesRoundToFloat32) {
    auto a = Float32Array::from({0.1});
    // Reading widens the stored float back to double, which exposes the rounding: this is the
    // float nearest to 0.1.
    EXPECT_EQ((*a)[0], 0.10000000149011612);

    const double fmax = std::numeric_limits<float>::max();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double written;
        double read;
    };
    // 1e-46 is less than half the smallest subnormal float and becomes 0. 16777217 is 2^24 + 1,
    // midway between two floats, and the tie goes to the even one, 2^24.
    const std::vector<Case> cases = {
            {fmax, fmax},
            {3.40282356e38, fmax}, // above the largest float but nearer to it than to 2^128
            {3.40282357e38, inf},  // past the midpoint: rounds away to infinity
            {-1e39, -inf},
            {inf, inf},
            {1e-46, 0.0},
            {16777217.0, 16777216.0},
    };
    Float32Array f(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        f[0] = c.written;
        EXPECT_EQ(f[0], c.read);
    }
    // NaN compares unequal to itself, so it cannot be a row of the table above.
    f.setNumber(0, std::nan(""));
    EXPECT_TRUE(std::isnan(f[0]));
}

TEST(NativeArray, IntegerArraysRejectNonIntegersAndStayUnchanged) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1.5};
    for (const Kind& k : kinds()) {
        if (k.name == "Float32Array") {
            continue;
        }
        SCOPED_TRACE(k.name);
        auto a = k.make(2);
        a->setInt(0, 7);
        for (double v : bad) {
            SCOPED_TRACE(v);
            EXPECT_THROW(a->setNumber(0, v), kit::TypeError);
            EXPECT_THROW(a->setValue(0, kit::Value(v)), kit::TypeError);
            // The first value is valid and the second is not. Storing while checking would leave 1
            // at index 0, so the 7 found there afterwards proves that the whole list is checked
            // before the first store.
            EXPECT_THROW(a->set(kit::List{1, v}), kit::TypeError);
            EXPECT_EQ(a->getNumber(0), 7);
            EXPECT_EQ(a->getNumber(1), 0) << "a failing set writes nothing";
        }
        EXPECT_THROW(a->setValue(0, kit::Value("1")), kit::TypeError);
        a->setNumber(1, -1.0);
        // -1 sets every bit: an unsigned type reads 2^(8 * bytes) - 1, for instance 255 for one
        // byte and 65535 for two, and a signed one reads -1.
        EXPECT_EQ(a->getNumber(1), k.name[0] == 'U' ? std::pow(2.0, 8 * k.bytes) - 1 : -1);
    }
}

TEST(NativeArray, SetWritesTheFittingPrefixOrNothing) {
    auto a = std::make_shared<Float32Array>(3);
    // The two values that do not fit are dropped without an error, and the returned reference is
    // the array itself, so calls can be chained.
    EXPECT_EQ(&a->set({1, 2, 3, 4, 5}), a.get());
    EXPECT_EQ(a->sublist(), (std::vector<double>{1, 2, 3}));

    auto b = std::make_shared<Uint8Array>(3);
    b->set({7}, 2);
    EXPECT_EQ(b->sublist(), (std::vector<int64_t>{0, 0, 7}));
    try {
        // Starting at index 2 only one slot is left, and here the surplus value makes the call
        // throw instead of being cut off. The 7 at index 2 must survive, which the check after
        // these calls confirms.
        b->set({8, 9}, 2);
        FAIL() << "set past the end succeeded";
    } catch (const kit::RangeError&) {
    }
    EXPECT_THROW(b->set({1}, -1), kit::RangeError);
    EXPECT_THROW(b->set({1}, 3), kit::RangeError);
    EXPECT_THROW(b->set(kit::List{1, 2}, 2), kit::RangeError);
    EXPECT_EQ(b->sublist(), (std::vector<int64_t>{0, 0, 7}));

    // A list may mix integers and whole doubles; 300 wraps to 44 and 2.0 is stored as 2.
    b->set(kit::List{300, 2.0}, 1);
    EXPECT_EQ(b->sublist(), (std::vector<int64_t>{0, 44, 2}));
    EXPECT_EQ(b->sublist(1, 2), (std::vector<int64_t>{44}));
    EXPECT_THROW(b->sublist(2, 1), kit::RangeError);
    EXPECT_THROW(b->sublist(0, 4), kit::RangeError);
}

TEST(NativeArray, ElementAccessOutsideTheArrayThrowsAndWritesNothing) {
    Int16Array a(3);
    a.set({1, 2, 3});
    // The nearest index on either side of the valid range, and the lowest int64, which would
    // overflow if it were negated or scaled to a byte offset.
    for (int64_t i : {int64_t(-1), int64_t(3), std::numeric_limits<int64_t>::min()}) {
        SCOPED_TRACE(i);
        EXPECT_THROW(a[i] = 9, kit::RangeError);
        EXPECT_THROW(a.setAt(i, 9), kit::RangeError);
        EXPECT_THROW(a.setInt(i, 9), kit::RangeError);
        EXPECT_THROW(static_cast<void>(std::as_const(a)[i]), kit::RangeError);
        EXPECT_THROW(a.toTypedList()[i] = 9, kit::RangeError);
    }
    EXPECT_EQ(a.sublist(), (std::vector<int64_t>{1, 2, 3}));
}

TEST(NativeArray, TypedListIsAViewOfTheSameMemory) {
    Uint16Array a(4);
    auto view = a.toTypedList();
    ASSERT_EQ(view.length(), 4);
    EXPECT_EQ(view.data(), a.data());
    view[2] = 500;
    EXPECT_EQ(a[2], 500);
    a[3] = 7;
    EXPECT_EQ(a.toTypedList()[3], 7);
    EXPECT_TRUE(Float32Array(0).toTypedList().empty());
}

TEST(NativeArray, CopyConvertsWithinANumberKindOnly) {
    auto shorts = Int16Array::from({-1, 300, 5, 6});
    Uint8Array bytes(3);
    // The source is longer than the target, so just its first three elements are taken, each
    // wrapped to a byte. A shorter source, as in the next copy, leaves the remaining elements as
    // they were.
    bytes.copy(*shorts);
    EXPECT_EQ(bytes.sublist(), (std::vector<int64_t>{255, 44, 5}));

    Uint32Array wide(6);
    wide.copy(bytes);
    EXPECT_EQ(wide.sublist(), (std::vector<int64_t>{255, 44, 5, 0, 0, 0}));

    Float32Array f(2);
    // Integers and floats do not mix in either direction, even though these bytes would all fit a
    // float exactly.
    EXPECT_THROW(f.copy(bytes), kit::TypeError);
    EXPECT_THROW(bytes.copy(f), kit::TypeError);
    EXPECT_EQ(bytes.sublist(), (std::vector<int64_t>{255, 44, 5}));

    auto g = Float32Array::from({1.5, 2.5, 3.5});
    f.copy(*g);
    EXPECT_EQ(f.sublist(), (std::vector<double>{1.5, 2.5}));
}

TEST(NativeArray, CloneOwnsItsMemory) {
    auto a = Uint8Array::from({1, 2, 3});
    std::shared_ptr<Uint8Array> c = a->clone();
    EXPECT_NE(c->data(), a->data());
    (*c)[0] = 99;
    EXPECT_EQ((*a)[0], 1);
    EXPECT_EQ(c->sublist(), (std::vector<int64_t>{99, 2, 3}));

    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto src = k.make(2);
        src->setInt(1, 5);
        auto copy = src->cloneArray();
        // The signed byte class's clone is the element-type class, for Int8Array too.
        EXPECT_EQ(copy->className(), k.name == "Int8Array" ? "NativeInt8Array" : k.name);
        EXPECT_EQ(copy->toJson(), src->toJson());
        // Disposing the source before reading the clone would expose memory shared between the
        // two.
        src->dispose();
        EXPECT_EQ(copy->getNumber(1), 5) << "disposing the source leaves the clone intact";
    }
    std::shared_ptr<NativeInt8Array> i8 = Int8Array(1).clone();
    EXPECT_EQ(i8->length(), 1);
}

TEST(NativeArray, DisposeReleasesOnceAndLeavesNoPointer) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto a = k.make(3);
        a->dispose();
        EXPECT_TRUE(a->disposed());
        EXPECT_EQ(a->rawData(), nullptr);
        a->dispose(); // the second one does nothing (and ASan would report a double free)
        EXPECT_EQ(a->length(), 3);
        EXPECT_THROW(a->getNumber(0), kit::StateError);
        EXPECT_THROW(a->setInt(0, 1), kit::StateError);
        // Even an empty list throws, so the disposed state is checked although there is nothing to
        // write.
        EXPECT_THROW(a->set(kit::List{}), kit::StateError);
        EXPECT_THROW(a->toJson(), kit::StateError);
        EXPECT_THROW(a->cloneArray(), kit::StateError);
        auto live = k.make(3);
        // A disposed array is refused both as the source and as the target of a copy.
        EXPECT_THROW(live->copy(*a), kit::StateError);
        EXPECT_THROW(a->copy(*live), kit::StateError);
    }
    Float32Array f(2);
    f.dispose();
    EXPECT_EQ(f.data(), nullptr);
    EXPECT_THROW(f.toTypedList(), kit::StateError);
    EXPECT_THROW(static_cast<void>(f[0]), kit::StateError);
}

TEST(NativeArray, JsonAndValuesKeepTheNumberKind) {
    auto ints = Int32Array(2);
    ints.set({-3, 4});
    EXPECT_EQ(ints.toJson(), (kit::List{-3, 4}));
    EXPECT_TRUE(ints.toJson()[0].isInt());
    auto floats = Float32Array::from({0.5, 2});
    // The 2 was given as an integer but comes back as a double: the array's type decides the
    // number kind, not the value.
    EXPECT_TRUE(floats->toJson()[1].isDouble());

    // The value holds the shared pointer itself. It can be fetched as its own class or as the base
    // class, and asking for a different array class yields null instead of throwing.
    kit::Value held(floats);
    EXPECT_EQ(held.get<Float32Array>(), floats);
    EXPECT_EQ(held.get<NativeArrayBase>(), floats);
    EXPECT_EQ(held.get<Uint8Array>(), nullptr);
}

} // namespace
} // namespace zgl
