/*
 * Turns a one-line layout text into constraints with a hand-written parser that reads left to
 * right without building a tree. parse() alternates between view(), which reads a bracketed view
 * and its size, and connection(), which reads the gap after it, and relates each view to the one
 * before or to the superview's edge. Every step moves the shared cursor pos_ and appends to out_.
 * A step that fails fills error_ and returns none, and parse() then returns that error in place of
 * the constraints.
 */
#include "platform/ui/VisualFormat.h"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/ui/View.h"

namespace orvo {

namespace {

using Constraints = std::vector<std::shared_ptr<LayoutConstraint>>;

// For "|-[a(50)]-8-[b]-|" it yields four constraints in this order: a's width is 50, a's left is
// the superview's left plus kStandardEdgeSpacing, b's left is a's right plus 8, and the
// superview's right is b's right plus kStandardEdgeSpacing.
class Parser {
public:
    Parser(std::string_view format, const LayoutMetrics& metrics, const LayoutViews& views)
        : text_(format), metrics_(metrics), views_(views) {}

    Result<Constraints> parse();

private:
    // The error code is the cursor's offset in the whole format, a "V:" or "H:" prefix included,
    // so pos_ must stand at the fault when this is called.
    Error failure(const std::string& what) const {
        return Error{kVisualFormatErrorDomain,
                     static_cast<std::int64_t>(pos_),
                     {{kLocalizedDescriptionKey, what + " at position " + std::to_string(pos_) +
                                                     " of \"" + std::string(text_) + "\""}}};
    }
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::string name();
    // A number or a metric's value; none (with the error set) when neither.
    std::optional<double> value();
    // "-x-", "-" or nothing before a view or an edge; the gap and whether one was written.
    std::optional<std::optional<double>> connection(bool fromEdge);
    std::optional<std::shared_ptr<View>> superviewOf(const std::shared_ptr<View>& view);
    std::optional<std::shared_ptr<View>> view();

    void relate(const std::shared_ptr<View>& a, LayoutAttribute aa, const std::shared_ptr<View>& b,
                LayoutAttribute ba, double constant) {
        out_.push_back(LayoutConstraint::make(a, aa, b, ba, 1, constant));
    }

