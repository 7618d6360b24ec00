// The headless browser's page read directly: the empty document it makes
// without the parser (about:blank, failed loads) must answer every question
// exactly as the parsed empty document does, since element numbers and the
// DOM objects built on them cannot tell the two apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/headless/html_page.h"

namespace ldxtest {
namespace {

using kit::headless::CHtmlPage;
using kit::headless::ClickAction;

constexpr const char* kUrl = "http://127.0.0.1:9/dir/blank.html?q=1";
constexpr const char* kEmptyMarkup = "<html><head></head><body></body></html>";

std::string Describe(const ClickAction& action) {
    return std::to_string(static_cast<int>(action.kind)) + " " + action.request.url + " " +
           (action.request.post ? "post " : "get ") + action.request.body + " " + action.request.referer;
}

// Everything a caller can learn of a page, one line per answer; the element
// numbers asked about run past both ends.
std::vector<std::string> Answers(CHtmlPage& page) {
    std::vector<std::string> lines{"url " + page.Url(), "count " + std::to_string(page.Count())};
    for (const std::string& frame : page.FrameSources()) lines.push_back("frame " + frame);
    for (int i = -1; i <= page.Count(); ++i) {
        const std::string at = std::to_string(i) + ": ";
        if (i >= 0 && i < page.Count()) lines.push_back(at + "end " + std::to_string(page.End(i)));
        for (const char* name : {"id", "ID", "class", "href", "src", "value", "name", "checked", "lang", ""}) {
            const auto value = page.Attribute(i, name);
            lines.push_back(at + name + "=" + (value ? "'" + *value + "'" : "absent"));
        }
        for (int submitter = -1; submitter <= page.Count(); ++submitter)
            for (const auto& [name, value] : page.FormData(i, submitter))
                lines.push_back(at + "field " + std::to_string(submitter) + " " + name + "=" + value);
        lines.push_back(at + "set " + (page.SetValue(i, "typed") ? "yes" : "no"));
        lines.push_back(at + "click " + Describe(page.Click(i)));
        // What typing and clicking left behind.
        lines.push_back(at + "value after=" + page.Attribute(i, "value").value_or("absent"));
    }
    return lines;
}

TEST(HtmlPage, TheEmptyDocumentAnswersAsTheParsedEmptyDocument) {
    auto parsed = CHtmlPage::Parse(kUrl, kEmptyMarkup, "");
    auto empty = CHtmlPage::Empty(kUrl);
    ASSERT_EQ(parsed->Count(), 3);  // html, head, body
    EXPECT_EQ(Answers(*empty), Answers(*parsed));
    // A body with nothing in it is not parsed at all.
    auto nothing = CHtmlPage::Parse(kUrl, "", "gbk");
    EXPECT_EQ(Answers(*nothing), Answers(*empty));
}

// The element with that id, or -1.
int ById(const CHtmlPage& page, const std::string& id) {
    for (int i = 0; i < page.Count(); ++i)
        if (page.Attribute(i, "id") == id) return i;
    return -1;
}

TEST(HtmlPage, ClicksAndFormsFindTheElementsAroundThem) {
    // The form of a field and the link around a click are found by walking
    // up the document, through elements that are neither.
    auto page = CHtmlPage::Parse(kUrl,
                                 "<html><body><form action=\"/send\" method=\"post\"><div><p>"
                                 "<input name=\"a\" value=\"1\"><button name=\"b\" value=\"2\"><i id=\"label\">go</i>"
                                 "</button></p></div></form><a href=\"next.html\"><b><i id=\"deep\">x</i></b></a>"
                                 "<div><input type=\"radio\" id=\"r1\" name=\"r\" checked>"
                                 "<input type=\"radio\" id=\"r2\" name=\"r\"></div></body></html>",
                                 "");
    ASSERT_EQ(page->Count(), 14);

    const ClickAction sent = page->Click(ById(*page, "label"));
    EXPECT_EQ(sent.kind, ClickAction::Kind::Navigate);
    EXPECT_EQ(sent.request.url, "http://127.0.0.1:9/send");
    EXPECT_TRUE(sent.request.post);
    EXPECT_EQ(sent.request.body, "a=1&b=2");

    const ClickAction followed = page->Click(ById(*page, "deep"));
    EXPECT_EQ(followed.kind, ClickAction::Kind::Navigate);
    EXPECT_EQ(followed.request.url, "http://127.0.0.1:9/dir/next.html");
    EXPECT_EQ(followed.request.referer, kUrl);

    // Radio buttons outside any form are one group.
    EXPECT_EQ(page->Click(ById(*page, "r2")).kind, ClickAction::Kind::None);
    EXPECT_FALSE(page->Attribute(ById(*page, "r1"), "checked"));
    EXPECT_EQ(page->Attribute(ById(*page, "r2"), "checked"), "");
}

}  // namespace
}  // namespace ldxtest
