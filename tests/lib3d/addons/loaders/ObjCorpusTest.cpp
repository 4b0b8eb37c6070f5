// Every OBJ file of the corpus, in place, against the counts of its EXPECTED-counts.json.
#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/addons/loaders/ObjTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace lib3d::loaders {
namespace {

using testing::readCorpus;

// Files whose parse must fail, with the message.
const std::map<std::string, std::string>& failures() {
    static const std::map<std::string, std::string> rows = {
            {"assimp/number_formats.obj", "LIB3D.OBJLoader: line 11: \"3.1+e2\" is not a number"},
            {"tinyobjloader/test-nan.obj", "LIB3D.OBJLoader: line 12: \"nan\" is not a number"},
            {"pywavefront/simple_zero_indices.obj",
             "LIB3D.OBJLoader: line 26: normal index 0 names nothing (indices start at 1)"},
            {"tinyobjloader/issue-140-zero-face-idx.obj",
             "LIB3D.OBJLoader: line 16: vertex index 0 names nothing (indices start at 1)"},
            {"tinyobjloader/invalid-relative-vertex-index.obj",
             "LIB3D.OBJLoader: line 1: vertex index -4 names no vertex read so far"},
            // Its faces name normals that the file never defines.
            {"tinyobjloader/catmark_torus_creases0.obj",
             "LIB3D.OBJLoader: line 62: normal index 1 names no normal read so far"},
            // Its normals are commented out while its faces name them.
            {"tinyobjloader/smoothing-group-two-squares.obj",
             "LIB3D.OBJLoader: line 21: normal index 1 names no normal read so far"},
            {"tinyobjloader/invalid-relative-texture-index.obj",
             "LIB3D.OBJLoader: line 2: vertex index 1 names no vertex read so far"},
    };
    return rows;
}

// Children whose draw groups differ from their count of "usemtl" lines: a range that drew
// nothing gives way (the two "usemtl" lines of Plane.001 leave one material).
const std::map<std::string, size_t>& groupCounts() {
    static const std::map<std::string, size_t> rows = {
            {"tinyobjloader/issue-235-usemtl-then-o.obj/Plane.001", 0},
            {"tinyobjloader/issue-162-smoothing-group.obj/test1", 0},
    };
    return rows;
}

class ObjCorpus : public testing::CorpusLoopFixture {};

TEST_F(ObjCorpus, EveryFileAgainstItsExpectedCounts) {
    kit::Value expected = kit::parseJson(readCorpus("EXPECTED-counts.json"));
    int files = 0;
    for (const auto& [file, facts] : expected.asMap().find("files")->asMap()) {
        if (!file.ends_with(".obj")) {
            continue;
        }
        SCOPED_TRACE(file);
        const kit::Map& rule = facts.asMap().find("object_rule")->asMap();
        ++files;
        kit::ConsoleCapture capture;
        OBJLoader loader;
        auto future = loader.loadAsync(testing::corpusPath(file));
        if (rule.contains("error")) {
            // Not UTF-8: the file loader refuses the text, naming the file and the offset.
            std::string error = waitForError(future);
            EXPECT_NE(error.find("Invalid UTF-8 byte at offset"), std::string::npos) << error;
            EXPECT_NE(error.find(file), std::string::npos) << error;
            continue;
        }
        if (auto failure = failures().find(file); failure != failures().end()) {
            EXPECT_EQ(waitForError(future), failure->second);
            continue;
        }
        auto group = wait(future);

        std::vector<std::string> unexpected;
        for (const kit::Value& line : rule.find("unexpected_lines")->asList()) {
            unexpected.push_back("LIB3D.OBJLoader: Unexpected line: \"" + line.asString() + "\"");
        }
        EXPECT_EQ(capture.lines().size(),
                  static_cast<size_t>(rule.find("unexpected_count")->asInt()));
        for (size_t i = 0; i < unexpected.size() && i < capture.lines().size(); ++i) {
            EXPECT_EQ(capture.lines()[i], unexpected[i]);
        }

        const kit::List& children = rule.find("child_list")->asList();
        if (children.empty() && facts.asMap().contains("v") &&
            rule.find("objects_parsed")->asInt() == 1) {
            // One object, vertices and no face: the point cloud of all vertices.
            ASSERT_EQ(group->children().size(), 1u);
            EXPECT_EQ(group->children()[0]->type, "Points");
            EXPECT_EQ(group->children()[0]->geometry->getAttribute("position")->count(),
                      facts.asMap().find("v")->asInt());
            continue;
        }
        // The list may be cut short in the file; the count is whole.
        ASSERT_EQ(group->children().size(), static_cast<size_t>(rule.find("children")->asInt()));
        ASSERT_LE(children.size(), group->children().size());
        for (size_t i = 0; i < children.size(); ++i) {
            const kit::List& row = children[i].asList();
            const auto& child = *group->children()[i];
            SCOPED_TRACE(row[0].asString());
            EXPECT_EQ(child.name, row[0].asString());
            EXPECT_EQ(child.type, row[1].asString());
            EXPECT_EQ(child.geometry->getAttribute("position")->count(), row[2].asInt());
            auto usemtl = static_cast<size_t>(row[3].asInt());
            size_t groups = usemtl >= 2 ? usemtl : 0;
            if (auto known = groupCounts().find(file + "/" + child.name);
                known != groupCounts().end()) {
                groups = known->second;
            }
            EXPECT_EQ(child.geometry->groups.size(), groups);
            EXPECT_EQ(child.material.isList(), groups != 0);
            // Draw groups cover the vertices in order.
            int64_t next = 0;
            for (const auto& drawGroup : child.geometry->groups) {
                EXPECT_EQ(drawGroup.start, next);
                next = drawGroup.start + drawGroup.count;
            }
            if (!child.geometry->groups.empty()) {
                EXPECT_EQ(next, row[2].asInt());
            }
        }
    }
    EXPECT_GT(files, 50);
}

TEST_F(ObjCorpus, CreaseStatementsPrintTheUnexpectedLine) {
    // The torus's faces fail (see above); its "t" lines, read without the faces, each print.
    std::string text = readCorpus("tinyobjloader/catmark_torus_creases0.obj");
    std::string withoutFaces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text[start] != 'f') {
            withoutFaces.append(text, start, end - start);
        }
        start = end;
    }
    kit::ConsoleCapture capture;
    testing::parseObj(withoutFaces);
    ASSERT_EQ(capture.lines().size(), 8u);
    EXPECT_EQ(capture.lines()[0], "LIB3D.OBJLoader: Unexpected line: \"t crease 2/1/0 1 5 4.7\"");
    EXPECT_EQ(capture.lines()[4], "LIB3D.OBJLoader: Unexpected line: \"t crease 2/1/0 17 21 4.7\"");
}

} // namespace
} // namespace lib3d::loaders
