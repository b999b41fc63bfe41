/*
 * Draws each image as a stack of fills from back to front, so the order of the calls decides what
 * stays visible. The helpers build the shape and paint functions that Canvas::fill samples. Sizes
 * are in points: the logos and the recovery arrow scale with the canvas, while borders and
 * highlights keep fixed widths.
 */
#include "sso/signin/images/Drawings.h"

#include <numbers>

namespace drawings {

namespace {

constexpr Colour kWhite{1, 1, 1, 1};

// Splits 0xRRGGBB into channels: 0x1B2530 gives 27/255, 37/255 and 48/255.
Colour rgb(int hex, double alpha = 1) {
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}

Canvas::Paint solid(Colour c) {
    return [c](double, double) { return c; };
}

// mix clamps its position, so the colour stays top above from and bottom below to. The two must
// differ, as their difference is the divisor.
Canvas::Paint vertical(Colour top, Colour bottom, double from, double to) {
    return [=](double, double y) { return mix(top, bottom, (y - from) / (to - from)); };
}

Canvas::Shape roundedRect(double left, double top, double width, double height, double radius) {
    return [=](double x, double y) {
        return roundedRectDistance(x, y, left, top, width, height, radius) <= 0;
    };
}

// An inner radius of 0 gives a full disc.
Canvas::Shape ring(double cx, double cy, double inner, double outer) {
    return [=](double x, double y) {
        double d = std::hypot(x - cx, y - cy);
        return d >= inner && d <= outer;
    };
}

}  // namespace

void logo(Canvas& canvas) {
    // A shield with a cut-out capital T, in slate with a light edge.
    const double w = canvas.pointWidth(), h = canvas.pointHeight();
    // Maps the inset area to u from -1 to 1 and v from 0 to 1. The rectangle is 1.1 high so that
    // its lower rounding falls below the cut at 0.55. From there the half-width shrinks to a
    // point: at v = 0.775, t is 0.5 and the half-width about 0.71.
    auto shield = [w, h](double inset) {
        return [=](double x, double y) {
            double u = (x - w / 2) / (w / 2 - inset), v = (y - inset) / (h - 2 * inset);
            if (v < 0 || v > 1 || std::abs(u) > 1) {
                return false;
            }
            if (v < 0.55) {
                return roundedRectDistance(u, v, -1, 0, 2, 1.1, 0.3) <= 0;
            }
            double t = (v - 0.55) / 0.45;
            return std::abs(u) <= 1 - std::pow(t, 1.8);
        };
    };
    canvas.fill(shield(0), solid(rgb(0x1B2530)));
    canvas.fill(shield(w * 0.06), vertical(rgb(0x52677C), rgb(0x25323F), 0, h));
    canvas.fill(
        [w, h](double x, double y) {
            double u = x / w, v = y / h;
            bool bar = v >= 0.2 && v <= 0.31 && u >= 0.26 && u <= 0.74;
            bool stem = v >= 0.2 && v <= 0.74 && u >= 0.43 && u <= 0.57;
            return bar || stem;
        },
        solid(rgb(0xF4F6F8)));
}

void button(Canvas& canvas, Colour top, Colour bottom, Colour border) {
    const double w = canvas.pointWidth(), h = canvas.pointHeight();
    // Narrow images get a smaller radius, which leaves a straight middle column one point wide: a
    // width of 9 gives radius 4.
    const double radius = std::min(6.0, w / 2 - 0.5);
    // Sits one point lower than the border drawn next, so just its bottom edge shows.
    canvas.fill(roundedRect(0, 1, w, h - 1, radius), solid(rgb(0xFFFFFF, 0.6)));  // bevel
    canvas.fill(roundedRect(0, 0, w, h - 1, radius), solid(border));
    // One point in on each side with a radius one less keeps the border even around the corners.
    canvas.fill(roundedRect(1, 1, w - 2, h - 3, radius - 1), vertical(top, bottom, 1, h - 2));
    canvas.fill(
        [&](double x, double y) {
            return y >= 1 && y <= 2 &&
                   roundedRectDistance(x, y, 1, 1, w - 2, h - 3, radius - 1) <= 0;
        },
        solid(rgb(0xFFFFFF, 0.35)));  // highlight along the top
}

void textField(Canvas& canvas) {
    const double w = canvas.pointWidth(), h = canvas.pointHeight();
    const double radius = std::min(4.0, w / 2 - 0.5);
    canvas.fill(roundedRect(0, 0, w, h, radius), solid(rgb(0xA9B0B8)));
    canvas.fill(roundedRect(1, 1, w - 2, h - 2, radius - 1), solid(kWhite));
    // The shade fades out at y = 4 and is fully transparent below, though the fill covers the
    // whole inside.
    canvas.fill(roundedRect(1, 1, w - 2, h - 2, radius - 1),
                vertical(rgb(0x000000, 0.12), rgb(0x000000, 0), 1, 4));  // inner shadow
}

void systemLogo(Canvas& canvas) {
    const double size = canvas.pointWidth(), c = size / 2;
    // The gradient's centre lies up and left of the disc's, and the dark end is reached at 0.625
    // of the size.
    canvas.fill(ring(c, c, 0, size * 0.48), [=](double x, double y) {
        double t = std::hypot(x - c * 0.8, y - c * 0.7) / size;
        return mix(rgb(0x3FB6C8), rgb(0x1A3D7C), t * 1.6);
    });
    canvas.fill(ring(c, c, size * 0.30, size * 0.345), solid(rgb(0xFFFFFF, 0.85)));
    for (int i = 0; i < 3; ++i) {
        // The dots sit at -90, 30 and 150 degrees, which is top, lower right and lower left as y
        // grows downwards. Their distance 0.3225 is the middle of the ring from 0.30 to 0.345.
        double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / 3;
        double dx = c + std::cos(angle) * size * 0.3225, dy = c + std::sin(angle) * size * 0.3225;
        canvas.fill(ring(dx, dy, 0, size * 0.07), solid(kWhite));
    }
    canvas.fill(ring(c, c, 0, size * 0.11), solid(rgb(0xFFFFFF, 0.9)));
}

void stripes(Canvas& canvas) {
    canvas.fill([](double, double) { return true; }, solid(rgb(0xE9EBEE)));
    // Diagonal bands, 3 points dark in every 7. Tiles join without a break when width and height
    // are multiples of 7.
    canvas.fill([](double x, double y) { return std::fmod(x + y, 7.0) < 3.0; },
                solid(rgb(0xDDE1E6)));
}

void header(Canvas& canvas) {
    const double h = canvas.pointHeight();
    canvas.fill([](double, double) { return true; }, vertical(rgb(0x61748A), rgb(0x344352), 0, h));
    canvas.fill([](double, double y) { return y < 1; }, solid(rgb(0x8C9DB0)));
    canvas.fill([h](double, double y) { return y >= h - 1; }, solid(rgb(0x1E2832)));
}

void recovery(Canvas& canvas, bool pressed) {
    const double size = canvas.pointWidth(), c = size / 2;
    canvas.fill(ring(c, c, 0, c - 0.5), solid(rgb(pressed ? 0x56606B : 0x9AA4AF)));
    canvas.fill(ring(c, c, 0, c - 1.5), pressed ? vertical(rgb(0x8A96A3), rgb(0x6C7784), 0, size)
                                                : vertical(rgb(0xFBFCFD), rgb(0xD9DEE3), 0, size));
    const Colour ink = pressed ? kWhite : rgb(0x3A4653);
    // A circular arrow, open at the upper right, turning clockwise into its head.
    const double inner = size * 0.2, outer = size * 0.28;
    canvas.fill(
        [=](double x, double y) {
            double d = std::hypot(x - c, y - c);
            double angle = std::atan2(y - c, x - c);  // 0 to the right, growing clockwise
            // The gap runs from straight up to 30 degrees above the right, so the arc ends at the
            // top, where the head is placed.
            bool gap = angle > -std::numbers::pi / 2 && angle < -std::numbers::pi / 6;
            return d >= inner && d <= outer && !gap;
        },
        solid(ink));
    const double mid = (inner + outer) / 2;
    const double tipX = c, tipY = c - mid;  // the arrow head points right at the top
    canvas.fill(
        [=](double x, double y) {
            // The head starts slightly left of the arc's end to overlap it, and narrows from a
            // half-height of 0.12 of the size to nothing over 0.16.
            double along = x - (tipX - size * 0.02);
            double across = std::abs(y - tipY);
            return along >= 0 && along <= size * 0.16 && across <= (size * 0.16 - along) * 0.75;
        },
        solid(ink));
}

void roundedRectangle(Canvas& canvas) {
    const double w = canvas.pointWidth(), h = canvas.pointHeight();
    canvas.fill(roundedRect(0, 0, w, h, 8), solid(rgb(0x8E98A3, 0.45)));
    canvas.fill(roundedRect(1, 1, w - 2, h - 2, 7), solid(rgb(0xFFFFFF, 0.92)));
}

void stripe(Canvas& canvas) {
    canvas.fill([](double, double) { return true; }, solid(rgb(0xDDE1E6)));
}

}  // namespace drawings
