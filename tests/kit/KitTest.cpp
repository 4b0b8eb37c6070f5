#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "kit/NumberText.h"
#include "kit/Utf8.h"
#include "kit/Value.h"
#include "kit/detail/JsonLibraryReader.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string_view>
#include <type_traits>

using namespace kit;

TEST(NumberText, PrintsIntegersBareAndRealsShortest) {
    const std::pair<double, const char*> cases[] = {
            {1.0, "1.0"},
            {0.1, "0.1"},
            {-2.5, "-2.5"},
            {100.0, "100.0"},
            {1e21, "1e+21"},
            {1.5e-7, "1.5e-7"},
            {0.000001, "0.000001"},
            {123456789012345680000.0, "123456789012345680000.0"},
            {std::nan(""), "NaN"},
            {INFINITY, "Infinity"},
            {-INFINITY, "-Infinity"},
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

TEST(OrderedMap, LookupsStayRightAcrossEveryMapSize) {
    // Small maps are searched in order, larger ones through an index: growing, erasing and
    // copying across the boundary and as the index grows must not lose or misplace a key.
    for (int n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        Map m;
        std::vector<std::string> expected;
        for (int i = 0; i < n; ++i) {
            m["k" + std::to_string(i)] = i;
            expected.push_back("k" + std::to_string(i));
        }
        for (int i = 0; i < n; i += 3) {
            EXPECT_TRUE(m.erase("k" + std::to_string(i)));
            expected.erase(std::find(expected.begin(), expected.end(), "k" + std::to_string(i)));
        }
        m["k0"] = 100;
        expected.push_back("k0");
        const Map copy = m;
        Map moved = Map(copy);
        Map assigned{{"x", 1}};
        assigned = copy;
        for (const Map* map : {static_cast<const Map*>(&m), &copy, static_cast<const Map*>(&moved),
                               static_cast<const Map*>(&assigned)}) {
            EXPECT_EQ(map->keys(), expected);
            for (int i = 1; i < n; ++i) {
                const Value* v = map->find("k" + std::to_string(i));
                ASSERT_EQ(v != nullptr, i % 3 != 0);
                if (v) {
                    EXPECT_EQ(v->asInt(), i);
                }
            }
            EXPECT_EQ(map->find("k0")->asInt(), 100);
            EXPECT_FALSE(map->contains("missing"));
        }
    }
}

// Keys that all land in one stretch of a table addressed by the low bits of a fixed hash, as a
// sender who knows the hash can choose them.
std::vector<std::string> keysInOneStretch(size_t n, size_t slots) {
    std::vector<std::string> keys;
    for (uint64_t i = 0; keys.size() < n; ++i) {
        std::string key = "k" + std::to_string(i);
        if ((std::hash<std::string_view>{}(key) & (slots - 1)) < 16) {
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

TEST(OrderedMap, NoFixedKeysPileUpInTheIndex) {
    // 2000 keys take a table of 4096 slots. With a fixed hash they would form one run and each
    // lookup would walk up to 2000 slots; with a per-process key the longest walk stays short
    // (past a few hundred only with a chance far below any that matters).
    const std::vector<std::string> keys = keysInOneStretch(2000, 4096);
    Map inserted;
    std::string text = "{";
    for (size_t i = 0; i < keys.size(); ++i) {
        inserted[keys[i]] = static_cast<int64_t>(i);
        text += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
    }
    const Value read = parseJson(text + "}");
    for (const Map* map : {static_cast<const Map*>(&inserted), &read.asMap()}) {
        EXPECT_LT(map->longestProbe(), 200u);
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_NE(map->find(keys[i]), nullptr);
            EXPECT_EQ(map->find(keys[i])->asInt(), static_cast<int64_t>(i));
        }
    }
}

// A value that counts its copies.
struct Counted {
    static inline int copies = 0;
    Counted() = default;
    Counted(const Counted&) { ++copies; }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted&) {
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
};

TEST(OrderedMap, KeysAreConstAndValuesMoveWhenTheMapGrowsOrShrinks) {
    static_assert(std::is_const_v<std::remove_reference_t<decltype(Map().begin()->first)>>);
    OrderedMap<std::string, Counted> m;
    for (int i = 0; i < 100; ++i) {
        m["a long key that does not fit in place " + std::to_string(i)];
    }
    for (int i = 0; i < 100; i += 7) {
        m.erase("a long key that does not fit in place " + std::to_string(i));
    }
    EXPECT_EQ(Counted::copies, 0);
    EXPECT_EQ(m.size(), 85u);
    EXPECT_TRUE(m.contains("a long key that does not fit in place 99"));
    EXPECT_FALSE(m.contains("a long key that does not fit in place 98"));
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
    EXPECT_EQ(p->x, 3); // math values are shared: assigning one shares the instance
    EXPECT_FALSE(pv.is<Thing>());
    EXPECT_EQ(Value(std::shared_ptr<Point>()).kind(), Value::Kind::Absent);
    // peek gives what get gives, without a share.
    EXPECT_EQ(pv.peek<Point>(), p.get());
    EXPECT_EQ(o.peek<Thing>(), other.get());
    EXPECT_EQ(pv.peek<Thing>(), nullptr);
    EXPECT_EQ(i.peek<Point>(), nullptr);

    // Assignment keeps each kind: a real in place, an integer or a bool as itself.
    Value a = p;
    a = 2.5;
    EXPECT_TRUE(a.isDouble());
    EXPECT_EQ(a.asDouble(), 2.5);
    a = 3;
    EXPECT_TRUE(a.isInt());
    a = true;
    EXPECT_EQ(a.kind(), Value::Kind::Bool);
    a = 0.5;
    EXPECT_TRUE(a.isDouble());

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
    EXPECT_EQ(jsonDeepCopy(v), v);
    // Kinds and key order too (Value's equality takes 2 and 2.0 as equal).
    EXPECT_EQ(toJsonText(jsonDeepCopy(v)), toJsonText(v));
    EXPECT_TRUE(jsonDeepCopy(Map{}).isMap());
    EXPECT_TRUE(jsonDeepCopy(Map{}).asMap().empty());
}

// Each text read to the value and kind it must give: numbers exact and integers kept apart from
// reals, escapes decoded, a repeated key in its first place with its last value.
TEST(Json, ReadsValuesExactly) {
    const struct {
        std::string text;
        Value expected;
        Value::Kind kind;
    } cases[] = {
            {"0", Value(0), Value::Kind::Int},
            {"-0", Value(0), Value::Kind::Int},
            {" -12 ", Value(-12), Value::Kind::Int},
            {"9223372036854775807", Value(INT64_MAX), Value::Kind::Int},
            {"-9223372036854775808", Value(INT64_MIN), Value::Kind::Int},
            // Past the signed range the nearest real.
            {"9223372036854775808", Value(9223372036854775808.0), Value::Kind::Double},
            {"18446744073709551615", Value(18446744073709551615.0), Value::Kind::Double},
            {"-9223372036854775809", Value(-9223372036854775809.0), Value::Kind::Double},
            {"123456789012345678901234567890", Value(1.2345678901234568e29), Value::Kind::Double},
            {"-0.0", Value(-0.0), Value::Kind::Double},
            {"0.1", Value(0.1), Value::Kind::Double},
            {"2.0", Value(2.0), Value::Kind::Double},
            {"1E5", Value(1e5), Value::Kind::Double},
            {"1e-400", Value(0.0), Value::Kind::Double},
            {"4.9e-324", Value(4.9e-324), Value::Kind::Double},
            {"1.7976931348623157e308", Value(1.7976931348623157e308), Value::Kind::Double},
            {"2.2250738585072011e-308", Value(2.2250738585072011e-308), Value::Kind::Double},
            {R"("\"\\\/\b\f\n\r\t")", Value("\"\\/\b\f\n\r\t"), Value::Kind::String},
            {R"("\u0041\u00e9\u20AC\ud83d\ude00")", Value("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"),
             Value::Kind::String},
            {R"("a\u0000b")", Value(std::string("a\0b", 3)), Value::Kind::String},
            {"\xEF\xBB\xBF [true, false, null]", Value(List{true, false, Value()}),
             Value::Kind::List},
            {R"({"a":1,"b":2,"a":{"c":[]}})", Value(Map{{"a", Map{{"c", List{}}}}, {"b", 2}}),
             Value::Kind::Map},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value v = parseJson(c.text);
        EXPECT_EQ(v.kind(), c.kind);
        EXPECT_EQ(v, c.expected);
        if (c.kind == Value::Kind::Double) {
            EXPECT_EQ(std::signbit(v.asDouble()), std::signbit(c.expected.asDouble()));
        }
    }
    EXPECT_EQ(parseJson(R"({"a":1,"b":2,"a":3})").asMap().keys(),
              (std::vector<std::string>{"a", "b"}));
    // The same in a map large enough to be indexed, and every key found through the index.
    const Value large =
            parseJson(R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"a":10})");
    EXPECT_EQ(large.asMap().keys(),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    EXPECT_EQ(*large.asMap().find("a"), Value(10));
    EXPECT_EQ(*large.asMap().find("i"), Value(9));
    EXPECT_EQ(large.asMap().find("j"), nullptr);
}

// Runs of white space of every length up to a few vector widths, before, between and after
// values, read as one byte at a time would read them; a form feed in a run is not white space.
TEST(Json, WhiteSpaceRunsOfAnyLength) {
    const std::string kinds = " \t\r\n";
    for (size_t n = 0; n <= 40; ++n) {
        SCOPED_TRACE(n);
        std::string ws;
        for (size_t i = 0; i < n; ++i) {
            ws += kinds[i % kinds.size()];
        }
        EXPECT_EQ(parseJson(ws + "{" + ws + "\"a\"" + ws + ":" + ws + "[1," + ws + "2]" + ws + "}" +
                            ws),
                  Value(Map{{"a", List{1, 2}}}));
        if (n > 0) {
            std::string bad = ws;
            bad[n / 2] = '\f';
            EXPECT_THROW(parseJson("[1," + bad + "2]"), FormatError);
            EXPECT_THROW(parseJson("[1]" + bad), FormatError);
        }
    }
}

// What is not JSON fails with the reader's message, which names the place and the fault.
TEST(Json, MalformedTextFailsNamingWhereAndWhy) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
            {"", "syntax error while parsing value - unexpected end of input"},
            {"[1,]", "line 1, column 4: syntax error while parsing value - unexpected ']'"},
            {"{\"a\" 1}", "line 1, column 6: syntax error while parsing object separator"},
            {"[1]x", "line 1, column 4: syntax error while parsing value - invalid literal"},
            {"\n tru", "line 2, column 5: syntax error while parsing value - invalid literal"},
            {"01", "syntax error while parsing value - unexpected number literal"},
            {"1.", "invalid number; expected digit after '.'"},
            {"1e400", "number overflow parsing '1e400'"},
            {R"("\x")", "invalid string: forbidden character after backslash"},
            {R"("\ud83d")", "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
            {R"("\ude00")", "surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
            {"\"a\tb\"", "invalid string: control character U+0009 (HT) must be escaped"},
            {"\"\xed\xa0\x80\"", "invalid string: ill-formed UTF-8 byte"},
            {"\xEF\xBB{}", "invalid BOM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseJson(c.text);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("FormatError: [json.exception.", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
    // The library's reader stops at a NUL byte as at the end of the text; a NUL after a document
    // (and whatever follows it) is refused too, by both readers alike.
    using namespace std::string_literals;
    const struct {
        std::string text;
        size_t byte;
    } afterNul[] = {{"1\0x"s, 1}, {"{\"a\":1}\0{\"b\":"s, 7}, {"[1] \0"s, 4}, {"\"s\"\0"s, 3}};
    for (const auto& c : afterNul) {
        SCOPED_TRACE(c.byte);
        for (const auto read : {parseJson, detail::parseJsonWithLibrary}) {
            try {
                read(c.text);
                ADD_FAILURE() << "no error";
            } catch (const FormatError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "FormatError: unexpected NUL byte after the JSON value at byte " +
                                  std::to_string(c.byte));
            }
        }
    }
    // The depth check comes first, even after a fault elsewhere, and names the bracket.
    const std::string deep = std::string(kMaxNestingDepth, '[');
    for (const std::string& text : {"[" + deep, "[1 2" + deep, "\xEF\xBB\xBF[" + deep}) {
        SCOPED_TRACE(text.substr(0, 8));
        try {
            parseJson(text);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "FormatError: JSON nested deeper than 256 levels at byte " +
                              std::to_string(text.size() - 1));
        }
    }
}

TEST(Json, NestingIsCappedOnReadAndWrite) {
    // Far deeper than the limit: a clean FormatError naming it, never a stack overflow.
    for (const char* open : {"[", "{\"a\":"}) {
        SCOPED_TRACE(open);
        std::string text;
        for (int i = 0; i < 100000; ++i) {
            text += open;
        }
        try {
            parseJson(text);
            FAIL() << "no error";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(std::to_string(kMaxNestingDepth)),
                      std::string::npos)
                    << e.what();
        }
    }
    const auto nested = [](int depth) {
        std::string text(depth, '[');
        return text + std::string(depth, ']');
    };
    EXPECT_EQ(toJsonText(parseJson(nested(kMaxNestingDepth))), nested(kMaxNestingDepth));
    EXPECT_THROW(parseJson(nested(kMaxNestingDepth + 1)), FormatError);
    // Brackets inside strings do not count.
    EXPECT_EQ(parseJson("[\"" + std::string(1000, '[') + "\\\"\"]").asList()[0].asString(),
              std::string(1000, '[') + "\"");

    Value deep;
    for (int i = 0; i < kMaxNestingDepth + 1; ++i) {
        deep = Value(List{std::move(deep)});
    }
    EXPECT_THROW(toJsonText(deep), TypeError);
    EXPECT_THROW(jsonDeepCopy(deep), TypeError);
}

TEST(Json, TextThatIsNotUtf8FailsWithAKitError) {
    const std::string bad = "\xff\xfe";
    const Value cases[] = {Value(bad), Value(List{Value("ok"), Value(bad)}),
                           Value(Map{{"k", Value(bad)}}), Value(Map{{bad, Value(1)}})};
    for (const Value& v : cases) {
        SCOPED_TRACE(valueText(v));
        EXPECT_THROW(toJsonText(v), TypeError);
        EXPECT_THROW(toJsonText(v, 2), TypeError);
        EXPECT_THROW(jsonDeepCopy(v), TypeError);
    }
    EXPECT_THROW(parseJson("\"\xff\xfe\""), FormatError);
    // Well-formed multi-byte text passes untouched.
    const std::string good = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    EXPECT_EQ(parseJson(toJsonText(Value(good))).asString(), good);
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
            {"", true},
            {"plain", true},
            {"\xc2\x80", true},          // U+0080
            {"\xdf\xbf", true},          // U+07FF
            {"\xe0\xa0\x80", true},      // U+0800
            {"\xed\x9f\xbf", true},      // U+D7FF
            {"\xee\x80\x80", true},      // U+E000
            {"\xf0\x90\x80\x80", true},  // U+10000
            {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
            {"\x80", false},             // stray continuation
            {"\xc0\x80", false},         // overlong NUL
            {"\xc1\xbf", false},         // overlong
            {"\xe0\x9f\xbf", false},     // overlong three bytes
            {"\xed\xa0\x80", false},     // surrogate
            {"\xf0\x8f\xbf\xbf", false}, // overlong four bytes
            {"\xf4\x90\x80\x80", false}, // above U+10FFFF
            {"\xf5\x80\x80\x80", false}, // lead byte out of range
            {"\xe2\x82", false},         // truncated
            {"\xe2\x28\xa1", false},     // bad continuation
            {"\xff\xfe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
    }
    // Long ASCII runs are skipped in words: a fault at any offset within or after them is found.
    for (size_t at = 0; at < 40; ++at) {
        std::string text(40, 'a');
        text[at] = '\x80';
        SCOPED_TRACE(at);
        const auto bad =
                firstInvalidUtf8({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        ASSERT_TRUE(bad.has_value());
        EXPECT_EQ(*bad, at);
        text[at] = 'b';
        text += "\xe2\x82\xac";
        EXPECT_TRUE(isValidUtf8(text));
    }
}

TEST(Value, SizesConvert) {
    EXPECT_EQ(Value(size_t{7}).asInt(), 7);
    EXPECT_TRUE(Value(std::numeric_limits<uint64_t>::max()).isDouble());
    EXPECT_EQ(Value(uint64_t{1} << 63).asDouble(), 9223372036854775808.0);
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
