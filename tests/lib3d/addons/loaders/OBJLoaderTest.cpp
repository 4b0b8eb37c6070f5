/*
 * Checks the OBJ reader from the bottom up. The first tests call the number and text helpers
 * directly; the later ones parse short inline OBJ files with parseObj and compare the objects,
 * vertex attributes, draw groups and materials that come out, or compare the message that
 * parseError returns. The creator tests cover materials supplied from outside, three ways:
 * answered at once, failed, and answered late. Each test builds its own input, and many prepend
 * the same four-vertex square and append the statements under test.
 */
#include "kit/Console.h"
#include "lib3d/addons/loaders/ObjTestSupport.h"
#include "lib3d/addons/loaders/detail/WavefrontText.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/PointsMaterial.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace lib3d::loaders {
namespace {

using testing::parseError;
using testing::parseObj;
using testing::values;

const char* kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// For objects with a single material. A mesh split into draw groups holds a list instead, which
// has to be read through asList().
lib3d::Material& materialOf(const lib3d::Object3D& object) {
    return *object.material.as<lib3d::Material>();
}

// Two strictness levels are checked: parseDecimal and parseInteger must use up the whole text,
// while scanDecimal takes the longest literal at the start and reports where it stopped.
TEST(OBJLoaderText, NumbersAreDecimalLiteralsOnly) {
    struct Row {
        const char* text;
        bool ok;
        double value;
    };
    // "1e400" overflows a double yet counts as a valid literal with the value infinity, while the
    // word "inf" is refused. "3.1+e2" and "1.2.3" begin with a good number but fail because of
    // what is left over.
    const Row rows[] = {
            {"1", true, 1},       {"+1e2", true, 100},    {"1e2", true, 100},
            {"1E2", true, 100},   {"2.", true, 2},        {".5", true, 0.5},
            {"-.5", true, -0.5},  {"-2.e-1", true, -0.2}, {"1e400", true, INFINITY},
            {"3.1+e2", false, 0}, {"nan", false, 0},      {"inf", false, 0},
            {"-inf", false, 0},   {"0x10", false, 0},     {"", false, 0},
            {"+", false, 0},      {".", false, 0},        {"1e", false, 0},
            {"++1", false, 0},    {"+-1", false, 0},      {"1.2.3", false, 0},
            {"1,5", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // No row expects -7, so an accepted text whose value was not written would fail the
        // comparison below.
        double value = -7;
        EXPECT_EQ(detail::parseDecimal(row.text, value), row.ok);
        if (row.ok) {
            EXPECT_EQ(value, row.value);
        }
    }
    // The longest literal at the start, for the reader's fast path.
    const std::string prefixed = "-2.5e1/7";
    double value = 0;
    // The result points just past the last character used: "-2.5e1" is six characters long, so the
    // scan stops at the "/".
    EXPECT_EQ(detail::scanDecimal(prefixed.data(), prefixed.data() + prefixed.size(), value),
              prefixed.data() + 6);
    EXPECT_EQ(value, -25);
    const std::string none = "e5";
    // Null means that no literal starts here; an exponent needs digits before it.
    EXPECT_EQ(detail::scanDecimal(none.data(), none.data() + none.size(), value), nullptr);
    int64_t index = 0;
    EXPECT_TRUE(detail::parseInteger("+3", index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(detail::parseInteger("-3", index));
    EXPECT_EQ(index, -3);
    // The twenty-digit text exceeds the 64-bit range and must be refused rather than wrapped. The
    // last entry shows that leading white space is not skipped.
    for (const char* bad : {"", "+", "+-3", "3.0", "1e2", "99999999999999999999", " 3"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(detail::parseInteger(bad, index));
    }
}

// The non-ASCII literals below are cut after each escape because "b" and "c" are hexadecimal
// digits: written in one piece, "\xA0b" would be read as a single escape.
TEST(OBJLoaderText, WhiteSpaceSplitKeepsTheTrailingEmptyToken) {
    // Copies the tokens into strings so that the result compares directly with a vector of
    // strings.
    auto split = [](std::string_view text) {
        std::vector<std::string> out;
        for (std::string_view token : detail::splitWhiteSpace(text)) {
            out.emplace_back(token);
        }
        return out;
    };
    EXPECT_EQ(split("v 1\t 2"), (std::vector<std::string>{"v", "1", "2"}));
    // A run of white space is one separator, but one at the end still yields an empty last token.
    // That token is what makes "v 1 2 3 1 1 " fail with "" is not a number in the failure table
    // further down.
    EXPECT_EQ(split("v 1 "), (std::vector<std::string>{"v", "1", ""}));
    // U+00A0 and U+3000 are white space too.
    EXPECT_EQ(split("a\xC2\xA0"
                    "b\xE3\x80\x80"
                    "c"),
              (std::vector<std::string>{"a", "b", "c"}));
    // The byte order mark at the front and the line separator U+2028 at the end count as white
    // space, just like the plain spaces beside them.
    EXPECT_EQ(detail::trim("\xEF\xBB\xBF x \xE2\x80\xA8"), "x");
}

// A polygon of n corners gives n - 2 triangles that share its first corner: "f 1 2 3 4" becomes 1
// 2 3 and 1 3 4, so the square's six corners are written out in full, 18 floats.
TEST(OBJLoaderFaces, PolygonsFanFromTheFirstCorner) {
    auto group = parseObj(std::string(kSquare) + "f 1 2 3 4\n");
    ASSERT_EQ(group->children().size(), 1u);
    const auto& mesh = *group->children()[0];
    EXPECT_EQ(mesh.type, "Mesh");
    EXPECT_EQ(mesh.name, "");
    EXPECT_EQ(values(*mesh.geometry, "position"),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}));
    // Face normals (C - B) x (A - B): +z for these counter-clockwise triangles.
    std::vector<float> normals = values(*mesh.geometry, "normal");
    ASSERT_EQ(normals.size(), 18u);
    // For the first triangle C - B is (0, 1, 0) and A - B is (-1, 0, 0), whose cross product is
    // (0, 0, 1). All corners of a triangle carry the same normal.
    for (size_t i = 0; i < 18; i += 3) {
        EXPECT_EQ(normals[i], 0);
        EXPECT_EQ(normals[i + 1], 0);
        EXPECT_EQ(normals[i + 2], 1);
    }
    // No texture indices anywhere: no "uv" attribute.
    EXPECT_EQ(mesh.geometry->getAttribute("uv"), nullptr);
    EXPECT_EQ(mesh.geometry->getAttribute("color"), nullptr);
    // Draw groups appear only when a mesh has several materials; with one the list stays empty.
    EXPECT_TRUE(mesh.geometry->groups.empty());
}

// A negative index is resolved when its face is read, against the vertices known by then. With
// four vertices -1 means 4; after "v 9 9 9" the same text means 5, so equal statements give
// different triangles.
TEST(OBJLoaderFaces, NegativeIndicesCountBackFromTheLastVertexRead) {
    auto group = parseObj(std::string(kSquare) + "f -1 -2 -3\nv 9 9 9\nf -1 -2 -3\n");
    auto position = values(*group->children()[0]->geometry, "position");
    EXPECT_EQ(position, (std::vector<float>{0, 1, 0, 1, 1, 0, 1, 0, 0,    // 4, 3, 2
                                            9, 9, 9, 0, 1, 0, 1, 1, 0})); // 5, 4, 3
}

TEST(OBJLoaderFaces, FileNormalsAndDefaultTextureCoordinates) {
    std::string text = std::string(kSquare) + "vn 0 0 -1\nvt 0.25 0.75\n"
                                              "f 1//1 2//1 3//1\n"
                                              "f 1/1/1 3/1/1 4/1/1\n";
    auto group = parseObj(text);
    const auto& geometry = *group->children()[0]->geometry;
    auto normals = values(geometry, "normal");
    for (size_t i = 0; i < normals.size(); i += 3) {
        // The computed normal of these faces would be +z, so -1 proves that the file's normal was
        // used.
        EXPECT_EQ(normals[i + 2], -1);
    }
    // The first face appends (0, 0) per corner; the second face's indices make the attribute.
    EXPECT_EQ(values(geometry, "uv"),
              (std::vector<float>{0, 0, 0, 0, 0, 0, 0.25, 0.75, 0.25, 0.75, 0.25, 0.75}));
}

// The input covers signs, exponents, trailing blanks, negative indices and all four corner forms,
// so that both reading paths meet the same cases.
TEST(OBJLoaderFaces, PlainAndUnusualSpacingReadAlike) {
    // Spaces and tabs take the reader's fast path; form feeds (white space too) the general one.
    const std::string text =
            "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\t\nv +2. -1e-1 .5\n"
            "vt 0.5 0.25\nvt 1 1\nvn 0 0 1\nvn 0 1 0\n"
            "f 1 2 3 4\nf 1/1 2/2 5/1\nf 1//1\t2//2 3//1 \nf -1/-1/-1 -2/-2/-2 -3/-1/-2\n"
            "f +1/+2/+1 2/1/2 3/2/1\n";
    // Swaps each blank for a form feed and leaves the newlines alone, so the statements stay the
    // same and only the path through the reader changes.
    std::string unusual = text;
    for (char& c : unusual) {
        if (c == ' ' || c == '\t') {
            c = '\f';
        }
    }
    auto plain = parseObj(text);
    auto general = parseObj(unusual);
    ASSERT_EQ(plain->children().size(), 1u);
    ASSERT_EQ(general->children().size(), 1u);
    for (const char* name : {"position", "normal", "uv"}) {
        SCOPED_TRACE(name);
        auto expected = values(*plain->children()[0]->geometry, name);
        // The quad gives 6 corners and the four triangles 12, together 18: 54 floats for three
        // components and 36 for the two of "uv". The name is compared as a std::string because
        // comparing two char pointers would compare addresses.
        EXPECT_EQ(expected.size(), name == std::string("uv") ? 36u : 54u);
        auto actual = values(*general->children()[0]->geometry, name);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // Same bits (face normals of both paths are the same computation).
            EXPECT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(float)), 0) << i;
        }
    }
}

