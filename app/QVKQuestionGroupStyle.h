// The fonts and colours of the summary's question groups (QVKQuestionGroupView and its file
// lines). The text styles are those of the platform's standard sizes: headline and body 17
// points, subheadline 15. Colours are made once and kept for the process. Main queue.
#pragma once

#include "platform/core/Color.h"
#include "platform/ui/Font.h"

inline constexpr double kQVKHeadlinePointSize = 17;
inline constexpr double kQVKBodyPointSize = 17;
inline constexpr double kQVKSubheadlinePointSize = 15;

// Group titles: 1.2 times the headline size.
orvo::Font QVKQuestionGroupTitleFont();
// Question labels: bold at the body size.
orvo::Font QVKQuestionLabelFont();
// Answers and file lines.
orvo::Font QVKSubheadlineFont();
// The body text style, for buttons of the summary.
orvo::Font QVKBodyFont();

const orvo::Color& QVKGroupTitleColor();   // grey
const orvo::Color& QVKAnswerTextColor();   // black
const orvo::Color& QVKMissingFileColor();  // red
const orvo::Color& QVKUnansweredColor();   // light grey
