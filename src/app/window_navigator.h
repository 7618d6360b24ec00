#pragma once
// The application's side of the windows' navigation: which window a seller
// goes to next, and where a window's tasks and its end go.

#include <functional>

#include "ui/navigator.h"

class CLoginWnd;
class CXmlWnd;
class CPublishWnd;

class CWindowNavigator final : public INavigator {
public:
    using TaskQueue = std::function<void(std::function<void()>)>;

    // queue runs a task on a pool worker; stopWorkers ends the workers.
    CWindowNavigator(TaskQueue queue, std::function<void()> stopWorkers)
        : m_queue(std::move(queue)), m_stopWorkers(std::move(stopWorkers)) {}

    // The windows, once made; any may be null (it is then neither shown nor told).
    void Attach(CLoginWnd* login, CXmlWnd* hero, CPublishWnd* publish);

    void ShowPublishWindow() override;
    void HideLoginWindow() override;
    void ShowHeroWindow() override;
    void HandOverToPublish() override;
    kit::HWND HeroWindow() const override;
    kit::HWND PublishWindow() const override;
    void QueueTask(std::function<void()> task) override;
    void StopWorkers() override;

private:
    TaskQueue m_queue;
    std::function<void()> m_stopWorkers;
    CLoginWnd* m_login = nullptr;
    CXmlWnd* m_hero = nullptr;
    CPublishWnd* m_publish = nullptr;
};