// All three corners coincide, so the cross product is zero and has no direction to scale to unit
// length. The result is NaN, not a zero vector; std::isnan is needed because NaN compares unequal
// even to itself.
TEST(OBJLoaderFaces, DegenerateTriangleGetsNonNumberNormals) {
    auto group = parseObj("v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 3\n");
    for (float n : values(*group->children()[0]->geometry, "normal")) {
        EXPECT_TRUE(std::isnan(n));
    }
}

TEST(OBJLoaderFaces, FewerThanThreeCornersMakeNoTriangle) {
    // The only object has no vertices, so the file is a point cloud.
    auto group = parseObj(std::string(kSquare) + "f 1 2\nf 3\n");
    ASSERT_EQ(group->children().size(), 1u);
    EXPECT_EQ(group->children()[0]->type, "Points");
}

TEST(OBJLoaderPointCloud, VerticesOnlyGiveOneUnnamedPoints) {
    // "o only" names the object that exists from the start instead of adding one, so both inputs
    // hold a single object. The name does not reach the point cloud.
    for (const char* prefix : {"", "o only\n"}) {
        SCOPED_TRACE(prefix);
        auto group = parseObj(std::string(prefix) + kSquare);
        ASSERT_EQ(group->children().size(), 1u);
        const auto& points = *group->children()[0];
        EXPECT_EQ(points.type, "Points");
        EXPECT_EQ(points.name, "");
        EXPECT_EQ(points.geometry->getAttribute("position")->count(), 4);
        auto material = points.material.as<lib3d::PointsMaterial>();
        EXPECT_EQ(material->size, 1);
        EXPECT_FALSE(material->sizeAttenuation);
        EXPECT_FALSE(material->vertexColors);
    }
    // The second "o" starts a second object, and the point cloud is made only for a file with a
    // single one. Both objects are empty and dropped, so nothing remains, even though the file has
    // vertices.
    EXPECT_TRUE(parseObj(std::string("o a\no b\n") + kSquare)->children().empty());
    EXPECT_TRUE(parseObj("")->children().empty());
    EXPECT_TRUE(parseObj("# nothing\n\n")->children().empty());
}

