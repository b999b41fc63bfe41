/*
 * Sums FreeType's unhinted advances and kerning at one fixed pixel size and scales the total to
 * the font's point size. A process-wide holder opens the regular and the bold face when first
 * asked and keeps either the handle or the error. Callers fetch the face first, which locks and
 * unlocks the mutex, and then take the same mutex again while they read from it. When the face has
 * an error, widths and heights are estimated from the point size.
 */
#include "platform/ui/TextMeasurer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unicode/utf16.h>

#include <cmath>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

constexpr double kUnitsPerPoint = 64.0;  // FreeType's 26.6 fixed point
constexpr FT_UInt kPixelSize = 1000;     // faces are measured at 1000 px, then scaled

// Copies share one FT_Face. A nonzero `error` rules the face out even when `face` is set, as after
// a failed size change.
struct Face {
    FT_Face face = nullptr;
    int error = 0;
};

class Faces {
public:
    static Faces& shared() {
        static Faces* faces = new Faces;  // kept for the process, like the font files
        return *faces;
    }

    // The face of `font`'s weight, opened on first use.
    Face face(const Font& font) {
        MutexLock lock(mutex_);
        // Only the weight picks the slot; the point size is applied after measuring.
        Face& slot = font.weight == Font::Weight::bold ? bold_ : regular_;
        // A failure is kept as well, so a file that did not open is not tried again.
        if (slot.face || slot.error) {
            return slot;
        }
        if (!library_) {
            libraryError_ = FT_Init_FreeType(&library_);
        }
        // A library that failed to start counts as this face's failure and skips the steps below.
        slot.error = libraryError_;
        if (!slot.error) {
            slot.error = FT_New_Face(library_, font.filePath().c_str(), 0, &slot.face);
        }
        if (!slot.error) {
            slot.error = FT_Set_Pixel_Sizes(slot.face, 0, kPixelSize);
        }
        return slot;
    }

    // Held while a face is used: an FT_Face is not thread-safe.
    Mutex& mutex() ORVO_RETURN_CAPABILITY(mutex_) { return mutex_; }

private:
    Mutex mutex_;
    FT_Library library_ ORVO_GUARDED_BY(mutex_) = nullptr;
    int libraryError_ ORVO_GUARDED_BY(mutex_) = 0;
    Face regular_ ORVO_GUARDED_BY(mutex_);
    Face bold_ ORVO_GUARDED_BY(mutex_);
};

// A surrogate pair counts once: three code points at 10 points give 15.
double estimate(std::u16string_view text, const Font& font) {
    std::size_t codePoints = 0;
    for (std::size_t i = 0; i < text.size(); ++codePoints) {
        U16_FWD_1(text.data(), i, text.size());
    }
    return 0.5 * font.pointSize * static_cast<double>(codePoints);
}

}  // namespace

double TextMeasurer::widthOf(std::u16string_view text, const Font& font) {
    Face face = Faces::shared().face(font);
    if (face.error) {
        return estimate(text, font);
    }
    MutexLock lock(Faces::shared().mutex());  // an FT_Face is not thread-safe
    FT_Pos advance = 0;
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        FT_UInt glyph = FT_Get_Char_Index(face.face, static_cast<FT_ULong>(c));
        // Glyph 0 is the missing glyph, and also marks the start of the text; neither takes part
        // in kerning.
        if (previous && glyph && FT_HAS_KERNING(face.face)) {
            FT_Vector kerning;
            if (!FT_Get_Kerning(face.face, previous, glyph, FT_KERNING_UNSCALED, &kerning)) {
                // Unscaled kerning comes in font units; x_scale brings it to the 26.6 pixels of
                // the advances it is added to.
                advance += FT_MulFix(kerning.x, face.face->size->metrics.x_scale);
            }
        }
        // FreeType answers 0 for success, so a glyph that fails to load adds no width.
        if (!FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
            advance += face.face->glyph->advance.x;
        }
        previous = glyph;
    }
    double pixels = static_cast<double>(advance) / kUnitsPerPoint;
    // An advance of 32000 is 500 pixels, which at 16 points makes 500 * 16 / 1000 = 8 points.
    double points = pixels * font.pointSize / kPixelSize;
    return std::round(points * 1000) / 1000;  // stable to a thousandth of a point
}

Size TextMeasurer::sizeOf(std::u16string_view text, const Font& font) {
    Face face = Faces::shared().face(font);
    double lineHeight = font.pointSize * 1.2;  // the estimate of a missing face
    if (!face.error) {
        // The lock is confined to this block because widthOf() below takes the same mutex itself.
        MutexLock lock(Faces::shared().mutex());
        const auto& metrics = face.face->size->metrics;
        // The descender is negative below the baseline, so subtracting it adds the depth: 900 and
        // -200 pixels make 1100, or 11 points at a size of 10.
        double pixels = static_cast<double>(metrics.ascender - metrics.descender) / kUnitsPerPoint;
        lineHeight = std::round(pixels * font.pointSize / kPixelSize * 1000) / 1000;
    }
    return {widthOf(text, font), lineHeight};
}

Status TextMeasurer::status(const Font& font) {
    Face face = Faces::shared().face(font);
    if (face.error) {
        return Error{"OrvoFontErrorDomain",
                     face.error,
                     {{kLocalizedDescriptionKey, "cannot open " + font.filePath()}}};
    }
    return {};
}

}  // namespace orvo
