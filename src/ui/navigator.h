#pragma once
// How a window hands the seller on to another window and what it asks of the
// program's lifetime: showing and hiding the windows, handing over with a
// message, work for the pool, and the end. The application puts each window
// it makes at its place here, named as the window is in its table
// (ui/places.h names those the windows send the seller to); a window is given
// the navigator and never sees the other windows themselves. A place left
// empty is neither shown nor told (its handle is null), and a window leaves
// its place when it goes.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/types.h"

// A window as the navigator sees it at its place.
class IPlacedWindow {
public:
    virtual ~IPlacedWindow() = default;
    // Shown to the seller, with whatever the window does on arrival.
    virtual void Arrive() = 0;
    // Hidden.
    virtual void Depart() = 0;
    // Null until the window is made on screen and after it is gone.
    virtual kit::HWND Handle() const = 0;
};

class CNavigator {
public:
    // The pool the application keeps for the windows' work.
    struct Workers {
        std::function<void(std::function<void()>)> queueTask;
        std::function<void()> stop;
    };

    CNavigator() = default;
    virtual ~CNavigator() = default;
    CNavigator(const CNavigator&) = delete;
    CNavigator& operator=(const CNavigator&) = delete;

    // A window put at a place already taken takes it over.
    void Put(std::string_view place, IPlacedWindow* window);
    // The window has gone: its place is empty again.
    void Remove(const IPlacedWindow* window);
    void SetWorkers(Workers workers) { m_workers = std::move(workers); }

    // Brings the seller to the window at place.
    virtual void Show(std::string_view place) const;
    virtual void Hide(std::string_view place) const;
    // Tells the window at place (message, both parameters 0) and brings the
    // seller to it: it hears the message once it is on screen.
    virtual void HandOver(std::string_view place, kit::UINT message) const;
    // The handle of the window at place: the owner of a box shown for it, or
    // where a message for it goes.
    virtual kit::HWND WindowAt(std::string_view place) const;
    // Runs a task on a pool worker; dropped once the workers have stopped.
    virtual void QueueTask(std::function<void()> task) const;
    // Stops the workers (and every query still running) before the end.
    virtual void StopWorkers() const;

private:
    IPlacedWindow* At(std::string_view place) const;

    // Few places, looked up by name on the seller's steps only.
    std::vector<std::pair<std::string, IPlacedWindow*>> m_places;
    Workers m_workers;
};
