#pragma once
// The model as the seller sees it: a control's kind and attributes, the
// "dump" of a window, and a picture of it.

#include <string>
#include <variant>
#include <vector>

#include "kit/control.h"

namespace kit::automation {

// The model of a control as a seller-facing description: its kind ("edit",
// "richedit", "button", "option", "combo", "label", "control", "layout",
// "browser") and its attributes in a fixed order (a layout gives its
// "bkimage" only when it shows one), each as a value and as the text
// conditions compare (booleans "true"/"false", numbers in decimal, a combo's
// items joined with "|"). A password edit's text is given as one '*' per
// character, so no transcript holds a password.
struct ControlAttribute {
    std::string name;
    // A text, a boolean, a number or a list of texts (a combo's items).
    std::variant<std::string, bool, long long, std::vector<std::string>> value;
    std::string text;
};
std::string ControlKind(CControlUI* control);
std::vector<ControlAttribute> DescribeControl(CControlUI* control);
// Every attribute name DescribeControl gives for some kind.
bool IsControlAttributeName(const std::string& name);

// Writes the window's model as one "dump" event: the window's visibility and
// every named control in tree order.
bool Dump(const std::string& window, std::string* why);
// The dump event of the window, without writing it; empty when there is no
// such window.
std::string DumpLine(const std::string& window);

// A picture of the window as the seller sees it, as dir/NAME.png where dir is
// LDX_SCREENSHOT_DIR. Nothing happens when that is unset or the backend shows
// no windows; false when the picture could not be written.
bool Screenshot(const std::string& window, const std::string& name, std::string* why);

}  // namespace kit::automation
