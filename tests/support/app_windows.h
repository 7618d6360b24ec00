#pragma once
// A window of the program made as the application makes it: given the
// application's own services and navigator.

#include <memory>
#include <type_traits>

#include "app/mainapp.h"
#include "browser/loginwnd.h"
#include "browser/xmlwnd.h"
#include "publish/publishwnd.h"

namespace ldxtest {

template <class W>
std::unique_ptr<W> MakeAppWindow(CMainApp& app, const char16_t* skin, const char16_t* cls) {
    if constexpr (std::is_same_v<W, CLoginWnd>)
        return std::make_unique<W>(app.Settings(), app.m_session, app.m_navigator, skin, cls);
    else if constexpr (std::is_same_v<W, CXmlWnd>)
        return std::make_unique<W>(app.Settings(), app.m_roleQuery, app.m_navigator, skin, cls);
    else
        return std::make_unique<W>(app.m_session, app.m_roleQuery, app.m_publication, app.m_navigator, skin, cls);
}

}  // namespace ldxtest
