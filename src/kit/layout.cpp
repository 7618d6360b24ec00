// The layout engine: where each control of the model sits inside its parent.
// Vertical and horizontal layouts stack their children along one axis with
// fixed sizes, paddings, insets and the gap between children; children without
// a fixed size share what is left; floating children sit at their pos.

#include <algorithm>
#include <cstdlib>

#include "kit/layout.h"

namespace kit {

namespace {

int IntAttr(CControlUI* control, const char* name) {
    return static_cast<int>(std::strtol(control->GetAttribute(name).c_str(), nullptr, 10));
}

RECT Inset(CControlUI* control) {
    if (auto* container = static_cast<CContainerUI*>(control->GetInterface("Container"))) return container->GetInset();
    return RECT{};
}

enum class Axis { Vertical, Horizontal, None };

Axis AxisOf(CControlUI* control) {
    if (control->GetInterface("VerticalLayout")) return Axis::Vertical;
    if (control->GetInterface("HorizontalLayout")) return Axis::Horizontal;
    return Axis::None;
}

}  // namespace

bool HoldsLaidOutChildren(CControlUI* control) {
    return control->GetInterface("Container") && !control->GetInterface("Combo") && !control->GetInterface("RichEdit");
}

bool IsScrollingColumn(CControlUI* control) {
    return control->GetInterface("VerticalLayout") && ParseBool(control->GetAttribute("vscrollbar"));
}

std::vector<Placement> LayoutChildren(CControlUI* container, int width, int height, SIZE* content) {
    std::vector<Placement> out;
    const RECT inset = Inset(container);
    const RECT inner{inset.left, inset.top, std::max(inset.left, width - inset.right),
                     std::max(inset.top, height - inset.bottom)};
    const int gap = IntAttr(container, "childpadding");
    const Axis axis = AxisOf(container);
    const bool scrolls = IsScrollingColumn(container);

    std::vector<CControlUI*> flow;
    for (int i = 0; i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        if (!child->IsVisible()) continue;
        if (child->IsFloat()) {
            const RECT& pos = child->GetFloatPos();
            const int w = child->GetFixedWidth() > 0 ? child->GetFixedWidth() : pos.Width();
            const int h = child->GetFixedHeight() > 0 ? child->GetFixedHeight() : pos.Height();
            out.push_back({child, RECT{pos.left, pos.top, pos.left + w, pos.top + h}});
        } else {
            flow.push_back(child);
        }
    }

    SIZE used{width, height};
    if (axis == Axis::None) {
        // A plain container gives each child its whole inner box.
        for (CControlUI* child : flow) {
            const RECT& pad = child->GetPadding();
            int w = child->GetFixedWidth() > 0 ? child->GetFixedWidth() : inner.Width() - pad.left - pad.right;
            int h = child->GetFixedHeight() > 0 ? child->GetFixedHeight() : inner.Height() - pad.top - pad.bottom;
            const int x = inner.left + pad.left, y = inner.top + pad.top;
            out.push_back({child, RECT{x, y, x + std::max(w, 0), y + std::max(h, 0)}});
        }
    } else {
        const bool vertical = axis == Axis::Vertical;
        auto along = [&](CControlUI* c) { return vertical ? c->GetFixedHeight() : c->GetFixedWidth(); };
        auto across = [&](CControlUI* c) { return vertical ? c->GetFixedWidth() : c->GetFixedHeight(); };
        auto padBefore = [&](CControlUI* c) { return vertical ? c->GetPadding().top : c->GetPadding().left; };
        auto padAfter = [&](CControlUI* c) { return vertical ? c->GetPadding().bottom : c->GetPadding().right; };
        auto padCrossBefore = [&](CControlUI* c) { return vertical ? c->GetPadding().left : c->GetPadding().top; };
        auto padCrossAfter = [&](CControlUI* c) { return vertical ? c->GetPadding().right : c->GetPadding().bottom; };

        const int length = vertical ? inner.Height() : inner.Width();
        const int breadth = vertical ? inner.Width() : inner.Height();
        int fixed = 0, stretch = 0;
        for (CControlUI* c : flow) {
            fixed += padBefore(c) + padAfter(c) + std::max(along(c), 0);
            if (along(c) <= 0) ++stretch;
        }
        if (!flow.empty()) fixed += gap * static_cast<int>(flow.size() - 1);
        const int share = stretch ? std::max(length - fixed, 0) / stretch : 0;
        int at = vertical ? inner.top : inner.left;
        for (CControlUI* c : flow) {
            at += padBefore(c);
            const int len = along(c) > 0 ? along(c) : share;
            int wide = across(c) > 0 ? across(c) : breadth - padCrossBefore(c) - padCrossAfter(c);
            wide = std::max(wide, 0);
            const int cross = (vertical ? inner.left : inner.top) + padCrossBefore(c);
            RECT r = vertical ? RECT{cross, at, cross + wide, at + len} : RECT{at, cross, at + len, cross + wide};
            out.push_back({c, r});
            at += len + padAfter(c) + gap;
        }
        if (!flow.empty()) at -= gap;
        if (scrolls) used.cy = std::max(height, at + inset.bottom);
    }
    if (content) *content = used;
    return out;
}

}  // namespace kit
