/*
 * Fills the session, loads the server areas while the message loop runs, and then shows the
 * publish window.
 */
#include "browser/complete_sign_in.h"

#include "kit/system.h"
#include "ui/loop_wait.h"
#include "ui/places.h"

bool CompleteSignIn(IMarketSession& session, const CNavigator& navigator, const std::string& nameUtf8,
                    const std::function<void()>& beforePublish) {
    session.SetUserName(nameUtf8);
    session.MakeToken();
    // The list and the catalogue it names come while the windows go on.
    const std::optional<bool> loaded =
        WaitBesideLoop([&session](const CCancelToken& cancel) { return session.LoadServerAreas(&cancel); });
    if (!loaded) return false;
    // A failed load is only reported: the publish window still opens and the result is true. The
    // empty optional above is the separate case of the program ending.
    if (!*loaded) kit::MessageBox(nullptr, u"获取区服信息失败", u"提示", kit::MB_OK);
    if (beforePublish) beforePublish();
    navigator.Show(places::kPublish);
    return true;
}
