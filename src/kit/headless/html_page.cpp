/*
 * Parses a page's bytes with libxml2, lays its elements out as an array in document order, and
 * answers questions about them by index. The constructor numbers the elements once; after that a
 * subtree is the index range from i+1 to End(i)-1, which the loops over fields and options walk.
 * Click climbs from the clicked element to a link, input or button, then changes the tree or goes
 * through Submit, FormData and the URL helpers to a ClickAction. Typed values and ticks are stored
 * as attributes in the libxml2 tree, so FormData reads them just as it reads the page's own
 * markup.
 */
#include "kit/headless/html_page.h"

#include <cstdint>

#include "kit/headless/url.h"
#include "kit/headless/xml_library.h"
#include "text/encoding.h"

namespace kit::headless {

namespace {

// RECOVER keeps a tree from broken markup, and NONET stops the parser from fetching anything over
// the network itself.
constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

// The empty document, as the parser reads "<html><head></head><body></body>
// </html>": three elements in document order, no attributes, no text. Nothing
// can give them any (only form fields take values and ticks), so it never
// needs nodes.
struct EmptyElement {
    const char* tag;
    // One past the last element inside, as in m_ends: html holds 1 and 2, so its end is 3; head is
    // 1 and holds nothing, so its end is 2.
    int end;
    int parent;
};
constexpr EmptyElement kEmptyElements[] = {{"html", 3, -1}, {"head", 2, 0}, {"body", 3, 0}};

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
// The pointer is borrowed from the string and holds only while that string lives unchanged.
const xmlChar* XmlChars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// libxml2's strings are freed with its own free.
std::string Take(const CXmlLibrary& xml, xmlChar* text) {
    std::string result = text ? Chars(text) : "";
    if (text) xml.Free(text);
    return result;
}

xmlDocPtr ReadHtml(const CXmlLibrary& xml, const std::string& url, const std::string& body,
                   const std::string& charset) {
    // The parser takes the length as an int, so a longer body is cut at INT32_MAX instead of
    // wrapping to a negative size.
    const int size = body.size() > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(body.size());
    xmlDocPtr doc = xml.readHtml(body.data(), size, url.c_str(), charset.empty() ? nullptr : charset.c_str(),
                                 kParseOptions);
    // A charset libxml2 does not know: let the page say, or read UTF-8.
    if (!doc && !charset.empty()) doc = xml.readHtml(body.data(), size, url.c_str(), nullptr, kParseOptions);
    return doc;
}

// Elements whose value a script can set (they have a value property).
bool HasValue(const std::string& tag) {
    // The comparison is exact, so the tag must be in lower case, as Name returns it.
    for (const char* t : {"input", "textarea", "select", "option", "button", "li", "output", "data", "param",
                          "meter", "progress"})
        if (tag == t) return true;
    return false;
}

// An option's value: its value attribute, else its text with the blanks
// collapsed, as a browser gives it.
std::string CollapseBlanks(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            // A blank is only remembered once there is text before it, and written only when more
            // text follows. So "  Red \n wine " becomes "Red wine", with nothing at either end.
            blank = !out.empty();
        } else {
            if (blank) out += ' ';
            blank = false;
            out += c;
        }
    }
    return out;
}

bool IsChinese(const std::string& encoding) {
    return encoding == "gbk" || encoding == "gb2312" || encoding == "gb18030" || encoding == "cp936";
}

}  // namespace

std::unique_ptr<CHtmlPage> CHtmlPage::Parse(const std::string& url, const std::string& body,
                                            const std::string& charset) {
    if (body.empty()) return Empty(url);
    // Without libxml2 a page reads as one that cannot be read.
    const CXmlLibrary* xml = CXmlLibrary::Get();
    if (!xml) return Empty(url);
    xmlDocPtr doc = ReadHtml(*xml, url, body, charset);
    if (!doc) return Empty(url);
    // The page takes over doc and frees it in its destructor; the library table is a static that
    // Get hands out, so the pointer to it stays good.
    return std::unique_ptr<CHtmlPage>(new CHtmlPage(url, doc, *xml));
}

std::unique_ptr<CHtmlPage> CHtmlPage::Empty(const std::string& url) {
    return std::unique_ptr<CHtmlPage>(new CHtmlPage(url));
}

