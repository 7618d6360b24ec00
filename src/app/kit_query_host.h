#pragma once
// The role query's host, filled with the UI kit's: the browser's cookie
// store, which answers on the UI thread, and the UI thread's task queue.

#include "appservices/role_query.h"

class CKitQueryHost final : public IQueryHost {
public:
    std::optional<std::string> CookiesFor(const std::string& url) override;
    void Post(std::function<void()> task) override;
};
