// orvo::solveLayout: sets the frames of the views that the constraints held by `holder` place.
//
// The constraints are grouped by the superview whose coordinates they speak in; outer groups are
// solved first, so that a container's frame is known before its subviews are placed in it. In
// each group every view has four unknowns (x, y, width, height); a view that turns its
// autoresizing mask into constraints keeps its frame. The solver settles equations with a single
// unknown left; when none is left, it takes one unknown from the view's current frame (sizes
// before positions: an unconstrained size is the size the view was made with) and goes on. A
// conflicting equation is left unsatisfied. Equalities only; written for the small layouts of the
// sign-in screens (no packaged C++ constraint solver exists in Debian). Main thread only.
#pragma once

namespace orvo {

class View;

void solveLayout(View& holder);

}  // namespace orvo
