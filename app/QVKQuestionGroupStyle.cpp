/*
 * Makes the fonts afresh on each call from the header's point sizes, and hands out the colours as
 * references to function-local statics, which are built on first use and stay valid until the
 * process ends.
 */
#include "app/QVKQuestionGroupStyle.h"

orvo::Font QVKQuestionGroupTitleFont() {
    // 17 × 1.2 gives 20.4 points.
    return orvo::Font::systemFont(kQVKHeadlinePointSize * 1.2);
}

orvo::Font QVKQuestionLabelFont() {
    return orvo::Font::boldSystemFont(kQVKBodyPointSize);
}

orvo::Font QVKSubheadlineFont() {
    return orvo::Font::systemFont(kQVKSubheadlinePointSize);
}

orvo::Font QVKBodyFont() {
    return orvo::Font::systemFont(kQVKBodyPointSize);
}

const orvo::Color& QVKGroupTitleColor() {
    static const orvo::Color color{0.5, 0.5, 0.5, 1};
    return color;
}

const orvo::Color& QVKAnswerTextColor() {
    static const orvo::Color color{0, 0, 0, 1};
    return color;
}

const orvo::Color& QVKMissingFileColor() {
    static const orvo::Color color{1, 0, 0, 1};
    return color;
}

const orvo::Color& QVKUnansweredColor() {
    static const orvo::Color color{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
    return color;
}
