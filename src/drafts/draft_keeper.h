#pragma once
// The draft keeper: the form written as the seller types, without making the
// typing wait for the disk (listing_draft.h says what a draft is and where it
// lives).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drafts/listing_draft.h"

// Keeps one user's draft as the seller types: each Keep replaces what is
// waiting, and the latest draft is written once delay has passed without a
// newer one, on a thread of its own so typing never waits for the disk. A
// draft without a listing removes the file instead. While the listing is
// marked as sent, every draft is written with that mark. A pasted picture's
// file that no slot holds any more is removed once a draft that does not name
// it has been stored, so the draft on the disk never names a missing file.
class CDraftKeeper {
public:
    // sentAt: the mark of the draft the form was restored from; it stays with
    // the form until the marketplace answers a publish of it or the draft goes.
    CDraftKeeper(std::string folder, std::string user, std::chrono::milliseconds delay,
                 std::optional<std::int64_t> sentAt = std::nullopt);
    // Writes what is still waiting.
    ~CDraftKeeper();
    CDraftKeeper(const CDraftKeeper&) = delete;
    CDraftKeeper& operator=(const CDraftKeeper&) = delete;

    // The form as it is now; the same draft again changes nothing.
    void Keep(const ListingDraft& draft);
    // Writes what is waiting now, before returning.
    void Flush();
    // The listing is gone (published): nothing waits any more and the file
    // is removed, the mark with it.
    void Discard();
    // The listing is about to be sent to be published, at when (seconds
    // since 1970, UTC): the latest draft is written with that mark before
    // this returns. False when there is no draft or it could not be written.
    // Safe from any thread.
    bool MarkSent(std::int64_t when);
    // The marketplace refused the listing: the mark goes, and the draft is
    // written again without it as a Keep would.
    void ClearSent();
    // No slot holds the pasted picture at path any more: the file is removed
    // once a draft without it is stored or the draft is discarded.
    void Retire(std::string path);

    const std::string& Folder() const { return m_folder; }
    const std::string& User() const { return m_user; }

private:
    void Run();
    // Writes (or removes) the draft taken from the queue under generation,
    // unless a Discard came since or a newer draft was stored already.
    void Store(const ListingDraft& draft, std::uint64_t generation, std::uint64_t sequence);
    // The draft file now holds stored (nothing: there is no draft file): the
    // retired pictures it does not name are removed. Under m_fileMutex.
    void RemoveRetired(const ListingDraft* stored);

    const std::string m_folder;
    const std::string m_user;
    const std::chrono::milliseconds m_delay;

    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_wake;
    std::optional<ListingDraft> m_pending;
    std::optional<ListingDraft> m_last;  // the latest draft handed in
    std::chrono::steady_clock::time_point m_due;
    std::uint64_t m_generation = 0;  // counts Discards
    std::uint64_t m_sequence = 0;    // counts Keeps
    std::uint64_t m_pendingSequence = 0;
    std::optional<std::int64_t> m_sentAt;  // the mark every write carries
    std::vector<std::string> m_retired;    // pasted pictures no slot holds
    bool m_stop = false;

    std::mutex m_fileMutex;              // one writer or remover of the file at a time
    std::uint64_t m_storedSequence = 0;  // guarded by m_fileMutex
    std::thread m_thread;
};
