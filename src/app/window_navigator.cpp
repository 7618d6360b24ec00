/*
 * Turns navigation requests into calls on the three attached windows, and passes tasks and the
 * stop on to the callables given at construction. Until Attach has run, the window pointers are
 * null: showing or hiding does nothing and both handle getters return null.
 */
#include "app/window_navigator.h"

#include "browser/loginwnd.h"
#include "browser/xmlwnd.h"
#include "kit/system.h"
#include "publish/publishwnd.h"

void CWindowNavigator::Attach(CLoginWnd* login, CXmlWnd* hero, CPublishWnd* publish) {
    m_login = login;
    m_hero = hero;
    m_publish = publish;
}

void CWindowNavigator::ShowPublishWindow() {
    if (!m_publish) return;
    m_publish->ShowWindow(true, true);
    m_publish->SellerArrived();
}

void CWindowNavigator::HideLoginWindow() {
    if (m_login) m_login->ShowWindow(false, true);
}

void CWindowNavigator::ShowHeroWindow() {
    if (!m_hero) return;
    m_hero->CenterWindow();
    m_hero->StartSignIn();
    m_hero->ShowWindow(true, true);
}

void CWindowNavigator::HandOverToPublish() {
    // Being posted, the message waits in the queue while ShowPublishWindow shows the window and
    // runs SellerArrived.
    kit::PostMessage(PublishWindow(), UM_HERO_DATA_READY, 0, 0);
    ShowPublishWindow();
}

kit::HWND CWindowNavigator::HeroWindow() const { return m_hero ? m_hero->GetHWND() : nullptr; }

kit::HWND CWindowNavigator::PublishWindow() const { return m_publish ? m_publish->GetHWND() : nullptr; }

void CWindowNavigator::QueueTask(std::function<void()> task) {
    if (m_queue) m_queue(std::move(task));
}

void CWindowNavigator::StopWorkers() {
    if (m_stopWorkers) m_stopWorkers();
}
