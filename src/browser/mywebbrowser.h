#pragma once
// The hero-info window's browser control: like the kit's, but it can report
// the document-complete event of every frame, not only the top document.

#include "kit/webbrowser.h"

class CMyWebBrowserUI : public kit::CWebBrowserUI {
public:
    std::string GetClass() const override { return "WebBrowserExUI"; }
    void* GetInterface(const std::string& name) override;
    void SetAllFrames(int allFrames) { m_allFrames = allFrames; }
    int GetAllFrames() const { return m_allFrames; }

    void OnBeforeNavigate(const kit::BrowserFrame& frame, const std::u16string& url, bool& cancel) override;
    void OnDocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) override;

private:
    int m_allFrames = 0;
};
