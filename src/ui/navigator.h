#pragma once
// How a window hands the seller on to another window and what it asks of the
// program's lifetime: showing and hiding the windows, the hand-over of the
// role data, work for the pool, and the end. The application fills in what
// each step does when it makes the windows; a window is given the navigator
// and never sees the other windows themselves. A step left empty does nothing
// (a window handle then is null).

#include <functional>

#include "kit/types.h"

class CNavigator {
public:
    struct Steps {
        std::function<void()> showPublishWindow;
        std::function<void()> hideLoginWindow;
        std::function<void()> showHeroWindow;
        std::function<void()> handOverToPublish;
        std::function<kit::HWND()> heroWindow;
        std::function<kit::HWND()> publishWindow;
        std::function<void(std::function<void()>)> queueTask;
        std::function<void()> stopWorkers;
    };

    explicit CNavigator(Steps steps) : m_steps(std::move(steps)) {}
    CNavigator(const CNavigator&) = delete;
    CNavigator& operator=(const CNavigator&) = delete;

    // Shows the publish window to a seller who has signed in or come back
    // from the hero-info window.
    void ShowPublishWindow() const { Run(m_steps.showPublishWindow); }
    void HideLoginWindow() const { Run(m_steps.hideLoginWindow); }
    // Opens the hero-info window on the QQ sign-in page.
    void ShowHeroWindow() const { Run(m_steps.showHeroWindow); }
    // The role data are there: the publish window shows their summary.
    void HandOverToPublish() const { Run(m_steps.handOverToPublish); }
    // The hero-info window, told when the QQ sign-in reaches its callback page.
    kit::HWND HeroWindow() const { return m_steps.heroWindow ? m_steps.heroWindow() : nullptr; }
    // The application's main window (the publish window).
    kit::HWND PublishWindow() const { return m_steps.publishWindow ? m_steps.publishWindow() : nullptr; }
    // Runs a task on a pool worker; dropped once the workers have stopped.
    void QueueTask(std::function<void()> task) const {
        if (m_steps.queueTask) m_steps.queueTask(std::move(task));
    }
    // Stops the workers (and every query still running) before the end.
    void StopWorkers() const { Run(m_steps.stopWorkers); }

private:
    static void Run(const std::function<void()>& step) {
        if (step) step();
    }

    Steps m_steps;
};
