// Drops and pastes: what a backend reports goes to the window, and what
// automation does goes to the backend's own drag-and-drop and clipboard.

#include "kit/transfer.h"

#include "kit/backend.h"
#include "kit/window.h"

namespace kit {

namespace {

// On failure the reason is already in why, if the caller passed one, so the functions below just
// return false. On success why is left untouched for the backend call to fill.
IDataTransfer* Transfer(std::string* why) {
    IDataTransfer* transfer = Backend().Transfer();
    if (!transfer && why) *why = std::string("the ") + Backend().Name() + " backend has no drag-and-drop or clipboard";
    return transfer;
}

}  // namespace

// An empty list or a null window or control is ignored, so the handler can count on a control and
// at least one path.
void FilesDropped(CWindowWnd* window, CControlUI* control, const FilePaths& paths) {
    if (window && control && !paths.empty()) window->OnFilesDropped(control, paths);
}

// Only emptiness is checked; the bytes reach the handler without being decoded.
void ImagePasted(CWindowWnd* window, const std::string& png) {
    if (window && !png.empty()) window->OnImagePasted(png);
}

bool DropFiles(CWindowWnd* window, CControlUI* control, const FilePaths& paths, std::string* why) {
    IDataTransfer* transfer = Transfer(why);
    return transfer && transfer->DropFiles(window, control, paths, why);
}

bool PutImageOnClipboard(const std::string& path, std::string* why) {
    IDataTransfer* transfer = Transfer(why);
    return transfer && transfer->PutImage(path, why);
}

bool PutTextOnClipboard(const std::u16string& text, std::string* why) {
    IDataTransfer* transfer = Transfer(why);
    return transfer && transfer->PutText(text, why);
}

// A null focus is a valid state and goes to the backend as it is.
bool PressPaste(CWindowWnd* window, CControlUI* focus, std::string* why) {
    IDataTransfer* transfer = Transfer(why);
    return transfer && transfer->PressPaste(window, focus, why);
}

}  // namespace kit