    std::string_view text_;
    // The format, metrics and views are borrowed, so a parser must not outlive the arguments of
    // the call that made it.
    const LayoutMetrics& metrics_;
    const LayoutViews& views_;
    std::size_t pos_ = 0;
    // Must be set before a step returns none, as parse() dereferences it without a check.
    std::optional<Error> error_;
    bool vertical_ = false;
    Constraints out_;
};

std::string Parser::name() {
    std::size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
        ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
}

// A leading digit decides for a number, so a metric whose name starts with a digit cannot be
// reached. No sign is read; a negative gap has to come from a metric.
std::optional<double> Parser::value() {
    std::size_t start = pos_;
    if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
        while (pos_ < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) {
            ++pos_;
        }
        return std::strtod(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr);
    }
    std::string metric = name();
    auto it = metrics_.find(metric);
    if (metric.empty() || it == metrics_.end()) {
        // Steps back so that the reported position is the start of the unknown name, not its end.
        pos_ = start;
        error_ = failure(metric.empty() ? "expected a number or a metric"
                                        : "unknown metric \"" + metric + "\"");
        return std::nullopt;
    }
    return it->second;
}

// The outer optional is empty only on an error. The inner one always holds a gap, 0 when no dash
// is written, so "[a][b]" sets b directly against a.
std::optional<std::optional<double>> Parser::connection(bool fromEdge) {
    if (!take('-')) {
        return std::optional<double>(0);
    }
    // The edge or bracket is only looked at, not taken: parse() and view() expect to find it
    // themselves.
    if (pos_ < text_.size() && text_[pos_] == '|') {
        return std::optional<double>(kStandardEdgeSpacing);
    }
    if (pos_ < text_.size() && text_[pos_] == '[') {
        return std::optional<double>(fromEdge ? kStandardEdgeSpacing : kStandardSpacing);
    }
    const bool parenthesised = take('(');
    auto gap = value();
    if (gap && parenthesised && !take(')')) {
        error_ = failure("expected \")\"");
        return std::nullopt;
    }
    if (!gap || !take('-')) {
        // Keeps the more exact error that value() has already set; only a missing closing dash
        // gets this one.
        if (!error_) {
            error_ = failure("expected \"-\" after the spacing");
        }
        return std::nullopt;
    }
    return std::optional<double>(*gap);
}

std::optional<std::shared_ptr<View>> Parser::superviewOf(const std::shared_ptr<View>& view) {
    if (!view->superview()) {
        error_ = failure("\"|\" needs the view to be in a superview");
        return std::nullopt;
    }
    return view->superview()->shared_from_this();
}

std::optional<std::shared_ptr<View>> Parser::view() {
    if (!take('[')) {
        error_ = failure("expected \"[\"");
        return std::nullopt;
    }
    std::string viewName = name();
    auto it = views_.find(viewName);
    if (it == views_.end() || !it->second) {
        error_ = failure("unknown view \"" + viewName + "\"");
        return std::nullopt;
    }
    auto current = it->second;
    LayoutAttribute size = vertical_ ? LayoutAttribute::height : LayoutAttribute::width;
    if (take('(')) {
        // "(==x)", or "(x)" meaning the same.
        const bool bare =
            pos_ < text_.size() &&
            (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_');
        if (!bare && (!take('=') || !take('='))) {
            error_ = failure("only \"==\" relations are supported");
            return std::nullopt;
        }
        // Views are tried before metrics, so a name found in both means the view: "[b(a)]" makes b
        // as wide as a. name() accepts digits too, so "50" is first looked up as a view, and the
        // cursor then goes back for value() to read it as a number.
        std::size_t start = pos_;
        std::string other = name();
        if (auto peer = views_.find(other); !other.empty() && peer != views_.end()) {
            relate(current, size, peer->second, size, 0);
        } else {
            pos_ = start;
            auto length = value();
            if (!length) {
                return std::nullopt;
            }
            out_.push_back(
                LayoutConstraint::make(current, size, nullptr, LayoutAttribute::none, 1, *length));
        }
        if (!take(')')) {
            error_ = failure("expected \")\"");
            return std::nullopt;
        }
    }
    if (!take(']')) {
        error_ = failure("expected \"]\"");
        return std::nullopt;
    }
    return current;
}

Result<Constraints> Parser::parse() {
    // Without a prefix the layout is horizontal. It uses left and right, so the reading direction
    // of the language plays no part.
    if (text_.substr(0, 2) == "V:") {
        vertical_ = true;
        pos_ = 2;
    } else if (text_.substr(0, 2) == "H:") {
        pos_ = 2;
    }
    const LayoutAttribute leading = vertical_ ? LayoutAttribute::top : LayoutAttribute::left;
    const LayoutAttribute trailing = vertical_ ? LayoutAttribute::bottom : LayoutAttribute::right;
    bool fromEdge = take('|');
    std::shared_ptr<View> previous;
    // The gap read after one view, or after the opening edge, waits here until the next view or
    // the closing edge is known.
    std::optional<double> pendingGap;
    if (fromEdge) {
        auto gap = connection(true);
        if (!gap) {
            return *error_;
        }
        pendingGap = *gap;
    }
    while (pos_ < text_.size() && text_[pos_] == '[') {
        auto current = view();
        if (!current) {
            return *error_;
        }
        if (previous) {
            relate(*current, leading, previous, trailing, pendingGap.value_or(0));
        } else if (fromEdge) {
            // The superview is looked up only when an edge is written, so "[a]-[b]" relates the
            // two views alone and works for views without a superview.
            auto superview = superviewOf(*current);
            if (!superview) {
                return *error_;
            }
            relate(*current, leading, *superview, leading, pendingGap.value_or(0));
        }
        previous = *current;
        auto gap = connection(false);
        if (!gap) {
            return *error_;
        }
        pendingGap = *gap;
        if (pos_ < text_.size() && text_[pos_] == '|') {
            break;
        }
    }
    if (!previous) {
        return failure("expected a view");
    }
    if (take('|')) {
        // The closing edge belongs to the last view's superview. The superview is the first item,
        // so a positive gap insets the view from that edge.
        auto superview = superviewOf(previous);
        if (!superview) {
            return *error_;
        }
        // superview.trailing == previous.trailing + gap
        out_.push_back(LayoutConstraint::make(*superview, trailing, previous, trailing, 1,
                                              pendingGap.value_or(0)));
    } else if (pendingGap && *pendingGap != 0) {
        // Reached by "[a]-8-", where 8 is still pending and nothing follows it.
        return failure("a spacing must lead to a view or an edge");
    }
    if (pos_ != text_.size()) {
        // Catches what no rule took, such as the x in "[a]x".
        return failure("unexpected text");
    }
    return out_;
}

}  // namespace

// All or nothing: on an error the constraints made so far are dropped with the parser. On success
// they are only returned; this code adds them to no view, so the caller has to.
Result<Constraints> constraintsWithVisualFormat(std::string_view format,
                                                const LayoutMetrics& metrics,
                                                const LayoutViews& views) {
    return Parser(format, metrics, views).parse();
}

}  // namespace orvo
