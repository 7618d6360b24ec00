// The draft keeper: the latest form written once the seller pauses, on a
// thread of its own.

#include "publish/listing_draft.h"

CDraftKeeper::CDraftKeeper(std::string folder, std::string user, std::chrono::milliseconds delay)
    : m_folder(std::move(folder)), m_user(std::move(user)), m_delay(delay), m_thread([this] { Run(); }) {}

// The order matters: the stop flag is set under the lock so Run cannot miss it between its test
// and its wait, the join lets a store in progress finish, and only then does Flush write what was
// still waiting for its delay.
CDraftKeeper::~CDraftKeeper() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    Flush();
}

void CDraftKeeper::Keep(const ListingDraft& draft) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_last && *m_last == draft) return;
        m_last = draft;
        m_pending = draft;
        m_pendingSequence = ++m_sequence;
        // Each changed form moves the deadline: with a delay of 1000 ms, forms at 0 and 600 ms
        // give one write at about 1600 ms.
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

// m_fileMutex is held across the whole call, so no Store can write between the reset and the
// removal; the raised m_generation makes a draft already taken by Run or Flush fail Store's check.
void CDraftKeeper::Discard() {
    std::lock_guard<std::mutex> files(m_fileMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.reset();
        m_last.reset();
        ++m_generation;
    }
    RemoveDraftFile(m_folder, m_user);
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
        // Store locks m_mutex itself, so keeping it here would deadlock; letting go also allows
        // Keep to go on during the disk write.
        lock.unlock();
        Store(draft, generation, sequence);
        lock.lock();
    }
}

void CDraftKeeper::Store(const ListingDraft& draft, std::uint64_t generation, std::uint64_t sequence) {
    std::lock_guard<std::mutex> files(m_fileMutex);
    {
        // A Discard since the draft was taken: the listing is gone.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation) return;
    }
    // A Flush and the thread may each hold a draft; the newer one stays.
    if (sequence <= m_storedSequence) return;
    m_storedSequence = sequence;
    if (draft.HoldsListing())
        WriteDraftFile(m_folder, m_user, draft);
    else
        RemoveDraftFile(m_folder, m_user);
}
