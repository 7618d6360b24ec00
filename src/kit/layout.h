#pragma once
// The layout engine: where each control of the model sits inside its parent.
// Every backend that draws places its widgets from these results, so two
// backends never disagree about where a control is.

#include <vector>

#include "kit/control.h"

namespace kit {

struct Placement {
    CControlUI* control = nullptr;
    RECT rect;  // relative to the parent control's origin
};

// Places the visible children of a container of the given size. content gets
// the size the children need (larger than the box for a scrolling column).
std::vector<Placement> LayoutChildren(CControlUI* container, int width, int height, SIZE* content);
// Whether a control's children are laid out by the kit (not items of a combo).
bool HoldsLaidOutChildren(CControlUI* control);
// A vertical layout that scrolls its column.
bool IsScrollingColumn(CControlUI* control);

}  // namespace kit
