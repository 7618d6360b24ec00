// The publish form's own parts, which the window's actions and drafts share:
// the hour and area combos, the picture slots' bits, the boxes read as text,
// and the steps a worker hands back to the UI thread.

#include <cstdio>

#include "kit/system.h"
#include "publish/publishwnd.h"
#include "text/encoding.h"
#include "text/number.h"

// The start combo runs from 00:00 up to 23:00, the end combo from 24:00 down to 01:00, so end
// index i means hour 24 - i. Index 0 in both gives the whole day.
void CPublishWnd::FillHourCombos() {
    if (!m_comStart || !m_comEnd) return;
    char text[16];
    for (int h = 0; h < 24; ++h) {
        std::snprintf(text, sizeof text, "%02d:00", h);
        m_comStart->AddItem(Utf8ToWideString(text));
    }
    for (int h = 24; h >= 1; --h) {
        std::snprintf(text, sizeof text, "%02d:00", h);
        m_comEnd->AddItem(Utf8ToWideString(text));
    }
    m_comStart->SelectItem(0);
    m_comEnd->SelectItem(0);
}

// The prompt takes index 0, so areas begin at index 1, and StartHeroHandOver takes index 0 as no
// choice.
void CPublishWnd::ResetAreaCombo() {
    if (!m_comArea) return;
    m_comArea->RemoveAll();
    m_comArea->AddItem(u"请选择大区");
    m_comArea->SelectItem(0);
}

void CPublishWnd::AddAreaItem(const char* nameUtf8) {
    if (!nameUtf8 || !m_comArea) return;
    m_comArea->AddItem(Utf8ToWideString(nameUtf8));
    // Matters when an area goes into an emptied combo; after ResetAreaCombo the prompt already
    // counts as one.
    if (m_comArea->GetCount() == 1) m_comArea->SelectItem(0);
}

void CPublishWnd::FillAreaCombo(int type) {
    ResetAreaCombo();
    for (const std::string& name : m_session.AreaItemsFor(type)) AddAreaItem(name.c_str());
}

int CPublishWnd::FirstFreeSlot() const {
    // One load, so the whole scan sees the same bits: with slots 1, 2 and 4 taken (binary 1011) it
    // returns 3.
    const int slots = m_slots.load();
    for (int k = 1; k <= kSlotCount; ++k)
        if (!(slots & (1 << (k - 1)))) return k;
    return -1;
}

void CPublishWnd::ReleaseSlot(int slot) {
    // The range check also keeps the shift count from going negative, as a slot of -1 would make
    // it.
    if (slot >= 1 && slot <= kSlotCount) m_slots &= ~(1 << (slot - 1));
}

std::u16string CPublishWnd::TextOf(const kit::CControlUI* control) {
    return control ? control->GetText() : std::u16string();
}

std::string CPublishWnd::Utf8Of(const kit::CControlUI* control) { return ToUtf8(TextOf(control)); }

std::string CPublishWnd::NarrowOf(const kit::CControlUI* control) {
    const std::u16string text = TextOf(control);
    std::string narrow;
    WideToGbk(text.data(), text.size(), narrow);
    return narrow;
}

float CPublishWnd::FloatOf(const kit::CControlUI* control, float whenEmpty) {
    const std::u16string text = TextOf(control);
    // The default stands in for empty text only; a typed 0 is parsed.
    return text.empty() ? whenEmpty : ReadLeadingFloat(ToUtf8(text));
}

void CPublishWnd::OnUiThread(std::function<void()> step) {
    // Captured weakly, so a waiting step doesn't keep the token alive after the window has gone.
    std::weak_ptr<int> alive = m_alive;
    kit::PostToUi([alive, step = std::move(step)] {
        if (alive.lock()) step();
    });
}
