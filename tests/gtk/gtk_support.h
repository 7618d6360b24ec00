#pragma once
// Helpers for the gtk backend's tests: running the loop, windows built from a
// skin of the package or from skin text, and looking at pictures.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "kit/backend.h"
#include "kit/gtk/gtk_backend.h"
#include "kit/window.h"

namespace ldxtest {

// Runs the kit's loop (posted messages and GTK events) until the condition
// holds or the time is up.
inline bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < until) {
        kit::DispatchPending(nullptr);
        kit::WaitForEvents(10);
    }
    return done();
}
inline void RunLoopFor(int ms) {
    RunLoopUntil([] { return false; }, ms);
}

// A window of the program's skin package, or of skin text in a folder.
class CSkinWnd : public kit::WindowImplBase {
public:
    explicit CSkinWnd(std::u16string file, std::string folder = {})
        : m_file(std::move(file)), m_folder(std::move(folder)) {}
    std::u16string GetWindowClassName() const override { return u"SkinWnd"; }
    std::u16string GetSkinFolder() override { return std::u16string(m_folder.begin(), m_folder.end()); }
    std::u16string GetSkinFile() override { return m_file; }
    kit::ResourceType GetResourceType() const override {
        return m_folder.empty() ? kit::ResourceType::ZipResource : kit::ResourceType::File;
    }
    int GetResourceID() const override { return 131; }
    kit::CControlUI* CreateControl(const std::string& name) override;
    void Notify(kit::TNotifyUI& msg) override {
        notes.push_back(msg.sType + ":" + (msg.pSender ? msg.pSender->GetName() : ""));
        WindowImplBase::Notify(msg);
    }
    kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override {
        messages.push_back({msg, wParam});
        // The program's windows swallow the caption double click; so does this one.
        if (msg == kit::WM_NCLBUTTONDBLCLK) return 0;
        return WindowImplBase::HandleMessage(msg, wParam, lParam);
    }
    kit::CControlUI* Find(const std::string& name) { return m_PaintManager.FindControl(name); }

    std::vector<std::string> notes;
    std::vector<std::pair<kit::UINT, kit::WPARAM>> messages;

private:
    std::u16string m_file;
    std::string m_folder;
};

// Writes skin text into a fresh folder and returns the folder.
inline std::string WriteSkin(const std::string& name, const std::string& xml) {
    auto dir = std::filesystem::temp_directory_path() / ("ldx-gtk-" + name);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "skin.xml") << xml;
    return dir.string();
}

// How many different colours a picture holds (up to a cap).
inline std::size_t DistinctColours(const std::string& png, std::size_t cap = 64) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (!pixbuf) return 0;
    std::set<std::uint32_t> colours;
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* px = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < h && colours.size() < cap; ++y)
        for (int x = 0; x < w && colours.size() < cap; ++x) {
            const guchar* p = px + y * stride + x * channels;
            colours.insert((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
        }
    g_object_unref(pixbuf);
    return colours.size();
}

inline std::string ScreenshotDir() {
    const std::string dir = std::string(LDX_BINARY_DIR) + "/screenshots/kit";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace ldxtest
