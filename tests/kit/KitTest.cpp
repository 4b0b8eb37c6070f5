#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "kit/NumberText.h"
#include "kit/Value.h"

using namespace kit;

TEST(NumberText, PrintsIntegersBareAndRealsShortest) {
    const std::pair<double, const char*> cases[] = {
            {1.0, "1.0"},        {0.1, "0.1"},          {-2.5, "-2.5"},   {100.0, "100.0"},
            {1e21, "1e+21"},     {1.5e-7, "1.5e-7"},    {0.000001, "0.000001"},
            {123456789012345680000.0, "123456789012345680000.0"},
            {std::nan(""), "NaN"}, {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"},
            {0.10000000149011612, "0.10000000149011612"},
    };
    for (const auto& [v, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(numberText(v), text);
    }
    EXPECT_EQ(numberText(int64_t{42}), "42");
}

TEST(Checked, ConversionsThrowWhereUndefined) {
    EXPECT_EQ(toInt(-2.7), -2);
    EXPECT_EQ(floorToInt(-2.5), -3);
    EXPECT_EQ(roundToInt(2.5), 3);
    EXPECT_THROW(toInt(std::nan("")), UnsupportedError);
    EXPECT_THROW(floorToInt(INFINITY), UnsupportedError);
    EXPECT_THROW(toInt(1e19), UnsupportedError);
    EXPECT_EQ(shiftLeft(1, 63), uint64_t{1} << 63);
    EXPECT_EQ(shiftLeft(1, 64), 0u);
    EXPECT_EQ(bitAt(70), 0u);
    EXPECT_THROW(bitAt(-1), ArgumentError);
    const int64_t max = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(saturatingAdd(max, 1), max);
    EXPECT_EQ(saturatingAdd(-max, -5), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(saturatingMul(max, -2), std::numeric_limits<int64_t>::min());
}

TEST(OrderedMap, KeepsInsertionOrderThroughReassignAndErase) {
    Map m;
    m["b"] = 1;
    m["a"] = 2;
    m["c"] = 3;
    m["b"] = 4;
    m.erase("a");
    m["a"] = 5;
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(m.find("b")->asInt(), 4);
    EXPECT_EQ(m.find("zz"), nullptr);
}

struct Thing : Object {};
struct Other : Thing {};
struct Point {
    double x = 0;
};

TEST(Value, KindsObjectsAndSharedValues) {
    Value i = 1, d = 1.0, s = "x";
    EXPECT_TRUE(i.isInt());
    EXPECT_TRUE(d.isDouble());
    EXPECT_EQ(i, d);
    EXPECT_THROW(s.asInt(), TypeError);
    EXPECT_EQ(i.asDouble(), 1.0);

    auto other = std::make_shared<Other>();
    Value o = other;
    EXPECT_TRUE(o.is<Thing>());
    EXPECT_EQ(o.get<Thing>().get(), other.get());

    auto p = std::make_shared<Point>();
    Value pv = p;
    Value copy = pv;
    copy.as<Point>()->x = 3;
    EXPECT_EQ(p->x, 3); // math values are shared, as assignment in the design shares them
    EXPECT_FALSE(pv.is<Thing>());
    EXPECT_EQ(Value(std::shared_ptr<Point>()).kind(), Value::Kind::Absent);

    List list{1, 2};
    Value lv = list;
    Value lcopy = lv;
    lcopy.asList().push_back(3);
    EXPECT_EQ(lv.asList().size(), 2u); // lists are copied with the value
}

TEST(Value, SharedListsAreListsHeldByReference) {
    auto shared = std::make_shared<SharedList>(List{1, 2.5});
    Value a = shared;
    Value b = a;
    EXPECT_TRUE(a.isList());
    EXPECT_FALSE(Value(std::make_shared<Thing>()).isList());
    b.asList().push_back("x");
    EXPECT_EQ(a.asList().size(), 3u) << "both values hold the one list";
    EXPECT_EQ(a.sharedList(), shared.get());
    EXPECT_EQ(Value(List{}).sharedList(), nullptr);
    EXPECT_EQ(valueText(a), "[1, 2.5, x]");
    EXPECT_EQ(toJsonText(Map{{"l", a}}), R"({"l":[1,2.5,"x"]})");
    // Identity, as for every object: another list of equal content is another list.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Value(std::make_shared<SharedList>(shared->items)));
    EXPECT_NE(a, Value(shared->items));
}

TEST(Json, RoundTripsOrderAndKindsAndRefusesObjects) {
    Value v = parseJson(R"({"z":1,"a":[1.5,true,null,"s"],"m":{"k":2.0}})");
    EXPECT_EQ(v.asMap().keys(), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_TRUE(v.asMap().find("z")->isInt());
    EXPECT_TRUE(v.asMap().find("m")->asMap().find("k")->isDouble());
    EXPECT_EQ(toJsonText(v), R"({"z":1,"a":[1.5,true,null,"s"],"m":{"k":2.0}})");
    EXPECT_THROW(parseJson("{"), FormatError);

    Map withObject;
    withObject["o"] = std::make_shared<Thing>();
    EXPECT_THROW(jsonDeepCopy(withObject), TypeError);
    EXPECT_THROW(toJsonText(Value(std::nan(""))), TypeError);
}

TEST(Console, CaptureKeepsBlanksAndNests) {
    ConsoleCapture outer;
    console::log(" a ");
    {
        ConsoleCapture inner;
        console::log("b");
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"b"});
    }
    EXPECT_EQ(outer.lines(), std::vector<std::string>{" a "});
}
