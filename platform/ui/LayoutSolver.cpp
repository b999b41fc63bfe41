/*
 * Places views by solving small sets of linear equations. solveLayout() sorts the holder's
 * constraints by the view given by spaceOf(), then runs one Group for each such space, from the
 * outermost inward. Group::add() turns constraints into equations over numbered unknowns, and
 * solve() finds the values by substitution, falling back on current frames, before it writes any
 * frame. All constraints of a space must be added before solve() is called.
 */
#include "platform/ui/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace orvo {

namespace {

// The variable is view index * 4 + k, with k 0 for x, 1 for y, 2 for width and 3 for height;
// variable 6 is the width of the second view.
struct Term {
    std::size_t variable;
    double coefficient;
};

// sum(terms) + constant == 0
struct Equation {
    std::vector<Term> terms;
    double constant = 0;
};

// Counts the view itself, so a root has depth 1.
int depthOf(const View* view) {
    int depth = 0;
    for (; view; view = view->superview()) {
        ++depth;
    }
    return depth;
}

class Group {
public:
    explicit Group(View& space) : space_(space) {}

    // Moves the whole relation to one side. For a.left == 1 * b.right + 8 the terms are a.x, -b.x
    // and -b.width, and the constant is -8. False means that the constraint cannot be expressed in
    // this space and no equation was stored.
    bool add(const LayoutConstraint& c) {
        auto first = c.first.lock();
        auto second = c.second.lock();
        Equation eq;
        if (!first || !append(eq, *first, c.firstAttribute, 1)) {
            return false;
        }
        if (second && !append(eq, *second, c.secondAttribute, -c.multiplier)) {
            return false;
        }
        eq.constant -= c.constant;
        equations_.push_back(std::move(eq));
        return true;
    }

    void solve() {
        // These views are fixed first so that the equations treat them as given.
        for (std::size_t v = 0; v < views_.size(); ++v) {
            if (views_[v]->translatesAutoresizingMaskIntoConstraints()) {
                for (int k = 0; k < 4; ++k) {
                    fixFromFrame(v * 4 + static_cast<std::size_t>(k));
                }
            }
        }
        // Each pass makes exactly one variable known, so the loop ends. Equations are tried again
        // after every guess, so a frame value is used only where no equation can decide. With left
        // == 10 and right == 110, x becomes 10 and then width 100, with no guess for either.
        while (std::find(known_.begin(), known_.end(), false) != known_.end()) {
            if (!settleOne()) {
                fixFromFrame(nextGuess());
            }
        }
        // Frames are written only once all is known, since fixFromFrame() must read the old ones
        // until then.
        for (std::size_t v = 0; v < views_.size(); ++v) {
            if (!views_[v]->translatesAutoresizingMaskIntoConstraints()) {
                views_[v]->setFrame(Rect::make(values_[v * 4], values_[v * 4 + 1],
                                               values_[v * 4 + 2], values_[v * 4 + 3]));
            }
        }
    }

private:
    bool append(Equation& eq, View& view, LayoutAttribute attribute, double factor) {
        // The space's own attributes are plain numbers, read from its bounds, and add no unknowns.
        if (&view == &space_) {
            Rect b = view.bounds();
            eq.constant += factor * boundsValue(b, attribute);
            return true;
        }
        // Only direct subviews share the space's coordinates; another view's frame could not be
        // compared with theirs.
        if (view.superview() != &space_) {
            return false;
        }
        // Derived attributes become sums of the four unknowns: right is x + width, centerX is x +
        // width / 2.
        std::size_t base = indexOf(view) * 4;
        auto add = [&](std::size_t k, double c) { eq.terms.push_back({base + k, factor * c}); };
        switch (attribute) {
            case LayoutAttribute::left:
                add(0, 1);
                break;
            case LayoutAttribute::right:
                add(0, 1);
                add(2, 1);
                break;
            case LayoutAttribute::centerX:
                add(0, 1);
                add(2, 0.5);
                break;
            case LayoutAttribute::width:
                add(2, 1);
                break;
            case LayoutAttribute::top:
                add(1, 1);
                break;
            case LayoutAttribute::bottom:
                add(1, 1);
                add(3, 1);
                break;
            case LayoutAttribute::centerY:
                add(1, 1);
                add(3, 0.5);
                break;
            case LayoutAttribute::height:
                add(3, 1);
                break;
            case LayoutAttribute::none:
                return false;
        }
        return true;
    }

