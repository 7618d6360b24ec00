// The layout engine: where each control of the model sits inside its parent.
// Vertical and horizontal layouts stack their children along one axis with
// fixed sizes, paddings, insets and the gap between children; children without
// a fixed size share what is left; floating children sit at their pos.

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "kit/layout.h"

namespace kit {

namespace {

// Text that does not start with a number reads as 0, and anything after the digits is ignored:
// "8px" gives 8.
int IntAttr(CControlUI* control, const char* name) {
    return static_cast<int>(std::strtol(control->GetAttribute(name).c_str(), nullptr, 10));
}

// A control that is not a container has no inset, so its inner box is its whole box.
RECT Inset(CControlUI* control) {
    if (auto* container = static_cast<CContainerUI*>(control->GetInterface("Container"))) return container->GetInset();
    return RECT{};
}

// Sizes, paddings and gaps come from skin text and may be anything an int
// holds: sums are made in 64 bits and held to the int range where they land.
using Wide = long long;
// The clamp comes before the cast, so a sum of 3000000000 lands on 2147483647 instead of wrapping
// to a negative edge.
int Fit(Wide value) {
    return static_cast<int>(std::clamp<Wide>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
RECT Box(Wide left, Wide top, Wide right, Wide bottom) { return RECT{Fit(left), Fit(top), Fit(right), Fit(bottom)}; }

enum class Axis { Vertical, Horizontal, None };

// Vertical is asked for first, so a control that answers to both names stacks its children
// downwards.
Axis AxisOf(CControlUI* control) {
    if (control->GetInterface("VerticalLayout")) return Axis::Vertical;
    if (control->GetInterface("HorizontalLayout")) return Axis::Horizontal;
    return Axis::None;
}

}  // namespace

// A combo or rich edit is refused even when it also answers to Container.
bool HoldsLaidOutChildren(CControlUI* control) {
    return control->GetInterface("Container") && !control->GetInterface("Combo") && !control->GetInterface("RichEdit");
}

bool IsScrollingColumn(CControlUI* control) {
    return control->GetInterface("VerticalLayout") && ParseBool(control->GetAttribute("vscrollbar"));
}

// Floating children are placed during the first walk and the others after it, so the result is not
// in tree order, and hidden children are missing from it. Match a placement by its control, not by
// its index.
std::vector<Placement> LayoutChildren(CControlUI* container, int width, int height, SIZE* content) {
    std::vector<Placement> out;
    const RECT inset = Inset(container);
    // The far edges never fall before the near ones: width 10 with insets 8 and 6 gives left 8 and
    // right 8, an empty box rather than a negative width.
    const RECT inner = Box(inset.left, inset.top, std::max<Wide>(inset.left, Wide{width} - inset.right),
                           std::max<Wide>(inset.top, Wide{height} - inset.bottom));
    const Wide gap = IntAttr(container, "childpadding");
    const Axis axis = AxisOf(container);
    const bool scrolls = IsScrollingColumn(container);

    std::vector<CControlUI*> flow;
    for (int i = 0; i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        if (!child->IsVisible()) continue;
        if (child->IsFloat()) {
            const RECT& pos = child->GetFloatPos();
            // A fixed size wins over the size of pos, whose left and top still count. Pos
            // 10,10,60,40 with a fixed width of 80 ends at right 90, bottom 40. Inset and padding
            // do not move a floating child.
            const Wide w = child->GetFixedWidth() > 0 ? child->GetFixedWidth() : pos.Width();
            const Wide h = child->GetFixedHeight() > 0 ? child->GetFixedHeight() : pos.Height();
            out.push_back({child, Box(pos.left, pos.top, pos.left + w, pos.top + h)});
        } else {
            flow.push_back(child);
        }
    }

    SIZE used{width, height};
    if (axis == Axis::None) {
        // A plain container gives each child its whole inner box.
        for (CControlUI* child : flow) {
            const RECT& pad = child->GetPadding();
            const Wide w = child->GetFixedWidth() > 0 ? child->GetFixedWidth()
                                                      : Wide{inner.Width()} - pad.left - pad.right;
            const Wide h = child->GetFixedHeight() > 0 ? child->GetFixedHeight()
                                                       : Wide{inner.Height()} - pad.top - pad.bottom;
            const Wide x = Wide{inner.left} + pad.left, y = Wide{inner.top} + pad.top;
            // Children here do not push each other along, so they may overlap. Padding wider than
            // the box gives an empty rectangle, not an inverted one.
            out.push_back({child, Box(x, y, x + std::max<Wide>(w, 0), y + std::max<Wide>(h, 0))});
        }
    } else {
        const bool vertical = axis == Axis::Vertical;
        // These helpers name sizes and paddings by the stacking direction, so the passes below
        // serve both axes.
        auto along = [&](CControlUI* c) -> Wide { return vertical ? c->GetFixedHeight() : c->GetFixedWidth(); };
        auto across = [&](CControlUI* c) -> Wide { return vertical ? c->GetFixedWidth() : c->GetFixedHeight(); };
        auto padBefore = [&](CControlUI* c) -> Wide { return vertical ? c->GetPadding().top : c->GetPadding().left; };
        auto padAfter = [&](CControlUI* c) -> Wide { return vertical ? c->GetPadding().bottom : c->GetPadding().right; };
        auto padCrossBefore = [&](CControlUI* c) -> Wide {
            return vertical ? c->GetPadding().left : c->GetPadding().top;
        };
        auto padCrossAfter = [&](CControlUI* c) -> Wide {
            return vertical ? c->GetPadding().right : c->GetPadding().bottom;
        };

        const Wide length = vertical ? inner.Height() : inner.Width();
        const Wide breadth = vertical ? inner.Width() : inner.Height();
        Wide fixed = 0, stretch = 0;
        for (CControlUI* c : flow) {
            fixed += padBefore(c) + padAfter(c) + std::max<Wide>(along(c), 0);
            // A size of zero or less marks a child that stretches; its padding still counts as
            // fixed.
            if (along(c) <= 0) ++stretch;
        }
        if (!flow.empty()) fixed += gap * static_cast<Wide>(flow.size() - 1);
        // With length 100, one child fixed at 30, two stretching and a gap of 5, fixed is 40 and
        // each share is 30. A division remainder stays unused at the end. When the fixed parts
        // overflow the box, stretching children get 0.
        const Wide share = stretch ? std::max<Wide>(length - fixed, 0) / stretch : 0;
        Wide at = vertical ? inner.top : inner.left;
        for (CControlUI* c : flow) {
            at += padBefore(c);
            const Wide len = along(c) > 0 ? along(c) : share;
            const Wide wide =
                std::max<Wide>(across(c) > 0 ? across(c) : breadth - padCrossBefore(c) - padCrossAfter(c), 0);
            const Wide cross = Wide{vertical ? inner.left : inner.top} + padCrossBefore(c);
            out.push_back({c, vertical ? Box(cross, at, cross + wide, at + len) : Box(at, cross, at + len, cross + wide)});
            at += len + padAfter(c) + gap;
        }
        // The loop adds a gap after the last child too; it is taken back before the end is
        // measured.
        if (!flow.empty()) at -= gap;
        // Three children of 50 with gap 5 and insets of 4 end at 164, so a box 100 high reports
        // 168. The box height is the least reported, and the width is never enlarged.
        if (scrolls) used.cy = Fit(std::max<Wide>(height, at + inset.bottom));
    }
    if (content) *content = used;
    return out;
}

}  // namespace kit
