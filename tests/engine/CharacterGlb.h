#pragma once
// A character file in the game's layout, written as a GLB: scene -> armature -> first child a
// skinned mesh, the bones after it.
#include "support/GlbWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace engine::testing {

// The actor clips of a character: idle, walk, wave and the arm gestures, of distinct lengths.
inline const std::vector<std::pair<const char*, float>> kCharacterClips = {
        {"idle", 2},      {"walk", 1},     {"wave", 1.5},
        {"armsup", 1.25}, {"armsidle", 3}, {"armsdown", 0.5}};

// Two triangles skinned to three bones, each clip moving the first bone; the armature node holds
// the skinned mesh first and the bones after it. Two materials: "skin.png" and "cloth".
inline std::vector<uint8_t>
characterGlb(const std::vector<std::pair<const char*, float>>& clips = kCharacterClips) {
    testsupport::GlbWriter w;
    const int pos = w.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3", 4,
                             R"(,"min":[0,0,0],"max":[1,1,0])");
    const int joints = w.ubytes({0, 1, 2, 0, 0, 1, 2, 0, 1, 2, 0, 0, 2, 0, 1, 0}, "VEC4", 4);
    const int weights = w.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4", 4);
    std::vector<float> inverses;
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < 16; ++i) {
            inverses.push_back(i % 5 == 0 ? 1.f : 0.f);
        }
    }
    const int ibm = w.floats(inverses, "MAT4", 3);
    std::string animations;
    for (const auto& [name, length] : clips) {
        const int in = w.floats({0, length}, "SCALAR", 2,
                                R"(,"min":[0],"max":[)" + std::to_string(length) + "]");
        const int out = w.floats({0, 0, 0, 0, 1, 0}, "VEC3", 2);
        animations += std::string(animations.empty() ? "" : ",") + R"({"name":")" + name +
                      R"(","samplers":[{"input":)" + std::to_string(in) + R"(,"output":)" +
                      std::to_string(out) +
                      R"(}],"channels":[{"sampler":0,"target":{"node":2,"path":"translation"}}]})";
    }
    return w.glb(
            R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[)"
            R"({"name":"Armature","children":[1,2]},)"
            R"({"name":"Body","mesh":0,"skin":0},)"
            R"({"name":"Bip01","children":[3,4]},{"name":"Bip01_R_Hand"},{"name":"Bip01_L_Hand"}],)"
            R"("skins":[{"joints":[2,3,4],"inverseBindMatrices":)" +
            std::to_string(ibm) +
            R"(}],"materials":[{"name":"skin.png"},{"name":"cloth"}],)"
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":)" +
            std::to_string(pos) + R"(,"JOINTS_0":)" + std::to_string(joints) + R"(,"WEIGHTS_0":)" +
            std::to_string(weights) + R"(},"material":0}]}],"animations":[)" + animations + "]");
}

} // namespace engine::testing
