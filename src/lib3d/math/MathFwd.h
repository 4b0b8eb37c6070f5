#pragma once
// Forward declarations of the math value types, for headers that only pass them by reference or
// pointer, or hold them through shared_ptr.
namespace lib3d::math {

class Euler;
class Math;
class Matrix3;
class Matrix4;
class Quaternion;
class Scalar;
class Triangle;
struct Box3;
struct Color;
struct Frustum;
struct Plane;
struct Ray;
struct Sphere;
struct Vector2;
struct Vector3;
struct Vector4;

} // namespace lib3d::math

// The scene model names the math types without qualification.
namespace lib3d {
using namespace lib3d::math;
} // namespace lib3d
