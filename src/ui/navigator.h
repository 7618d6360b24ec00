#pragma once
// How a window hands the seller on to another window and what it asks of the
// program's lifetime: showing and hiding the windows, the hand-over of the
// role data, work for the pool, and the end. The application implements it;
// a window is given it when made and never sees the other windows themselves.

#include <functional>

#include "kit/types.h"

class INavigator {
public:
    virtual ~INavigator() = default;

    // Shows the publish window to a seller who has signed in or come back
    // from the hero-info window.
    virtual void ShowPublishWindow() = 0;
    virtual void HideLoginWindow() = 0;
    // Opens the hero-info window on the QQ sign-in page.
    virtual void ShowHeroWindow() = 0;
    // The role data are there: the publish window shows their summary.
    virtual void HandOverToPublish() = 0;
    // The hero-info window, told when the QQ sign-in reaches its callback page.
    virtual kit::HWND HeroWindow() const = 0;
    // The application's main window (the publish window).
    virtual kit::HWND PublishWindow() const = 0;

    // Runs a task on a pool worker; dropped once the workers have stopped.
    virtual void QueueTask(std::function<void()> task) = 0;
    // Stops the workers (and every query still running) before the end.
    virtual void StopWorkers() = 0;
};
