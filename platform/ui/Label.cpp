#include "platform/ui/Label.h"

#include "platform/ui/Utf16.h"

namespace orvo {

void Label::describeFacts(std::vector<std::string>& facts) const {
    facts.push_back("\"" + toUtf8(text_) + "\"");
    facts.push_back(font_.description());
    View::describeFacts(facts);
}

}  // namespace orvo
