#include "ui/navigator.h"

#include "kit/system.h"
#include "ui/messages.h"

void CNavigator::Put(Place place, IPlacedWindow* window) { m_windows[static_cast<std::size_t>(place)] = window; }

void CNavigator::Remove(const IPlacedWindow* window) {
    for (IPlacedWindow*& placed : m_windows)
        if (placed == window) placed = nullptr;
}

kit::HWND CNavigator::HandleAt(Place place) const {
    IPlacedWindow* window = At(place);
    return window ? window->Handle() : nullptr;
}

void CNavigator::ShowPublishWindow() const {
    if (IPlacedWindow* window = At(Place::Publish)) window->Arrive();
}

void CNavigator::HideLoginWindow() const {
    if (IPlacedWindow* window = At(Place::Login)) window->Depart();
}

void CNavigator::ShowHeroWindow() const {
    if (IPlacedWindow* window = At(Place::Hero)) window->Arrive();
}

void CNavigator::HandOverToPublish() const {
    kit::PostMessage(HandleAt(Place::Publish), UM_HERO_DATA_READY, 0, 0);
    ShowPublishWindow();
}

kit::HWND CNavigator::HeroWindow() const { return HandleAt(Place::Hero); }

kit::HWND CNavigator::PublishWindow() const { return HandleAt(Place::Publish); }

void CNavigator::QueueTask(std::function<void()> task) const {
    if (m_workers.queueTask) m_workers.queueTask(std::move(task));
}

void CNavigator::StopWorkers() const {
    if (m_workers.stop) m_workers.stop();
}