// "o first" names the initial object and "o second" starts another, which receives the face. The
// unused first one leaves no empty child behind.
TEST(OBJLoaderObjects, ObjectsWithoutVerticesAreDropped) {
    auto group = parseObj(std::string(kSquare) + "o first\no second\nf 1 2 3\n");
    ASSERT_EQ(group->children().size(), 1u);
    EXPECT_EQ(group->children()[0]->name, "second");
}

// The first face lands in the unnamed initial object. "g" then names that object without starting
// a new one, so the next face joins it, and "obar" starts the second. Names are trimmed, and no
// space is needed after the keyword.
TEST(OBJLoaderObjects, FirstDeclarationNamesTheInitialObject) {
    auto group =
            parseObj(std::string(kSquare) + "f 1 2 3\ng  named group \nf 1 3 4\nobar\nf 2 3 4\n");
    ASSERT_EQ(group->children().size(), 2u);
    EXPECT_EQ(group->children()[0]->name, "named group");
    EXPECT_EQ(group->children()[1]->name, "bar");
}

// U+2028 ends the name but not the statement's line: "right" is dropped and the parse goes on to
// the face.
TEST(OBJLoaderObjects, NameEndsAtALineSeparator) {
    auto group = parseObj(std::string(kSquare) + "o left\xE2\x80\xA8right\nf 1 2 3\n");
    EXPECT_EQ(group->children()[0]->name, "left");
}

