// The draft keeper: the latest form written once the seller pauses, on a
// thread of its own.

#include "drafts/draft_keeper.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>

// Holds the latest form in memory and moves it to the disk from a background thread or from the
// caller's own. Keep and ClearSent leave a draft in m_pending with a sequence number; Run or Flush
// takes it out and hands it to Store, which drops it when it was discarded or overtaken. MarkSent
// and Discard go to the file directly. Where both mutexes are needed, m_fileMutex is locked before
// m_mutex, and the disk is touched with m_mutex free. m_thread is declared last, so Run starts
// with the other members ready.
CDraftKeeper::CDraftKeeper(std::string folder, std::string user, std::chrono::milliseconds delay,
                           std::optional<std::int64_t> sentAt)
    : m_folder(std::move(folder)),
      m_user(std::move(user)),
      m_delay(delay),
      m_sentAt(sentAt),
      m_thread([this] { Run(); }) {}

CDraftKeeper::~CDraftKeeper() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the thread cannot miss it between testing m_stop and starting to
        // wait.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // Run leaves its loop without writing what waits; with the thread joined, that is done here.
    Flush();
}

void CDraftKeeper::Keep(const ListingDraft& draft) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_last && *m_last == draft) return;
        m_last = draft;
        m_pending = draft;
        m_pendingSequence = ++m_sequence;
        // Each changed draft starts the pause anew: with a delay of 500 ms, changes at 0 and 300
        // ms give one write at about 800 ms.
        m_due = std::chrono::steady_clock::now() + m_delay;
    }
    m_wake.notify_all();
}

void CDraftKeeper::Flush() {
    std::optional<ListingDraft> draft;
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        draft.swap(m_pending);
        generation = m_generation;
        sequence = m_pendingSequence;
    }
    if (draft) Store(*draft, generation, sequence);
}

void CDraftKeeper::Discard() {
    std::lock_guard<std::mutex> files(m_fileMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.reset();
        // Forgotten as well, or the same form handed in again would count as unchanged and not be
        // kept.
        m_last.reset();
        m_sentAt.reset();
        // A draft that Run or Flush has already taken carries the old count, so Store drops it.
        ++m_generation;
    }
    if (RemoveDraftFile(m_folder, m_user)) RemoveRetired(nullptr);
}

bool CDraftKeeper::MarkSent(std::int64_t when) {
    std::lock_guard<std::mutex> files(m_fileMutex);
    ListingDraft draft;
    std::uint64_t sequence = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sentAt = when;
        // The mark stays set even without a draft, so a later Keep is stored with it.
        if (!m_last) return false;
        draft = *m_last;
        sequence = m_sequence;
    }
    draft.sentAt = when;
    // What waits is this draft or an older one: written now, it is not
    // written again without the mark.
    m_storedSequence = std::max(m_storedSequence, sequence);
    if (!draft.HoldsListing() || !WriteDraftFile(m_folder, m_user, draft)) return false;
    RemoveRetired(&draft);
    return true;
}

void CDraftKeeper::ClearSent() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_sentAt) return;
        m_sentAt.reset();
        if (!m_last) return;
        m_pending = m_last;
        m_pendingSequence = ++m_sequence;
        // Due at once: there is no typing to wait for.
        m_due = std::chrono::steady_clock::now();
    }
    m_wake.notify_all();
}

void CDraftKeeper::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (!m_pending) {
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_due) {
            m_wake.wait_until(lock, m_due);
            continue;
        }
        ListingDraft draft = std::move(*m_pending);
        m_pending.reset();
        const std::uint64_t generation = m_generation;
        const std::uint64_t sequence = m_pendingSequence;
        // Store locks m_mutex itself, and Keep must be able to go on during the write.
        lock.unlock();
        Store(draft, generation, sequence);
        lock.lock();
    }
}

void CDraftKeeper::Store(const ListingDraft& draft, std::uint64_t generation, std::uint64_t sequence) {
    // Held from the generation test through the write, so a Discard comes wholly before or wholly
    // after.
    std::lock_guard<std::mutex> files(m_fileMutex);
    ListingDraft marked = draft;
    {
        // A Discard since the draft was taken: the listing is gone.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation) return;
        marked.sentAt = m_sentAt;
    }
    // A Flush and the thread may each hold a draft; the newer one stays.
    if (sequence <= m_storedSequence) return;
    m_storedSequence = sequence;
    if (marked.HoldsListing()) {
        if (WriteDraftFile(m_folder, m_user, marked)) RemoveRetired(&marked);
    } else if (RemoveDraftFile(m_folder, m_user)) {
        RemoveRetired(nullptr);
    }
}

void CDraftKeeper::Retire(std::string path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_retired.push_back(std::move(path));
}

void CDraftKeeper::RemoveRetired(const ListingDraft* stored) {
    std::vector<std::string> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto named = [stored](const std::string& path) {
            return stored && std::any_of(stored->pictures.begin(), stored->pictures.end(),
                                         [&path](const ListingDraft::Picture& p) { return p.path == path; });
        };
        // Named paths move to the front and stay; the rest go. With a and b retired and b named, a
        // is removed. A null stored names nothing, so the whole list goes.
        const auto kept = std::stable_partition(m_retired.begin(), m_retired.end(), named);
        gone.assign(std::make_move_iterator(kept), std::make_move_iterator(m_retired.end()));
        m_retired.erase(kept, m_retired.end());
    }
    for (const std::string& path : gone) ::unlink(path.c_str());
}
