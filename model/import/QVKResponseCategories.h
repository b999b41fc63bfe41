// The lists a form's responses arrive in, under "form_responses", and the flags each list gives
// its responses. In the order imports apply them: a response listed twice keeps the later flags.
#pragma once

#include <array>

struct QVKResponseCategory {
    const char* key;
    bool completed;
    bool requiresAction;
};

inline constexpr std::array<QVKResponseCategory, 3> kQVKResponseCategories{{
    {"pending_info", true, true},
    {"complete", true, false},
    {"draft", false, false},
}};
