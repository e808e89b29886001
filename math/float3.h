#pragma once
// Arithmetic on Float3 (stores/stores.h), the three-float vector shared by
// the world, the camera and the renderer. Every operation is single
// precision, in the order written here.

#include <cmath>

#include "stores/stores.h"

inline Float3 operator+(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Float3 operator-(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float3 operator*(Float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// Division is one reciprocal and three multiplications, not three divisions.
inline Float3 operator/(Float3 a, float s) { return a * (1.0f / s); }
// Component-by-component product.
inline Float3 operator*(Float3 a, Float3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// In-place add that also yields the new value.
inline Float3 operator+=(Float3& a, Float3 b) { a = a + b; return a; }

inline float dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(Float3 a) { return std::sqrt(dot(a, a)); }  // float overload: single-precision root
// Multiplication by the reciprocal of the length; a zero vector gives NaNs.
inline Float3 normalize(Float3 a) { return a * (1.0f / length(a)); }
