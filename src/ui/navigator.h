#pragma once
// How a window hands the seller on to another window and what it asks of the
// program's lifetime: showing and hiding the windows, the hand-over of the
// role data, work for the pool, and the end. The application puts each
// window it makes at its place here; a window is given the navigator and
// never sees the other windows themselves. A place left empty is neither
// shown nor told (its handle is null), and a window leaves its place when it
// goes.

#include <array>
#include <cstddef>
#include <functional>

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
    enum class Place { Login, Publish, Hero };
    // The pool the application keeps for the windows' work.
    struct Workers {
        std::function<void(std::function<void()>)> queueTask;
        std::function<void()> stop;
    };

    CNavigator() = default;
    virtual ~CNavigator() = default;
    CNavigator(const CNavigator&) = delete;
    CNavigator& operator=(const CNavigator&) = delete;

    void Put(Place place, IPlacedWindow* window);
    // The window has gone: its place is empty again.
    void Remove(const IPlacedWindow* window);
    void SetWorkers(Workers workers) { m_workers = std::move(workers); }

    // Shows the publish window to a seller who has signed in or come back
    // from the hero-info window.
    virtual void ShowPublishWindow() const;
    virtual void HideLoginWindow() const;
    // Opens the hero-info window on the QQ sign-in page.
    virtual void ShowHeroWindow() const;
    // The role data are there: the publish window shows their summary.
    virtual void HandOverToPublish() const;
    // The hero-info window, told when the QQ sign-in reaches its callback page.
    virtual kit::HWND HeroWindow() const;
    // The application's main window (the publish window).
    virtual kit::HWND PublishWindow() const;
    // Runs a task on a pool worker; dropped once the workers have stopped.
    virtual void QueueTask(std::function<void()> task) const;
    // Stops the workers (and every query still running) before the end.
    virtual void StopWorkers() const;

private:
    IPlacedWindow* At(Place place) const { return m_windows[static_cast<std::size_t>(place)]; }
    kit::HWND HandleAt(Place place) const;

    std::array<IPlacedWindow*, 3> m_windows{};
    Workers m_workers;
};
