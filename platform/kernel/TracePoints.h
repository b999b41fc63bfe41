// orvo::TracePoints: the kernel trace points that programs mark their work with.
//
// emit() records one point (a 32-bit code and four arguments). Linux has no trace facility of
// this kind for ordinary users, so points go to a process-wide recorder: while a test records
// (startRecording()), every point is kept in order and stopRecording() returns them; otherwise a
// point costs one atomic read. Thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

class TracePoints {
public:
    struct Point {
        std::uint32_t code = 0;
        std::uint64_t arguments[4] = {};

        friend bool operator==(const Point&, const Point&) = default;
    };

    static void emit(std::uint32_t code, std::uint64_t a1 = 0, std::uint64_t a2 = 0,
                     std::uint64_t a3 = 0, std::uint64_t a4 = 0);

    static void startRecording();
    static std::vector<Point> stopRecording();
};

}  // namespace orvo