CHtmlPage::CHtmlPage(std::string url, _xmlDoc* doc, const CXmlLibrary& xml)
    : m_url(std::move(url)), m_doc(doc), m_xml(&xml) {
    // Without a declared encoding m_encoding stays empty, and FormData then leaves the fields in
    // UTF-8.
    if (m_doc->encoding) m_encoding = AsciiLower(Chars(m_doc->encoding));
    for (xmlNodePtr child = m_doc->children; child; child = child->next) Number(child);
}

CHtmlPage::CHtmlPage(std::string url) : m_url(std::move(url)), m_encoding("utf-8") {
    // Only m_ends is filled, so Count() is 3 while m_elements is empty. Code that indexes
    // m_elements must first make sure that m_doc is set.
    for (const EmptyElement& element : kEmptyElements) m_ends.push_back(element.end);
}

CHtmlPage::~CHtmlPage() {
    if (m_doc) m_xml->freeDoc(m_doc);
}

// Numbers the elements in document order; each keeps its number (plus one)
// in the node's slot for the application.
void CHtmlPage::Number(_xmlNode* node) {
    // Text, comments and the doctype get no number, so indexes count elements alone.
    if (node->type != XML_ELEMENT_NODE) return;
    const std::size_t index = m_elements.size();
    m_elements.push_back(node);
    // Holds the slot so that m_ends stays in step with m_elements; the real end is known only
    // after the children are numbered. With html 0, head 1, title 2, body 3 and p 4, head ends at
    // 3 and body at 5.
    m_ends.push_back(0);
    // Stored plus one because element 0 would otherwise look like a null slot, which IndexOf takes
    // as "not numbered".
    node->_private = reinterpret_cast<void*>(static_cast<std::uintptr_t>(index + 1));
    for (xmlNodePtr child = node->children; child; child = child->next) Number(child);
    m_ends[index] = static_cast<int>(m_elements.size());
}

int CHtmlPage::IndexOf(const _xmlNode* node) const {
    // The parent of the root element is the document node, not an element, so it gives -1 here;
    // that is what ends the climbs through Parent.
    if (!node || node->type != XML_ELEMENT_NODE || !node->_private) return -1;
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(node->_private)) - 1;
}

std::string CHtmlPage::Name(int i) const {
    if (!m_doc) return kEmptyElements[i].tag;
    const xmlNode* node = m_elements[static_cast<std::size_t>(i)];
    return node->name ? AsciiLower(Chars(node->name)) : std::string();
}

int CHtmlPage::Parent(int i) const {
    if (!m_doc) return kEmptyElements[i].parent;
    return IndexOf(m_elements[static_cast<std::size_t>(i)]->parent);
}

std::string CHtmlPage::Text(int i) const {
    if (!m_doc) return std::string();
    return Take(*m_xml, m_xml->nodeContent(m_elements[static_cast<std::size_t>(i)]));
}

std::optional<std::string> CHtmlPage::Attribute(int i, const std::string& name) const {
    // The range check lets callers pass -1, as for a form sent without a button, and get nullopt.
    if (i < 0 || i >= Count() || !m_doc) return std::nullopt;
    const xmlNode* node = m_elements[static_cast<std::size_t>(i)];
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        if (!attr->name || m_xml->compareNoCase(attr->name, XmlChars(name)) != 0) continue;
        // An attribute written without a value ("checked") holds the empty text.
        return Take(*m_xml, m_xml->nodeListText(m_doc, attr->children, 1));
    }
    return std::nullopt;
}

bool CHtmlPage::SetValue(int i, const std::string& value) {
    if (i < 0 || i >= Count()) return false;
    const std::string tag = Name(i);
    if (!HasValue(tag) || !m_doc) return false;
    xmlNodePtr node = m_elements[static_cast<std::size_t>(i)];
    // For a textarea too the typed text goes into a value attribute, not into its content;
    // FormData looks at that attribute first.
    m_xml->setProp(node, BAD_CAST "value", XmlChars(value));
    if (tag == "select") {
        // The option of that value becomes the selected one.
        bool chosen = false;
        // The range also takes in options nested in an optgroup. With options a, b, b and the
        // value b, the first b is selected and the other two lose the mark; if none matches, all
        // lose it.
        for (int o = i + 1; o < End(i); ++o) {
            if (Name(o) != "option") continue;
            xmlNodePtr option = m_elements[static_cast<std::size_t>(o)];
            const std::string own = Attribute(o, "value").value_or(CollapseBlanks(Text(o)));
            if (!chosen && own == value) {
                m_xml->setProp(option, BAD_CAST "selected", BAD_CAST "");
                chosen = true;
            } else {
                m_xml->unsetProp(option, BAD_CAST "selected");
            }
        }
    }
    return true;
}

