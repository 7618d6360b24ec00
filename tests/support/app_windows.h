#pragma once
// A window of the program made as the application makes it: given the
// application's own services and navigator, and put at its place there.

#include <memory>
#include <type_traits>

#include "app/mainapp.h"
#include "browser/loginwnd.h"
#include "browser/xmlwnd.h"
#include "publish/publishwnd.h"
#include "ui/places.h"

namespace ldxtest {

// The application object the tests of one program share, as the program has
// one; never destroyed, as tests leave windows of theirs with it.
inline CMainApp& TestApp() {
    static CMainApp* const app = new CMainApp;
    return *app;
}

template <class W>
std::unique_ptr<W> MakeAppWindow(CMainApp& app, const char16_t* skin, const char16_t* cls) {
    std::unique_ptr<W> window;
    const char* place = places::kPublish;
    if constexpr (std::is_same_v<W, CLoginWnd>) {
        window = std::make_unique<W>(app.Settings(), app.m_session, app.m_navigator, skin, cls);
        place = places::kLogin;
    } else if constexpr (std::is_same_v<W, CXmlWnd>) {
        window = std::make_unique<W>(app.Settings(), app.m_roleQuery, app.m_navigator, skin, cls);
        place = places::kHero;
    } else {
        window = std::make_unique<W>(app.m_session, app.m_roleQuery, app.m_publication, app.m_navigator, skin, cls);
    }
    app.m_navigator.Put(place, window.get());
    return window;
}

}  // namespace ldxtest
