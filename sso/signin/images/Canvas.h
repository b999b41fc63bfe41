// Canvas: a small anti-aliased raster for drawing the sign-in interface's built-in images.
//
// Shapes are given in points and drawn at the canvas's scale (pixels per point), each pixel
// sampled 4 x 4 times, so the single- and double-scale variants of an image show the same
// drawing. Colours are straight (not premultiplied) RGBA in 0..1; fill() paints "over" what is
// already there. Plain value, one thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

struct Colour {
    double r = 0, g = 0, b = 0, a = 1;
};

inline Colour mix(Colour from, Colour to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

// Signed distance (in points) from (x, y) to a rounded rectangle; negative inside.
inline double roundedRectDistance(double x, double y, double left, double top, double width,
                                  double height, double radius) {
    double cx = left + width / 2, cy = top + height / 2;
    double qx = std::abs(x - cx) - (width / 2 - radius);
    double qy = std::abs(y - cy) - (height / 2 - radius);
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

class Canvas {
public:
    // Inside test and colour at a point (in points).
    using Shape = std::function<bool(double x, double y)>;
    using Paint = std::function<Colour(double x, double y)>;

    Canvas(int pixelWidth, int pixelHeight, double scale)
        : width_(pixelWidth),
          height_(pixelHeight),
          scale_(scale),
          pixels_(std::size_t(pixelWidth) * pixelHeight) {}

    double pointWidth() const { return width_ / scale_; }
    double pointHeight() const { return height_ / scale_; }

    void fill(const Shape& shape, const Paint& paint) {
        constexpr int kSamples = 4;
        for (int py = 0; py < height_; ++py) {
            for (int px = 0; px < width_; ++px) {
                double covered = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        double x = (px + (sx + 0.5) / kSamples) / scale_;
                        double y = (py + (sy + 0.5) / kSamples) / scale_;
                        covered += shape(x, y) ? 1 : 0;
                    }
                }
                if (covered > 0) {
                    double x = (px + 0.5) / scale_, y = (py + 0.5) / scale_;
                    Colour c = paint(x, y);
                    c.a *= covered / (kSamples * kSamples);
                    over(pixels_[std::size_t(py) * width_ + px], c);
                }
            }
        }
    }

    // Bytes row by row: RGBA, or RGB with the colour laid over white when withAlpha is false.
    std::vector<std::uint8_t> bytes(bool withAlpha) const {
        std::vector<std::uint8_t> out;
        for (const Colour& c : pixels_) {
            Colour shown = withAlpha ? c
                                     : Colour{c.r * c.a + (1 - c.a), c.g * c.a + (1 - c.a),
                                              c.b * c.a + (1 - c.a), 1};
            out.push_back(toByte(shown.r));
            out.push_back(toByte(shown.g));
            out.push_back(toByte(shown.b));
            if (withAlpha) {
                out.push_back(toByte(shown.a));
            }
        }
        return out;
    }

private:
    static std::uint8_t toByte(double v) {
        return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    }

    static void over(Colour& dst, Colour src) {
        double a = src.a + dst.a * (1 - src.a);
        if (a <= 0) {
            dst = {};
            return;
        }
        auto channel = [&](double s, double d) {
            return (s * src.a + d * dst.a * (1 - src.a)) / a;
        };
        dst = {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b), a};
    }

    int width_;
    int height_;
    double scale_;
    std::vector<Colour> pixels_;
};
