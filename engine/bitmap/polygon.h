// Rectilinear outlines, the shapes of polygon zones: measures and tests, and new outlines made from old ones.
// Vertices run clockwise as seen on the page, so the inside lies on the right of every edge. The record belongs to
// its holder, who frees the vertex array with Pool_Free.
#pragma once

#include <cstdint>
#include <span>

#include "engine/bitmap/rect.h"

namespace lumorix {

struct Vertex {
  int16_t x = 0;
  int16_t y = 0;

  static constexpr Vertex At(int x, int y) { return {static_cast<int16_t>(x), static_cast<int16_t>(y)}; }

  friend constexpr bool operator==(const Vertex&, const Vertex&) = default;
};

// Also the layout of a region shape that is a rectangle list: then each two vertices are one rectangle's
// (left, top) and (right, bottom).
struct Polygon {
  int vertexCount = 0;
  Rect box;
  Vertex* vertices = nullptr;

  std::span<Vertex> Vertices() const { return {vertices, static_cast<size_t>(vertices ? vertexCount : 0)}; }

  // The rectangles of a shape that is a rectangle list, borrowed.
  RectList AsRectList() const { return {false, vertexCount / 2, vertexCount / 2, reinterpret_cast<Rect*>(vertices)}; }
};

static_assert(sizeof(Rect) == 2 * sizeof(Vertex));

// Areas count the unit squares between corners: a square from 0 to 10 has area 100. Negative when counter-clockwise.
int Poly_Area(const Polygon& polygon);
int Poly_BoxOverlapArea(const Polygon& a, const Polygon& b);

bool Poly_ContainsPoint(Vertex point, const Polygon& polygon);
// Whether every vertex of `inner` is inside `outer`.
bool Poly_IsInside(const Polygon& inner, const Polygon& outer);
// Whether one has vertices both inside and outside the other.
bool Poly_Crosses(const Polygon& a, const Polygon& b);
// Whether `point` lies on the inner side of the edge from `from` to `to`; only the first takes the edge's line too.
bool Poly_OnInnerSide(Vertex from, Vertex to, Vertex point);
bool Poly_StrictlyInnerSide(Vertex from, Vertex to, Vertex point);

// Drops repeated vertices and those in the middle of a straight edge.
void Poly_RemoveCollinear(Polygon& polygon);
// Null is ignored.
void Poly_UpdateBounds(Polygon* polygon);
// Reverses the direction of an outline and keeps its first vertex.
void Poly_ReverseTail(std::span<Vertex> vertices);

constexpr int kPolyNoEdge = 32767;

// The rows between which the outline lies on its box's right and left side; kPolyNoEdge and 0 when it does not.
void Poly_SideSpans(const Polygon& polygon, int& minYRight, int& maxYRight, int& minYLeft, int& maxYLeft);

enum class LookDirection { kLeft = 3, kRight = 4 };

// From a point to the nearest side of the outline that faces it in row y; negative when that side lies behind the
// point, kPolyNoEdge when the outline does not reach the row.
int Poly_HorizontalDistance(int x, int y, const Polygon& polygon, LookDirection direction);

// The next three allocate the result's vertices and return 0 or kInnerOutOfMemory.

constexpr int kPolySameOutline = -4;

// The outline around two overlapping outlines; kPolySameOutline when neither has a vertex outside the other.
int Poly_Union(const Polygon& a, const Polygon& b, Polygon& result);
// Adds the box of the narrower (`horizontal`) or lower outline to the other, stretched to reach it.
int Poly_Join(const Polygon& a, const Polygon& b, Polygon& result, bool horizontal);
// Bridges the notches whose opening is at most xLimit wide or yLimit high.
int Poly_FillNotches(const Polygon& src, Polygon& dst, int xLimit, int yLimit);

}  // namespace lumorix