std::optional<std::string> CHtmlPage::Resolve(const std::string& reference) const {
    return ResolveUrl(m_url, reference);
}

int CHtmlPage::FormOf(int i) const {
    // A form attribute overrides nesting: if its id matches no form the answer is -1, with no
    // fallback to the form around the element. An empty one is ignored and the climb below
    // decides.
    if (auto owner = Attribute(i, "form"); owner && !owner->empty()) {
        for (int f = 0; f < Count(); ++f)
            if (Name(f) == "form" && Attribute(f, "id") == owner) return f;
        return -1;
    }
    for (int up = Parent(i); up >= 0; up = Parent(up))
        if (Name(up) == "form") return up;
    return -1;
}

std::vector<std::pair<std::string, std::string>> CHtmlPage::FormData(int form, int submitter) const {
    std::vector<std::pair<std::string, std::string>> fields;
    if (form < 0 || form >= Count()) return fields;
    for (int e = form + 1; e < End(form); ++e) {
        const std::string tag = Name(e);
        if (tag != "input" && tag != "button" && tag != "select" && tag != "textarea") continue;
        // The presence of the attribute is what counts, so disabled="false" also leaves the field
        // out.
        if (Attribute(e, "disabled")) continue;
        const std::string name = Attribute(e, "name").value_or("");
        if (tag == "input") {
            const std::string type = AsciiLower(Attribute(e, "type").value_or("text"));
            // Handled before the test for an empty name, since an image button sends its place
            // even without one: the name "go" gives go.x and go.y, no name gives x and y.
            if (type == "image") {
                // The place clicked; automation clicks the corner.
                if (e == submitter) {
                    const std::string prefix = name.empty() ? "" : name + ".";
                    fields.emplace_back(prefix + "x", "0");
                    fields.emplace_back(prefix + "y", "0");
                }
                continue;
            }
            if (name.empty() || type == "button" || type == "reset" || type == "file") continue;
            if (type == "submit") {
                // A submit button sends its value only when it is the one pressed, so the server
                // can tell several buttons apart.
                if (e == submitter) fields.emplace_back(name, Attribute(e, "value").value_or("Submit"));
            } else if (type == "checkbox" || type == "radio") {
                if (Attribute(e, "checked")) fields.emplace_back(name, Attribute(e, "value").value_or("on"));
            } else {
                fields.emplace_back(name, Attribute(e, "value").value_or(""));
            }
        } else if (name.empty()) {
            continue;
        } else if (tag == "button") {
            if (e == submitter) fields.emplace_back(name, Attribute(e, "value").value_or(""));
        } else if (tag == "textarea") {
            // A value set by SetValue wins over the text the page came with.
            fields.emplace_back(name, Attribute(e, "value").value_or(Text(e)));
        } else {  // select
            // A single-choice select sends its first selected option, or its first option when
            // none is selected. With multiple, every selected option is sent under the same name,
            // and none selected sends nothing.
            const bool multiple = Attribute(e, "multiple").has_value();
            int first = -1;
            bool any = false;
            for (int o = e + 1; o < End(e); ++o) {
                if (Name(o) != "option") continue;
                if (first < 0) first = o;
                if (!Attribute(o, "selected")) continue;
                if (any && !multiple) continue;
                fields.emplace_back(name, Attribute(o, "value").value_or(CollapseBlanks(Text(o))));
                any = true;
            }
            if (!any && !multiple && first >= 0)
                fields.emplace_back(name, Attribute(first, "value").value_or(CollapseBlanks(Text(first))));
        }
    }
    // A page in a Chinese code page gets its fields back in it.
    if (IsChinese(m_encoding)) {
        // This has to come before FormEncode, which percent-encodes whatever bytes it is given.
        // Name and value are converted separately, and one that fails to convert keeps its UTF-8
        // bytes.
        for (auto& [n, v] : fields) {
            std::string gbkName, gbkValue;
            if (Utf8ToGbk(n.data(), n.size(), gbkName)) n = gbkName;
            if (Utf8ToGbk(v.data(), v.size(), gbkValue)) v = gbkValue;
        }
    }
    return fields;
}