TEST(OBJLoaderMaterials, TwoMaterialsSplitOneMeshIntoDrawGroups) {
    auto group = parseObj(std::string(kSquare) + "usemtl a\nf 1 2 3\nusemtl b\nf 1 3 4\nf 1 2 4\n");
    ASSERT_EQ(group->children().size(), 1u);
    const auto& mesh = *group->children()[0];
    const kit::List& list = mesh.material.asList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].as<lib3d::Material>()->name, "a");
    EXPECT_EQ(list[1].as<lib3d::Material>()->name, "b");
    // Each group is start, count and material index, counted in corners: one triangle from 0 with
    // "a", then two triangles, six corners, from 3 with "b".
    EXPECT_EQ(mesh.geometry->groups, (std::vector<lib3d::GeometryGroup>{{0, 3, 0}, {3, 6, 1}}));
}

// "usemtl a" is followed by no face before "usemtl b", so its range is removed. A single material
// is left, held directly rather than as a list, and no draw groups are needed.
TEST(OBJLoaderMaterials, ARangeWithoutFacesGivesWay) {
    auto group = parseObj(std::string(kSquare) + "usemtl a\nusemtl b\nf 1 2 3\n");
    const auto& mesh = *group->children()[0];
    EXPECT_EQ(materialOf(mesh).name, "b");
    EXPECT_TRUE(mesh.geometry->groups.empty());
}

TEST(OBJLoaderMaterials, NewObjectsInheritTheLastMaterial) {
    auto group = parseObj(std::string(kSquare) + "o a\nusemtl red\nf 1 2 3\n"
                                                 "o b\nf 1 3 4\n"
                                                 "o c\nusemtl blue\nf 1 2 4\n");
    ASSERT_EQ(group->children().size(), 3u);
    EXPECT_EQ(materialOf(*group->children()[1]).name, "red");
    // A "usemtl" before the first face replaces the inherited material.
    EXPECT_EQ(materialOf(*group->children()[2]).name, "blue");
    // Had "blue" been added after the inherited "red", this would be a list of two.
    EXPECT_FALSE(group->children()[2]->material.isList());
    // Default materials of one parse are shared per name, smoothing and colours.
    EXPECT_EQ(group->children()[0]->material.identity(), group->children()[1]->material.identity());
}

TEST(OBJLoaderMaterials, ObjectWithoutMaterialGetsAPlainPhongMaterial) {
    auto group = parseObj(std::string(kSquare) + "f 1 2 3\n");
    auto material = group->children()[0]->material.as<lib3d::MeshPhongMaterial>();
    EXPECT_EQ(material->name, "");
    EXPECT_FALSE(material->flatShading);
    EXPECT_FALSE(material->vertexColors);
}

