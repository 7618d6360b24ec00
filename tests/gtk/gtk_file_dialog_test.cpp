// The publish window's screenshot dialog on the desktop: the file-open dialog
// the upload button brings up, as the seller gets it (owned by the publish
// window, one file at a time, only existing files, one filter for PNG and
// JPEG pictures), cancelled and answered.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "gtk_support.h"
#include "publish/publishwnd.h"
#include "support/fake_services.h"
#include "text/encoding.h"

namespace ldxtest {
namespace {

// What the dialog offered, seen from the GLib loop that runs inside it.
struct DialogSeen {
    bool shown = false;
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_SAVE;
    bool multiple = false;
    bool ownedByPublish = false;
    std::vector<std::string> filters;  // "name: matching file names"
};

// Watches for the file chooser; once it is up, records it and answers it with
// pick (the chosen file once the chooser has selected it), or cancels it when
// pick is empty.
class CFileDialogAnswerer {
public:
    CFileDialogAnswerer(GtkWidget* publishWindow, std::string pick)
        : m_publish(publishWindow), m_pick(std::move(pick)) {
        m_timer = g_timeout_add(20, &CFileDialogAnswerer::Look, this);
    }
    ~CFileDialogAnswerer() { g_source_remove(m_timer); }
    CFileDialogAnswerer(const CFileDialogAnswerer&) = delete;
    CFileDialogAnswerer& operator=(const CFileDialogAnswerer&) = delete;

    DialogSeen seen;

private:
    static gboolean Look(gpointer data) {
        auto* self = static_cast<CFileDialogAnswerer*>(data);
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                self->Answer(GTK_WIDGET(item->data));
        g_list_free(toplevels);
        return G_SOURCE_CONTINUE;
    }

    void Answer(GtkWidget* dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (!seen.shown) {
            seen.shown = true;
            seen.action = gtk_file_chooser_get_action(chooser);
            seen.multiple = gtk_file_chooser_get_select_multiple(chooser);
            seen.ownedByPublish = GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(dialog))) == m_publish;
            GSList* filters = gtk_file_chooser_list_filters(chooser);
            for (GSList* f = filters; f; f = f->next) {
                GtkFileFilter* filter = GTK_FILE_FILTER(f->data);
                std::string line = std::string(gtk_file_filter_get_name(filter)) + ":";
                for (const char* name : {"a.png", "B.JPG", "c.Jpg", "d.jpeg", "e.gif", "f.png.txt", "png"}) {
                    GtkFileFilterInfo info{};
                    info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME |
                                                                    GTK_FILE_FILTER_DISPLAY_NAME);
                    info.filename = name;
                    info.display_name = name;
                    if (gtk_file_filter_filter(filter, &info)) line += std::string(" ") + name;
                }
                seen.filters.push_back(line);
            }
            g_slist_free(filters);
            if (!m_pick.empty()) gtk_file_chooser_set_filename(chooser, m_pick.c_str());
        }
        if (m_pick.empty()) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return;
        }
        // The chooser selects a file once its folder has loaded.
        gchar* selected = gtk_file_chooser_get_filename(chooser);
        const bool ready = selected && m_pick == selected;
        g_free(selected);
        if (ready || ++m_waits > 250)
            gtk_dialog_response(GTK_DIALOG(dialog), ready ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    }

    GtkWidget* m_publish;
    std::string m_pick;
    int m_waits = 0;
    guint m_timer = 0;
};

class GtkFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        kit::automation::Enable(false);  // the dialog comes on screen
        folder = std::filesystem::temp_directory_path() / "ldx-截图-dialog";
        std::filesystem::create_directories(folder);
        picture = (folder / "英雄.png").string();
        std::ofstream(picture, std::ios::binary) << "\x89PNG";
        publish = std::make_unique<CPublishWnd>(session, roleQuery, publication, navigator, u"publish.xml",
                                                u"PublishWnd");
        publish->SetAutomationName("publish");
        ASSERT_NE(publish->Create(nullptr, u"发布", 0, 0), nullptr);
        publish->ShowWindow(true);
        RunLoopFor(100);
        GtkWidget* button = kit::gtk::FindNamedWidget(publish.get(), "btnUpload");
        ASSERT_NE(button, nullptr);
        publishWindow = gtk_widget_get_toplevel(button);
    }
    void TearDown() override {
        if (publish && publish->GetHWND()) publish->DestroyWindow();
        publish.reset();
        RunLoopFor(50);
        std::filesystem::remove_all(folder);
    }
    void ClickUpload() {
        std::string why;
        ASSERT_TRUE(kit::automation::Click("publish", "btnUpload", &why)) << why;
    }
    std::string UploadText() {
        return ToUtf8(kit::automation::FindControl("publish", "btnUpload")->GetText());
    }

    CallLog calls;
    CFakeSession session{calls};
    CFakeRoleQuery roleQuery{calls};
    CFakePublication publication{calls};
    CFakeNavigator navigator{calls};
    std::unique_ptr<CPublishWnd> publish;
    GtkWidget* publishWindow = nullptr;
    std::filesystem::path folder;
    std::string picture;
};

// Several pictures may be picked at once; each must be a file that exists.
TEST_F(GtkFileDialog, OffersExistingPicturesAndCancellingChangesNothing) {
    CFileDialogAnswerer answerer(publishWindow, "");
    ClickUpload();
    ASSERT_TRUE(answerer.seen.shown);
    EXPECT_EQ(answerer.seen.action, GTK_FILE_CHOOSER_ACTION_OPEN);  // only files that exist
    EXPECT_TRUE(answerer.seen.multiple);
    EXPECT_TRUE(answerer.seen.ownedByPublish);
    // The system's file names ignore case, and so does the filter.
    EXPECT_EQ(answerer.seen.filters, std::vector<std::string>{"图片文件(*.*): a.png B.JPG c.Jpg"});

    RunLoopFor(50);
    EXPECT_EQ(UploadText(), "上传图片");
    EXPECT_TRUE(calls.empty());
}

TEST_F(GtkFileDialog, APickedPictureIsUploadedIntoTheFirstSlot) {
    CFileDialogAnswerer answerer(publishWindow, picture);
    ClickUpload();
    ASSERT_TRUE(answerer.seen.shown);
    ASSERT_TRUE(RunLoopUntil([this] { return publish->PictureCount() == 1; }, 5000));
    EXPECT_EQ(calls, (std::vector<std::string>{"QueueTask", "UploadPicture:1:" + picture}));
    EXPECT_EQ(UploadText(), "上传");
}

}  // namespace
}  // namespace ldxtest
