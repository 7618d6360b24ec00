#pragma once
// Builds a window's control tree from an XML skin.

#include <memory>
#include <string>

#include "kit/control.h"
#include "kit/paint_manager.h"

namespace kit {

// Creates controls for skin elements the kit does not know.
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(const std::string& className) = 0;
};

class CDialogBuilder {
public:
    // Parses the skin text and creates its controls into the manager. Unknown
    // elements are offered to the callback. Returns the root, or null with a
    // reason when the skin cannot be built.
    std::unique_ptr<CControlUI> Create(const std::string& xml, IDialogBuilderCallback* callback,
                                       CPaintManagerUI* manager, std::string* why);
};

// Creates one of the kit's own controls by element name; null when unknown.
std::unique_ptr<CControlUI> CreateKitControl(const std::string& className);

// Applies an attribute list written as name="value" pairs (the form the
// skins use for shared looks).
void ApplyAttributeList(CControlUI* control, const std::string& list);

}  // namespace kit
