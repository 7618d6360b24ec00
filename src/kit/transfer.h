#pragma once
// What the seller hands a window besides typing and clicking: files dropped
// from a file manager on a control, and the clipboard pasted with Ctrl+V.
//
// A backend reports what arrived with FilesDropped and ImagePasted; the
// window's handlers (CWindowWnd::OnFilesDropped, OnImagePasted) take it on the
// UI thread. Automation acts as the seller with the rest, which go through the
// backend's own drag-and-drop and clipboard, so what arrives takes the path a
// person's drop or paste takes.

#include <string>

#include "kit/system.h"

namespace kit {

class CControlUI;
class CWindowWnd;

// From a backend, on the UI thread. png: the pasted image, encoded as PNG.
void FilesDropped(CWindowWnd* window, CControlUI* control, const FilePaths& paths);
void ImagePasted(CWindowWnd* window, const std::string& png);

// Drops the files on the control, as a file manager would. False (with why)
// when this backend has nowhere to drop them.
bool DropFiles(CWindowWnd* window, CControlUI* control, const FilePaths& paths, std::string* why);
// Puts the picture in the file on the clipboard as image data, or text as
// text, in place of what it held. False (with why) when the file holds no
// picture this backend can put there.
bool PutImageOnClipboard(const std::string& path, std::string* why);
bool PutTextOnClipboard(const std::u16string& text, std::string* why);
// Ctrl+V in the window, with the keyboard focus in focus (null: on no edit).
bool PressPaste(CWindowWnd* window, CControlUI* focus, std::string* why);

}  // namespace kit
