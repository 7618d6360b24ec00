/*
 * Keeps a list of place names, each with a window it does not own, and turns a request for a place
 * into a call on that window. Requests look the place up through At, so one with no window is
 * passed over.
 */
#include "ui/navigator.h"

#include <algorithm>

#include "kit/system.h"

void CNavigator::Put(std::string_view place, IPlacedWindow* window) {
    for (auto& [name, placed] : m_places) {
        if (name != place) continue;
        placed = window;
        return;
    }
    m_places.emplace_back(place, window);
}

void CNavigator::Remove(const IPlacedWindow* window) {
    // Matched by window, not by name: one whose place was taken over removes nothing.
    std::erase_if(m_places, [window](const auto& placed) { return placed.second == window; });
}

IPlacedWindow* CNavigator::At(std::string_view place) const {
    const auto found = std::find_if(m_places.begin(), m_places.end(),
                                    [place](const auto& placed) { return placed.first == place; });
    return found == m_places.end() ? nullptr : found->second;
}

void CNavigator::Show(std::string_view place) const {
    if (IPlacedWindow* window = At(place)) window->Arrive();
}

void CNavigator::Hide(std::string_view place) const {
    if (IPlacedWindow* window = At(place)) window->Depart();
}

void CNavigator::HandOver(std::string_view place, kit::UINT message) const {
    // Posted, not sent, so Show runs before the loop delivers it.
    kit::PostMessage(WindowAt(place), message, 0, 0);
    Show(place);
}

kit::HWND CNavigator::WindowAt(std::string_view place) const {
    IPlacedWindow* window = At(place);
    return window ? window->Handle() : nullptr;
}

void CNavigator::QueueTask(std::function<void()> task) const {
    // Calling an empty std::function throws, so without workers the task is dropped.
    if (m_workers.queueTask) m_workers.queueTask(std::move(task));
}

void CNavigator::StopWorkers() const {
    if (m_workers.stop) m_workers.stop();
}
