// System services on the desktop: modal message boxes, the file-open dialog
// and handing an address to the desktop's default handler.

#include <sstream>

#include "kit/gtk/gtk_internal.h"
#include "text/encoding.h"

namespace kit::gtk {

namespace {

GtkWindow* OwnerWindow(CWindowWnd* owner) {
    CNativeWindow* native = NativeOf(owner);
    return native && owner->IsVisible() ? native->Toplevel() : nullptr;
}

}  // namespace

int RunMessageBox(CWindowWnd* owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    GtkWidget* dialog = gtk_message_dialog_new(OwnerWindow(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                               GTK_BUTTONS_NONE, "%s", ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), ToUtf8(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog),
                            OwnerWindow(owner) ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    const UINT buttons = type & 0xF;
    int closeAnswer = IDOK;
    if (buttons == MB_YESNO) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "是(_Y)", IDYES, "否(_N)", IDNO, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDYES);
        // A yes/no box has no close answer on the system; closing it anyway counts as No.
        closeAnswer = IDNO;
    } else if (buttons == MB_OKCANCEL) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "确定", IDOK, "取消", IDCANCEL, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDOK);
        closeAnswer = IDCANCEL;
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", IDOK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDOK);
    }
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response > 0 ? response : closeAnswer;
}

std::optional<FilePaths> RunFileDialog(CWindowWnd* owner, const std::u16string& title,
                                       const std::vector<FileFilter>& filters, bool several) {
    // The native chooser goes through the desktop portal where there is one,
    // so a sandboxed install can still reach the seller's files.
    GRef<GtkFileChooserNative> dialog{gtk_file_chooser_native_new(ToUtf8(title).c_str(), OwnerWindow(owner),
                                                                  GTK_FILE_CHOOSER_ACTION_OPEN, "打开", "取消")};
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog.get()), several);
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, ToUtf8(f.description).c_str());
        std::stringstream patterns(ToUtf8(f.patterns));
        std::string pattern;
        while (std::getline(patterns, pattern, ';')) {
            if (pattern.empty()) continue;
            // The system's file names ignore case; so do these patterns.
            std::string folded;
            for (char c : pattern) {
                if (std::isalpha(static_cast<unsigned char>(c)))
                    folded += std::string("[") + static_cast<char>(std::tolower(c)) +
                              static_cast<char>(std::toupper(c)) + "]";
                else
                    folded += c;
            }
            gtk_file_filter_add_pattern(filter, folded.c_str());
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog.get()), filter);
    }
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) return std::nullopt;
    FilePaths picked;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog.get()));
    for (GSList* name = names; name; name = name->next) {
        const GText path{static_cast<gchar*>(name->data)};
        picked.push_back(Utf8ToWideString(path.get()));
    }
    g_slist_free(names);
    if (picked.empty()) return std::nullopt;
    return picked;
}

bool LaunchUri(const std::string& url) {
    GError* error = nullptr;
    // The address goes to GIO as one argument; no shell ever sees it.
    const bool ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (const GErrorOwned failure{error})
        g_warning("cannot open %s: %s", url.c_str(), failure->message);
    return ok;
}

}  // namespace kit::gtk
