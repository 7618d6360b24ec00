#include "kit/headless/headless_transfer.h"

#include <optional>
#include <variant>

#include "kit/control.h"
#include "kit/transfer.h"
#include "kit/window.h"
#include "text/whole_file.h"

namespace kit {

namespace {

bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

class CHeadlessTransfer : public IDataTransfer {
public:
    bool DropFiles(CWindowWnd* window, CControlUI* control, const FilePaths& paths, std::string*) override {
        // A person drops only on what is on screen.
        if (window->IsVisible() && control->IsShown()) FilesDropped(window, control, paths);
        return true;
    }

    // Nothing here decodes pictures, so the clipboard takes them as PNG only,
    // the form a paste hands on.
    bool PutImage(const std::string& path, std::string* why) override {
        std::optional<std::string> bytes = ReadWholeFile(path);
        static const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
        if (!bytes) return Fail(why, "cannot read " + path);
        if (bytes->compare(0, kPngSignature.size(), kPngSignature) != 0)
            return Fail(why, path + " is not a PNG picture (the headless clipboard takes PNG only)");
        m_clipboard = Image{std::move(*bytes)};
        return true;
    }

    bool PutText(const std::u16string& text, std::string*) override {
        m_clipboard = text;
        return true;
    }

    // Text goes into the edit that has the focus, after what it holds, as a
    // caret left at the end would take it; an image goes to the window.
    bool PressPaste(CWindowWnd* window, CControlUI* focus, std::string*) override {
        if (!window->IsVisible()) return true;
        if (const auto* image = std::get_if<Image>(&m_clipboard)) {
            ImagePasted(window, image->png);
        } else if (const auto* text = std::get_if<std::u16string>(&m_clipboard); text && focus && focus->IsShown()) {
            if (auto* edit = static_cast<CEditUI*>(focus->GetInterface("Edit")))
                edit->TypeText(edit->GetText() + *text);
            else if (auto* rich = static_cast<CRichEditUI*>(focus->GetInterface("RichEdit")))
                rich->TypeText(rich->GetText() + *text);
        }
        return true;
    }

private:
    struct Image {
        std::string png;
    };
    std::variant<std::monostate, std::u16string, Image> m_clipboard;
};

}  // namespace

std::unique_ptr<IDataTransfer> CreateHeadlessTransfer() { return std::make_unique<CHeadlessTransfer>(); }

}  // namespace kit