    static double boundsValue(Rect b, LayoutAttribute attribute) {
        switch (attribute) {
            case LayoutAttribute::right:
            case LayoutAttribute::width:
                return b.size.width;
            case LayoutAttribute::bottom:
            case LayoutAttribute::height:
                return b.size.height;
            case LayoutAttribute::centerX:
                return b.size.width / 2;
            case LayoutAttribute::centerY:
                return b.size.height / 2;
            default:
                return 0;
        }
    }

    std::size_t indexOf(View& view) {
        auto it = std::find(views_.begin(), views_.end(), &view);
        if (it != views_.end()) {
            return static_cast<std::size_t>(it - views_.begin());
        }
        views_.push_back(&view);
        // Growing keeps the values of earlier views; the four new variables start as unknown.
        known_.resize(views_.size() * 4, false);
        values_.resize(views_.size() * 4, 0);
        return views_.size() - 1;
    }

    bool settleOne() {
        // Equations are tried in the order they were added, so of two that conflict the one that
        // can be settled first wins. One with no unknowns left is passed over, whether it holds or
        // not.
        for (const auto& eq : equations_) {
            std::optional<Term> unknown;
            int unknowns = 0;
            double rest = eq.constant;
            for (const auto& term : eq.terms) {
                if (known_[term.variable]) {
                    rest += term.coefficient * values_[term.variable];
                } else if (term.coefficient != 0) {
                    ++unknowns;
                    unknown = term;
                }
            }
            if (unknowns == 1) {
                // Solves coefficient * x + rest == 0. For x + 100 - 160 == 0, rest is -60 and x is
                // 60.
                values_[unknown->variable] = -rest / unknown->coefficient;
                known_[unknown->variable] = true;
                return true;
            }
        }
        return false;
    }

    // Sizes first, then positions, in the order the views were met.
    std::size_t nextGuess() const {
        for (std::size_t k : {2, 3, 0, 1}) {
            for (std::size_t v = 0; v < views_.size(); ++v) {
                if (!known_[v * 4 + k]) {
                    return v * 4 + k;
                }
            }
        }
        // Not reached from solve(), which asks only while some variable is unknown.
        return 0;
    }

    void fixFromFrame(std::size_t variable) {
        Rect f = views_[variable / 4]->frame();
        const double values[] = {f.minX(), f.minY(), f.size.width, f.size.height};
        values_[variable] = values[variable % 4];
        known_[variable] = true;
    }

    View& space_;
    std::vector<View*> views_;
    std::vector<bool> known_;
    std::vector<double> values_;
    std::vector<Equation> equations_;
};

// The space is whichever view is the other's superview, else the first view's superview, as for
// siblings. Null, for a first view that is gone or has no superview, makes solveLayout() skip the
// constraint.
View* spaceOf(const LayoutConstraint& c) {
    auto first = c.first.lock();
    auto second = c.second.lock();
    if (!first) {
        return nullptr;
    }
    if (second && first->superview() == second.get()) {
        return second.get();
    }
    if (second && second->superview() == first.get()) {
        return first.get();
    }
    return first->superview();
}

}  // namespace

void solveLayout(View& holder) {
    std::map<View*, std::vector<const LayoutConstraint*>> bySpace;
    for (const auto& constraint : holder.constraints()) {
        if (View* space = spaceOf(*constraint)) {
            bySpace[space].push_back(constraint.get());
        }
    }
    std::vector<View*> spaces;
    for (const auto& [space, list] : bySpace) {
        spaces.push_back(space);
    }
    // The map is ordered by address, so depth must be sorted for: an inner space reads its bounds
    // only after the outer group has set its frame.
    std::stable_sort(spaces.begin(), spaces.end(),
                     [](View* a, View* b) { return depthOf(a) < depthOf(b); });
    for (View* space : spaces) {
        Group group(*space);
        for (const auto* constraint : bySpace[space]) {
            (void)group.add(*constraint);
        }
        group.solve();
    }
}

}  // namespace orvo
