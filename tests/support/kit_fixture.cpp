/*
 * Puts the headless kit into a known state around each test, and gives a window a skin file in a
 * folder of its own.
 */
#include "support/kit_fixture.h"

#include <unistd.h>

#include <fstream>

#include "kit/backend_select.h"
#include "text/encoding.h"

namespace ldxtest {

void KitTest::SetUp() {
    kit::SelectBackend("headless");
    kit::automation::Enable(true);
    // Drained before the transcript is cleared, so that anything leftover messages add to it is
    // cleared too.
    Drain();
    kit::automation::ClearTranscript();
}

void KitTest::TearDown() {
    Drain();
    kit::automation::Enable(false);
}

bool KitTest::Drain() {
    int code = 0;
    return kit::DispatchPending(&code);
}

CTextSkinWnd::CTextSkinWnd(const std::string& xml) {
    // Keeps folder names apart within one process, as the process id does between processes.
    static int counter = 0;
    m_folder = std::filesystem::temp_directory_path() /
               ("ldx-skin-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(m_folder);
    std::ofstream(m_folder / "skin.xml") << xml;
}

CTextSkinWnd::~CTextSkinWnd() {
    if (GetHWND()) DestroyWindow();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::u16string CTextSkinWnd::GetSkinFolder() { return Utf8ToWideString(m_folder.string()); }

}  // namespace ldxtest
