// The configuration asset's checks: texts that fail the load, and items that are left out one by
// one with one console line each while the rest loads.
#include "ConfigFixture.h"

namespace engine::testing {
namespace {

// All rows go through one asset path in turn. Each load has to fail with a message that begins
// with that path and must leave no document behind. The two checks after the loop cover an asset
// that is absent and a lookup made with nothing loaded.
TEST_F(ConfigTest, UnusableTextsFailTheLoadNamingTheAsset) {
    // The last four rows are well-formed JSON that breaks one demand each: "objects" has to be
    // there and be a list, and "positions" has to be there and hold "staticpositions". The final
    // row shows that "poolpositions" does not stand in for the static list.
    const std::pair<const char*, const char*> rows[] = {
            {"not JSON", "{\"objects\": ["},
            // The reader refuses numbers beyond the doubles, so none reaches the checks.
            {"a number past the doubles",
             R"({"objects":[],"positions":{"staticpositions":[1e400]}})"},
            {"not an object", "[1, 2]"},
            {"no objects", R"({"positions":{"staticpositions":[]}})"},
            {"objects not a list", R"({"objects":{},"positions":{"staticpositions":[]}})"},
            {"no positions", R"({"objects":[]})"},
            {"no static positions", R"({"objects":[],"positions":{"poolpositions":[]}})"},
    };
    for (const auto& [what, text] : rows) {
        SCOPED_TRACE(what);
        assets->put(Config::path, text);
        // If the load succeeded, failure() would record a test failure and return an empty text,
        // so the prefix check below would fail as well.
        const std::string error = failure(Config::loadconfig());
        // rfind with start 0 can match only at index 0, so the result is 0 exactly when the
        // message begins with the path; a path further along gives npos.
        EXPECT_EQ(error.rfind("assets/config.json", 0), 0u) << error;
        EXPECT_EQ(Config::config(), nullptr);
    }
    assets->remove(Config::path);
    // Here the path may stand anywhere in the message, unlike in the rows above.
    EXPECT_NE(failure(Config::loadconfig()).find("assets/config.json"), std::string::npos);
    EXPECT_THROW(Config::getObjectByName("any"), kit::StateError);
}

// One faulty item in one of five lists beside a sound one; the line names the item's path.
struct Fault {
    // Picks the list that withItem() extends and the list whose length the test counts.
    const char* slot; // "entry", "part", "static", "group" or "pool"
    // Raw JSON, spliced in after the sound item, so it lands at index 1, the index the expected
    // lines name.
    const char* item;
    // Held without the "assets/config.json: " prefix, which the test puts in front.
    const char* line;  // empty: the item is sound and stays
    // One placement of "good" with one part gives 1; the sound "fire" row adds a second part to
    // "good" and so expects 2.
    size_t copies = 1; // static copies of "good" made afterwards
};

// Builds a document with one sound item in each of the five lists and adds the row's item to the
// list its slot names. For slot "static" and item 7, the static list becomes the sound placement
// followed by ", 7", and at() returns an empty text for the other four.
std::string withItem(const Fault& f) {
    auto at = [&f](const char* slot) {
        return std::string(f.slot) == slot ? ", " + std::string(f.item) : "";
    };
    return R"({"objects":[{"name":"good","object":[{"type":"pointlight"})" + at("part") + "]}" +
           at("entry") + R"(],"positions":{"staticpositions":[{"name":"good","p":[1,2]})" +
           at("static") +
           R"(],"poolpositions":[{"poolsize":2,"maxdistance":0,"positions":[{"name":"good","p":[1,2]})" +
           at("pool") + "]}" + at("group") + "]}}";
}

class ConfigFaultTest : public ConfigTest, public ::testing::WithParamInterface<Fault> {};

// Loads the document with the row's item in it, compares the console output and the length of the
// extended list, then builds the scene to show that the sound items still work.
TEST_P(ConfigFaultTest, AFaultyItemIsLeftOutWithOneLineAndTheRestLoads) {
    const Fault& f = GetParam();
    // Has to exist before the load, since the lines are written while the document is being
    // checked.
    kit::ConsoleCapture console;
    load(withItem(f));
    const std::string expected = *f.line ? std::string("assets/config.json: ") + f.line : "";
    // Comparing the whole list also catches a repeated or additional line, and for a sound item it
    // demands silence.
    EXPECT_EQ(console.lines(),
              expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    // An ignored item counts as kept: it stays in its list, so the length is 2 there too.
    const size_t kept = expected.empty() ? 2 : 1;
    kit::Map& positions = document()["positions"].asMap();
    kit::Map& group = positions["poolpositions"].asList()[0].asMap();
    const std::string slot = f.slot;
    kit::List& objects = document()["objects"].asList();
    // New items go in at the end, so index 0 is still the sound entry or group whichever row runs.
    const size_t count = slot == "entry"    ? objects.size()
                         : slot == "part"   ? objects[0].asMap()["object"].asList().size()
                         : slot == "static" ? positions["staticpositions"].asList().size()
                         : slot == "group"  ? positions["poolpositions"].asList().size()
                                            : group["positions"].asList().size();
    EXPECT_EQ(count, kept);

    // The sound items still make their light and their pool of two hidden copies.
    await(Config::createAllObjects(scene));
    await(Config::createPoolObjects(scene));
    EXPECT_EQ(copiesOf("good").size(), f.copies);
    // An assertion, because the next line indexes the pool. The row with the sound second group
    // expects one pool as well, as that group has no placements.
    ASSERT_EQ(Config::poolObjects().size(), 1u);
    EXPECT_EQ(Config::poolObjects()[0]->objects.size(), 2u);
}

// The rows without a line mark the limits of the checks: an ignored item's other fields may hold
// anything, null passes for "s", "t" and "n", a fourth value in "p" and a pool placement's "d" go
// unchecked, and 3.0 is a whole number while 2.5 is not.
INSTANTIATE_TEST_SUITE_P(
        Items, ConfigFaultTest,
        ::testing::Values(
                Fault{"entry", R"({"object":[]})", R"(objects[1]: missing "name")"},
                Fault{"entry", R"({"name":"x"})", R"(objects[1]: missing "object")"},
                Fault{"entry", R"({"name":3,"object":[]})", R"(objects[1]: "name" is not a text)"},
                Fault{"entry", "7", "objects[1]: not an object"},
                Fault{"entry", R"({"name":"x","ignore":"yes","object":[]})",
                      R"(objects[1]: "ignore" is not true or false)"},
                Fault{"entry", R"({"ignore":true,"object":"never read"})", ""},
                Fault{"part", R"({"type":"cube"})", R"(objects[0].object[1]: unknown type "cube")"},
                Fault{"part", R"({"s":2})", R"(objects[0].object[1]: missing "type")"},
                Fault{"part", R"({"type":"sprite","texture":"a.png","height":1})",
                      R"(objects[0].object[1]: missing "width")"},
                Fault{"part", R"({"type":"plane","texture":"a.png","width":"1","height":1})",
                      R"(objects[0].object[1]: "width" is not a number)"},
                Fault{"part", R"({"type":"plane","text":"Hi","backgroundcolor":"black"})",
                      R"(objects[0].object[1]: "backgroundcolor" is not a hexadecimal colour)"},
                Fault{"part", R"({"type":"pointlight","color":"#12345G"})",
                      R"(objects[0].object[1]: "color" is not a hexadecimal colour)"},
                Fault{"part", R"({"type":"model","filename":"m.glb","emissive":"#"})",
                      R"(objects[0].object[1]: "emissive" is not a hexadecimal colour)"},
                Fault{"part",
                      R"({"type":"sprite","texture":"a.png","width":1,"height":1,"ambient":1})",
                      R"(objects[0].object[1]: "ambient" is not true or false)"},
                Fault{"part", R"({"type":"fire","s":null,"t":null})", "", 2},
                Fault{"part", R"({"type":"model","ignore":true})", ""},
                Fault{"static", R"({"name":"good","p":[1]})",
                      R"(positions.staticpositions[1]: "p" holds fewer than two numbers)"},
                Fault{"static", R"({"name":"good","p":[1,"a"]})",
                      R"(positions.staticpositions[1]: "p" holds a value that is not a number)"},
                Fault{"static", R"({"name":"good","p":[1,2],"n":1e9})",
                      R"(positions.staticpositions[1]: "n" is above 10000)"},
                Fault{"static", R"({"name":"good","p":[1,2],"n":"many"})",
                      R"(positions.staticpositions[1]: "n" is not a number)"},
                Fault{"static", R"({"name":"good","p":[1,2],"d":"far"})",
                      R"(positions.staticpositions[1]: "d" is not a number)"},
                Fault{"static", R"({"p":[1,2]})",
                      R"(positions.staticpositions[1]: missing "name")"},
                Fault{"static", R"({"name":"good","p":[1,2,0,"further"],"n":0})", ""},
                Fault{"static", R"({"ignore":true,"p":"never read"})", ""},
                Fault{"group", R"({"poolsize":1e6,"maxdistance":0,"positions":[]})",
                      R"(positions.poolpositions[1]: "poolsize" is not a whole number in 0..1000)"},
                Fault{"group", R"({"poolsize":2.5,"maxdistance":0,"positions":[]})",
                      R"(positions.poolpositions[1]: "poolsize" is not a whole number in 0..1000)"},
                Fault{"group", R"({"poolsize":-1,"maxdistance":0,"positions":[]})",
                      R"(positions.poolpositions[1]: "poolsize" is not a whole number in 0..1000)"},
                Fault{"group", R"({"poolsize":2,"maxdistance":"far","positions":[]})",
                      R"(positions.poolpositions[1]: "maxdistance" is not a number)"},
                Fault{"group", R"({"poolsize":2,"maxdistance":0})",
                      R"(positions.poolpositions[1]: missing "positions")"},
                Fault{"group", R"({"poolsize":3.0,"maxdistance":0,"positions":[]})", ""},
                Fault{"pool", R"({"name":"good","p":[1,2],"rx":"wide"})",
                      R"(positions.poolpositions[0].positions[1]: "rx" is not a number)"},
                Fault{"pool", R"({"name":"good","p":[1,2],"n":null,"d":"never read"})", ""}));

} // namespace
} // namespace engine::testing