ClickAction CHtmlPage::Submit(int form, int submitter) const {
    // The kind stays None until the end, so each early return means that nothing is loaded.
    ClickAction action;
    if (form < 0) return action;
    // The button's own attribute wins over the form's: formmethod="post" on the button posts a
    // form whose method is "get".
    auto pick = [&](const char* onButton, const char* onForm) {
        if (submitter >= 0)
            if (auto v = Attribute(submitter, onButton)) return *v;
        return Attribute(form, onForm).value_or("");
    };
    const bool post = AsciiLower(pick("formmethod", "method")) == "post";
    // A missing or empty action resolves to the page's own address without its fragment.
    auto target = Resolve(pick("formaction", "action"));
    if (!target) return action;
    const std::string data = FormEncode(FormData(form, submitter));
    action.request.referer = m_url;
    if (post) {
        action.request.url = *target;
        action.request.post = true;
        action.request.body = data;
    } else {
        // The form data replaces any query in the action: "/s?a=1#top" with the data "q=x" becomes
        // "/s?q=x#top", resolved against the page.
        auto withQuery = WithQuery(*target, data);
        if (!withQuery) return action;
        action.request.url = *withQuery;
    }
    action.kind = ClickAction::Kind::Navigate;
    return action;
}

ClickAction CHtmlPage::Click(int i) {
    ClickAction action;
    if (i < 0 || i >= Count()) return action;
    // A click on something inside a link or a button is a click on it.
    for (int e = i; e >= 0; e = Parent(e)) {
        const std::string tag = Name(e);
        // An anchor without an href is no link, so the climb goes on past it.
        if ((tag == "a" || tag == "area") && Attribute(e, "href")) {
            const std::string href = *Attribute(e, "href");
            if (StartsWithNoCase(href, "javascript:")) return action;
            auto url = Resolve(href);
            if (!url) return action;
            // A jump within the page loads nothing.
            if (!href.empty() && href[0] == '#') return action;
            action.request.url = *url;
            action.request.referer = m_url;
            // Only "_blank" opens a new window; any other target name loads in place.
            action.kind = AsciiLower(Attribute(e, "target").value_or("")) == "_blank" ? ClickAction::Kind::NewWindow
                                                                                       : ClickAction::Kind::Navigate;
            return action;
        }
        if (tag == "input") {
            const std::string type = AsciiLower(Attribute(e, "type").value_or("text"));
            // Outside any form FormOf gives -1, and Submit then returns an action that does
            // nothing.
            if (type == "submit" || type == "image") return Submit(FormOf(e), e);
            xmlNodePtr node = m_elements[static_cast<std::size_t>(e)];  // an input is a parsed node
            if (type == "checkbox") {
                if (Attribute(e, "checked"))
                    m_xml->unsetProp(node, BAD_CAST "checked");
                else
                    m_xml->setProp(node, BAD_CAST "checked", BAD_CAST "");
            } else if (type == "radio") {
                // The other buttons of its group in the same form go off.
                const std::string name = Attribute(e, "name").value_or("");
                const int form = FormOf(e);
                for (int other = 0; other < Count() && !name.empty(); ++other)
                    if (other != e && Name(other) == "input" && Attribute(other, "name") == name &&
                        AsciiLower(Attribute(other, "type").value_or("")) == "radio" && FormOf(other) == form)
                        m_xml->unsetProp(m_elements[static_cast<std::size_t>(other)], BAD_CAST "checked");
                m_xml->setProp(node, BAD_CAST "checked", BAD_CAST "");
            }
            // An input ends the climb, so a checkbox inside a link is ticked without following the
            // link.
            return action;
        }
        if (tag == "button") {
            const std::string type = AsciiLower(Attribute(e, "type").value_or("submit"));
            // A button with no type, or with an unknown one, submits.
            if (type == "reset" || type == "button") return action;
            return Submit(FormOf(e), e);
        }
    }
    return action;
}

std::vector<std::string> CHtmlPage::FrameSources() const {
    std::vector<std::string> sources;
    for (int e = 0; e < Count(); ++e) {
        const std::string tag = Name(e);
        if (tag != "iframe" && tag != "frame") continue;
        auto src = Attribute(e, "src");
        // A blank src would resolve to the page itself, and the page would be listed as its own
        // frame.
        if (!src || src->find_first_not_of(" \t\r\n") == std::string::npos) continue;
        // An address that cannot be resolved is left out, so the list can be shorter than the
        // number of frames.
        if (auto url = Resolve(*src)) sources.push_back(*url);
    }
    return sources;
}

}  // namespace kit::headless
