#pragma once
// A page the headless browser shows: the document libxml2's HTML parser made
// of it, its elements numbered in document order, and what a person's click
// and typing do there (follow a link, submit a form, tick a box). No script
// runs. An empty document (about:blank, a failed load) has no parsed nodes:
// its three bare elements answer every question as they are, so showing one
// never loads libxml2.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/headless/page_fetch.h"

struct _xmlDoc;
struct _xmlNode;

namespace kit::headless {

struct CXmlLibrary;

// What a click asks of the browser.
struct ClickAction {
    enum class Kind { None, Navigate, NewWindow };
    Kind kind = Kind::None;
    CPageRequest request;  // Navigate: the page to load; NewWindow: its address
};

class CHtmlPage {
public:
    // Parses the page's bytes; charset is the one the server named (empty when
    // none: the page's own meta tag or UTF-8 then). Never fails: what cannot
    // be read makes an empty document.
    static std::unique_ptr<CHtmlPage> Parse(const std::string& url, const std::string& body,
                                            const std::string& charset);
    // An empty document (html, head, body) at the address.
    static std::unique_ptr<CHtmlPage> Empty(const std::string& url);
    ~CHtmlPage();
    CHtmlPage(const CHtmlPage&) = delete;
    CHtmlPage& operator=(const CHtmlPage&) = delete;

    const std::string& Url() const { return m_url; }
    // Elements are numbered 0 .. Count()-1 in document order.
    int Count() const { return static_cast<int>(m_ends.size()); }
    // The elements below element i are i+1 .. End(i)-1.
    int End(int i) const { return m_ends[static_cast<std::size_t>(i)]; }
    // An attribute's text (UTF-8); names ignore ASCII case. nullopt when absent.
    std::optional<std::string> Attribute(int i, const std::string& name) const;
    // Sets a form field's value as typing would; false for an element that has
    // no value (a div, a paragraph).
    bool SetValue(int i, const std::string& value);
    // What clicking the element does. Ticking a box or a radio button happens
    // here; loading a page is left to the browser.
    ClickAction Click(int i);
    // The addresses of the page's frames (iframe and frame elements with a
    // src), resolved, in document order.
    std::vector<std::string> FrameSources() const;

    // The data a form would send if submitted by that button (or by no button:
    // submitter -1), in order; for tests and Click.
    std::vector<std::pair<std::string, std::string>> FormData(int form, int submitter) const;

private:
    CHtmlPage(std::string url, _xmlDoc* doc, const CXmlLibrary& xml);
    explicit CHtmlPage(std::string url);  // the empty document
    void Number(_xmlNode* node);
    int IndexOf(const _xmlNode* node) const;
    std::string Name(int i) const;  // the element's tag, lower case
    int Parent(int i) const;        // the element around it, or -1
    std::string Text(int i) const;  // its text content
    std::optional<std::string> Resolve(const std::string& reference) const;
    ClickAction Submit(int form, int submitter) const;
    int FormOf(int i) const;

    std::string m_url;
    // Both null for the empty document, whose elements have no nodes.
    _xmlDoc* m_doc = nullptr;
    const CXmlLibrary* m_xml = nullptr;
    std::vector<_xmlNode*> m_elements;
    std::vector<int> m_ends;
    std::string m_encoding;  // the page's own, lower case; a form sends its fields in it
};

}  // namespace kit::headless
