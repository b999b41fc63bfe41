// orvo::DrawContext: what a view draws, recorded as a list of operations in the order they were
// made, for the device screen to replay on a canvas and for tests to read.
//
// Operations are the usual ones of a two-dimensional canvas: transforms of the current matrix
// (translate, scale), the stroke and fill colours and the line width, stroking an ellipse, and
// a path built from moves, arcs and lines, then closed and filled. Arcs take angles in radians
// and a direction (clockwise in the context's coordinates: angles decreasing). Each operation
// keeps its name and its numbers; colours are recorded as their four components.
//
// A plain object; threads: whoever draws owns it.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/ui/Geometry.h"

namespace orvo {

struct DrawOperation {
    std::string name;  // "translate", "scale", "strokeColor", "fillColor", "lineWidth",
                       // "strokeEllipse", "moveTo", "addArc", "addLineTo", "closePath", "fillPath"
    std::vector<double> values;

    friend bool operator==(const DrawOperation&, const DrawOperation&) = default;
};

class DrawContext {
public:
    void translate(double dx, double dy) { record("translate", {dx, dy}); }
    void scale(double sx, double sy) { record("scale", {sx, sy}); }
    void setStrokeColor(Color c) { record("strokeColor", {c.red, c.green, c.blue, c.alpha}); }
    void setFillColor(Color c) { record("fillColor", {c.red, c.green, c.blue, c.alpha}); }
    void setLineWidth(double width) { record("lineWidth", {width}); }
    // Strokes the ellipse inscribed in `rect`.
    void strokeEllipse(Rect r) {
        record("strokeEllipse", {r.origin.x, r.origin.y, r.size.width, r.size.height});
    }
    void moveTo(Point p) { record("moveTo", {p.x, p.y}); }
    // values: centre x, centre y, radius, start angle, end angle, 1 when clockwise else 0.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
        record("addArc", {center.x, center.y, radius, startAngle, endAngle, clockwise ? 1.0 : 0.0});
    }
    void addLineTo(Point p) { record("addLineTo", {p.x, p.y}); }
    void closePath() { record("closePath", {}); }
    void fillPath() { record("fillPath", {}); }

    const std::vector<DrawOperation>& operations() const { return operations_; }
    // The operations of that name, in order.
    std::vector<DrawOperation> operationsNamed(const std::string& name) const;

private:
    void record(std::string name, std::vector<double> values) {
        operations_.push_back({std::move(name), std::move(values)});
    }

    std::vector<DrawOperation> operations_;
};

}  // namespace orvo