TEST(OBJLoaderMaterials, SmoothingStatements) {
    struct Row {
        const char* line;
        bool flat;
    };
    // Only "0" and "off", in any letter case, give flat shading; other values and a bare "s" mean
    // smooth. In "s  off" the second space leaves an empty value after the first one, so it does
    // not count as "off".
    const Row rows[] = {{"s off", true}, {"s 0", true},     {"s OFF", true}, {"s 1", false},
                        {"s", false},    {"s  off", false}, {"s 2", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The smoothing line comes after "usemtl" here, so it has to reach the material range that
        // is already open.
        auto group = parseObj(std::string(kSquare) + "usemtl m\n" + row.line + "\nf 1 2 3\n");
        EXPECT_EQ(materialOf(*group->children()[0]).flatShading, row.flat);
        // Without a material the object's own state decides.
        group = parseObj(std::string(kSquare) + row.line + "\nf 1 2 3\n");
        EXPECT_EQ(materialOf(*group->children()[0]).flatShading, row.flat);
    }
}

TEST(OBJLoaderLines, LineStatementsMakeLineSegments) {
    auto group = parseObj(std::string(kSquare) + "vt 0.5 0.5\nl 1 2 3\n");
    ASSERT_EQ(group->children().size(), 1u);
    const auto& line = *group->children()[0];
    EXPECT_EQ(line.type, "LineSegments");
    // The three vertices are stored once each, in the order given; the middle one is not doubled
    // to form separate pairs.
    EXPECT_EQ(values(*line.geometry, "position"), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(line.geometry->getAttribute("normal"), nullptr);
    EXPECT_EQ(line.geometry->getAttribute("uv"), nullptr);
    EXPECT_TRUE(line.material.is<lib3d::LineBasicMaterial>());

    // With slashes, a non-empty second part is a texture index (kept, no "uv" attribute).
    group = parseObj(std::string(kSquare) + "vt 0.5 0.5\nl 1/1 2/ 4/1\n");
    // The empty part in "2/" is accepted as no texture index, and the corner still adds its
    // vertex.
    EXPECT_EQ(group->children()[0]->geometry->getAttribute("position")->count(), 3);
}

TEST(OBJLoaderPoints, PointStatementsMakePoints) {
    auto group = parseObj(std::string(kSquare) + "p 4 1\n");
    const auto& points = *group->children()[0];
    EXPECT_EQ(points.type, "Points");
    // Points keep the order of the statement: vertex 4 comes first, then vertex 1.
    EXPECT_EQ(values(*points.geometry, "position"), (std::vector<float>{0, 1, 0, 0, 0, 0}));
    auto material = points.material.as<lib3d::PointsMaterial>();
    EXPECT_EQ(material->size, 1);
    EXPECT_FALSE(material->sizeAttenuation);
}

TEST(OBJLoaderStatements, LinesOutsideTheGrammarPrintOrPass) {
    struct Row {
        const char* line;
        std::vector<std::string> printed;
    };
    // A line that is exactly "0" passes silently, but "0 " is printed. White space is removed from
    // the front of the printed text and kept at the end. "usemtl" without a name is an unexpected
    // line too. None of these lines ends the parse.
    const std::vector<Row> rows = {
            {"vp 1 2 3", {}},
            {"0", {}},
            {"   # indented comment", {}},
            {"c 1 2", {"LIB3D.OBJLoader: Unexpected line: \"c 1 2\""}},
            {"\t usemtl", {"LIB3D.OBJLoader: Unexpected line: \"usemtl\""}},
            {"0 ", {"LIB3D.OBJLoader: Unexpected line: \"0 \""}},
            {"usemap tex",
             {"LIB3D.OBJLoader: Rendering identifier \"usemap\" not supported. Textures must be "
              "defined in MTL files."}},
            {"mtllib a b.mtl", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Has to exist before the parse to catch its output, and is made anew for each row so that
        // lines of an earlier row do not count.
        kit::ConsoleCapture capture;
        parseObj(std::string(kSquare) + row.line + "\nf 1 2 3\n");
        EXPECT_EQ(capture.lines(), row.printed);
    }
}

TEST(OBJLoaderStatements, CarriageReturnsAndContinuationLines) {
    std::string plain = std::string(kSquare) + "o name\nf 1 2 3 4\n";
    std::string crlf = "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\no name\r\nf 1 2 3 4\r\n";
    // A backslash and the line break after it, "\n" or "\r\n", vanish with nothing put in their
    // place: "na" and "me" join to "name", and "v 1 " and "0 0" to a full vertex. The text also
    // ends without a newline.
    std::string continued = "v 0 0 0\nv 1 \\\n0 0\nv 1 1 0\r\nv 0 1 0\no na\\\r\nme\nf 1 2 \\\n3 4";
    auto expected = parseObj(plain);
    for (const std::string& text : {crlf, continued}) {
        SCOPED_TRACE(text);
        auto group = parseObj(text);
        ASSERT_EQ(group->children().size(), 1u);
        EXPECT_EQ(group->children()[0]->name, "name");
        EXPECT_EQ(values(*group->children()[0]->geometry, "position"),
                  values(*expected->children()[0]->geometry, "position"));
    }
    // A line number after a continued line still counts the file's own lines.
    EXPECT_EQ(parseError("v 1 \\\n2 3\nf 1 1 \\\n1 \\\n9\nf 1 2\nv x 1 1\n"),
              "LIB3D.OBJLoader: line 3: vertex index 9 names no vertex read so far");
    EXPECT_EQ(parseError("v 1 2 3\nv 1 2 3\r\nv x 1 1\n"),
              "LIB3D.OBJLoader: line 3: \"x\" is not a number");
}

TEST(OBJLoaderFailures, EachFaultEndsTheParseNamingItsLine) {
    struct Row {
        std::string text;
        std::string error;
    };
    const std::string p = "LIB3D.OBJLoader: line ";
    const std::vector<Row> rows = {
            {"v 1 2 3.1+e2\n", p + "1: \"3.1+e2\" is not a number"},
            {"v nan 0 0\n", p + "1: \"nan\" is not a number"},
            {"v 1 2\n", p + "1: \"v\" needs three numbers"},
            {"vn 1 2\n", p + "1: \"vn\" needs three numbers"},
            {"vt 1\n", p + "1: \"vt\" needs two numbers"},
            {"v 1 2 3 1 1 x\n", p + "1: \"x\" is not a number"},
            {"v 1 2 3 1 1 \n", p + "1: \"\" is not a number"},
            {std::string(kSquare) + "f\n", p + "5: \"f\" without a vertex"},
            {std::string(kSquare) + "f   \n", p + "5: \"f\" without a vertex"},
            {std::string(kSquare) + "f 0 1 2\n",
             p + "5: vertex index 0 names nothing (indices start at 1)"},
            {std::string(kSquare) + "f 1 2 5\n",
             p + "5: vertex index 5 names no vertex read so far"},
            {std::string(kSquare) + "f 1 2 -5\n",
             p + "5: vertex index -5 names no vertex read so far"},
            {std::string(kSquare) + "f 1 2 x\n", p + "5: \"x\" is not an index"},
            {std::string(kSquare) + "f 1 2 1.0\n", p + "5: \"1.0\" is not an index"},
            {std::string(kSquare) + "vt 0 0\nf /1 /1 /1\n", p + "6: \"\" is not an index"},
            {std::string(kSquare) + "vt 0 0\nf 1/1 2 3\n",
             p + "6: corner \"2\" lacks the texture index that the first corner has"},
            {std::string(kSquare) + "vn 0 0 1\nf 1//1 2// 3//1\n",
             p + "6: corner \"2\" lacks the normal index that the first corner has"},
            {std::string(kSquare) + "f 1/1 2/1 3/1\n",
             p + "5: texture index 1 names no texture read so far"},
            {std::string(kSquare) + "f 1//2 2//2 3//2\n",
             p + "5: normal index 2 names no normal read so far"},
            {std::string(kSquare) + "l 1  2\n",
             p + "5: empty index in \"l\" (two spaces in a row)"},
            {std::string(kSquare) + "l\n", p + "5: empty index in \"l\" (two spaces in a row)"},
            {std::string(kSquare) + "l 1/1 2\n",
             p + "5: \"l\" index \"2\" lacks the \"/\" of the others"},
            {std::string(kSquare) + "l 1 9\n", p + "5: vertex index 9 names no vertex read so far"},
            {std::string(kSquare) + "p 1  2\n",
             p + "5: empty index in \"p\" (two spaces in a row)"},
            {std::string(kSquare) + "p 0\n",
             p + "5: vertex index 0 names nothing (indices start at 1)"},
            {"f 1 2 3\nv 0 0 0\n", p + "1: vertex index 1 names no vertex read so far"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseError(row.text), row.error);
    }
}

// "x" and "y" would fail as indices if they were read.
TEST(OBJLoaderFailures, LaterCornersMayCarryMoreThanTheFirst) {
    // Only the first corner decides: extra parts of later corners are not read.
    auto group = parseObj(std::string(kSquare) + "f 1 2/x/y 3//z\n");
    EXPECT_EQ(group->children()[0]->geometry->getAttribute("position")->count(), 3);
}

TEST(OBJLoaderColours, VertexColoursFollowTheirOwnVertex) {
    ZARVANE_REQUIRE_CORPUS();
    // Vertices 2 and 4 carry colours; the others are white.
    auto group = parseObj(testing::readCorpus("assimp/only_a_part_of_vertexcolors.obj"));
    const auto& mesh = *group->children()[0];
    EXPECT_TRUE(materialOf(mesh).vertexColors);
    auto colours = values(*mesh.geometry, "color");
    // Indexed from 0, while the corners below use the file's numbering from 1, hence the "- 1" in
    // the loop.
    const std::vector<std::array<float, 3>> perVertex = {
            {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, {1, 0.6f, 0.3f}, {1, 1, 1}};
    // The vertex behind each output corner, three per triangle. Nine corners with three components
    // make the 27 floats checked next.
    const int corners[] = {1, 2, 3, 1, 4, 3, 2, 5, 4};
    ASSERT_EQ(colours.size(), 27u);
    // Tallied per vertex of the table, not per corner: 1, 3 and 5 are white, 2 and 4 coloured.
    int white = 0;
    int coloured = 0;
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const auto& expected = perVertex[corners[i] - 1];
        EXPECT_EQ(colours[i * 3], expected[0]);
        EXPECT_EQ(colours[i * 3 + 1], expected[1]);
        EXPECT_EQ(colours[i * 3 + 2], expected[2]);
    }
    for (const auto& c : perVertex) {
        (c == std::array<float, 3>{1, 1, 1} ? white : coloured)++;
    }
    EXPECT_EQ(white, 3);
    EXPECT_EQ(coloured, 2);
}

TEST(OBJLoaderColours, FacesBeforeTheFirstColourAndLinesAreWhite) {
    auto group = parseObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nl 1 2\n"
                          "v 0 0 1 0.5 0.25 0\nf 1 2 4\np 4\n");
    auto colours = values(*group->children()[0]->geometry, "color");
    // The first face, the line and two corners of the second face are white.
    std::vector<float> expected(7 * 3, 1.0f);
    expected.insert(expected.end(), {0.5, 0.25, 0, 0.5, 0.25, 0});
    EXPECT_EQ(colours, expected);
    // Faces, a line and a point in one object still make one child, and with the "p" statement it
    // becomes Points.
    EXPECT_EQ(group->children()[0]->type, "Points");

    // A point cloud carries the file's colours, white where a vertex has none.
    group = parseObj("v 0 0 0\nv 1 0 0 0 1 0\n");
    EXPECT_EQ(values(*group->children()[0]->geometry, "color"),
              (std::vector<float>{1, 1, 1, 0, 1, 0}));
    EXPECT_TRUE(materialOf(*group->children()[0]).vertexColors);
}

TEST(OBJLoaderRepeat, EachParseStartsAfresh) {
    // A parse hands its lists' memory on to the next parse on the thread: nothing of an earlier
    // parse, finished or failed, may show in a later one.
    const std::string small = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    auto reference = parseObj(small);
    // The small file has neither texture coordinates nor colours, so comparing those names as well
    // shows anything left over from the large file, which has both. An ASSERT failure leaves only
    // this lambda, not the whole test.
    auto expectLikeTheFirstTime = [&] {
        auto group = parseObj(small);
        ASSERT_EQ(group->children().size(), 1u);
        for (const char* name : {"position", "normal", "uv", "color"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(values(*group->children()[0]->geometry, name),
                      values(*reference->children()[0]->geometry, name));
        }
    };
    std::string large = "o first\n";
    for (int i = 0; i < 3000; ++i) {
        large += "v " + std::to_string(i) + " 1 2 0.5 0.5 0.5\nvt 0.25 0.75\nvn 0 0 1\n";
    }
    // Slides a window of three over the vertices, from 1 2 3 to 2998 2999 3000, which makes 2998
    // faces.
    for (int i = 1; i + 2 <= 3000; ++i) {
        std::string a = std::to_string(i), b = std::to_string(i + 1), c = std::to_string(i + 2);
        large += "f " + a + "/" + a + "/" + a + " " + b + "/" + b + "/" + b + " " + c + "/" + c +
                 "/" + c + "\n";
    }
    large += "o second\nl 1 2 3\n";
    EXPECT_EQ(parseObj(large)->children().size(), 2u);
    expectLikeTheFirstTime();
    EXPECT_EQ(parseError(large + "f 1 2 3000000\n"),
              "LIB3D.OBJLoader: line 12002: vertex index 3000000 names no vertex read so far");
    expectLikeTheFirstTime();
}

// A creator that answers from a fixed set of materials at once.
class FixedCreator : public MaterialCreator {
public:
    // The name is taken by value so that the coroutine keeps its own copy. A null result means
    // that the creator has no such material, and the loader then makes its default one.
    kit::Future<std::shared_ptr<lib3d::Material>> create(std::string name) override {
        ++calls;
        const auto* found = materials.find(name);
        co_return found ? *found : nullptr;
    }
    int calls = 0;
};

TEST(OBJLoaderCreator, CreatorMaterialsAreSharedNotCopied) {
    auto creator = std::make_shared<FixedCreator>();
    auto red = std::make_shared<lib3d::MeshPhongMaterial>(
            kit::Map{{"name", "red"}, {"color", 0xff0000}});
    creator->materials.set("red", red);
    auto group = parseObj(std::string(kSquare) + "o a\nusemtl red\nf 1 2 3\no b\nf 1 3 4\n"
                                                 "o c\nusemtl missing\nf 1 2 4\n"
                                                 "o d\nusemtl red\nl 1 2\no e\np 1\n",
                          creator);
    ASSERT_EQ(group->children().size(), 5u);
    // Compares addresses: both meshes must hold the very object that was registered, not an equal
    // copy.
    EXPECT_EQ(group->children()[0]->material.identity(), red.get());
    EXPECT_EQ(group->children()[1]->material.identity(), red.get());
    // The creator's material is used as it is: no flat shading or colours set on it.
    EXPECT_FALSE(red->flatShading);
    // An unknown name: the loader's own default.
    auto fallback = group->children()[2]->material.as<lib3d::MeshPhongMaterial>();
    // The default made after a null answer still takes the name from the "usemtl" line.
    EXPECT_EQ(fallback->name, "missing");
    // Lines and points get materials of their kind carrying the colour (and not the Phong one).
    auto line = group->children()[3]->material.as<lib3d::LineBasicMaterial>();
    EXPECT_EQ(line->name, "red");
    EXPECT_EQ(line->color->getHex(), 0xff0000);
    auto points = group->children()[4]->material.as<lib3d::PointsMaterial>();
    EXPECT_EQ(points->color->getHex(), 0xff0000);
    // Points derived from a creator's material get size 10, not the 1 of the loader's default
    // points.
    EXPECT_EQ(points->size, 10);
    EXPECT_FALSE(points->sizeAttenuation);
    // One request per object, repeated names included: "red" is asked for by a, b, d and e, where
    // b and e inherit it, and "missing" by c.
    EXPECT_EQ(creator->calls, 5);
}

TEST(OBJLoaderCreator, CreatorFailureFailsTheParse) {
    class FailingCreator : public MaterialCreator {
    public:
        kit::Future<std::shared_ptr<lib3d::Material>> create(std::string name) override {
            throw kit::Error("cannot make " + name);
            // Not reached, but it makes the function a coroutine. The exception then goes into the
            // returned future; without this line it would be thrown straight out of create().
            co_return nullptr;
        }
    };
    OBJLoader loader;
    loader.setMaterials(std::make_shared<FailingCreator>());
    auto future = loader.parse(std::string(kSquare) + "usemtl x\nf 1 2 3\n");
    // The error is there as soon as parse() returns, since the creator fails without waiting.
    ASSERT_TRUE(future.hasError());
    EXPECT_THROW(future.get(), kit::Error);
}

TEST(OBJLoaderCreator, ParseWaitsForTheCreator) {
    // A creator whose answer arrives later: the parse finishes only then.
    class LateCreator : public MaterialCreator {
    public:
        // Not a coroutine: it hands out the completer's future, which stays open until the test
        // completes it.
        kit::Future<std::shared_ptr<lib3d::Material>> create(std::string) override {
            return pending.future();
        }
        kit::Completer<std::shared_ptr<lib3d::Material>> pending;
    };
    auto creator = std::make_shared<LateCreator>();
    OBJLoader loader;
    loader.setMaterials(creator);
    auto future = loader.parse(std::string(kSquare) + "usemtl x\nf 1 2 3\n");
    EXPECT_FALSE(future.isReady());
    auto material = std::make_shared<lib3d::MeshPhongMaterial>();
    // Resumes the waiting parse within this call, so the future can be checked as ready on the
    // next line.
    creator->pending.complete(material);
    ASSERT_TRUE(future.isReady());
    EXPECT_EQ(future.get()->children()[0]->material.identity(), material.get());
}

} // namespace
} // namespace lib3d::loaders
