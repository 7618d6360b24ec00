#pragma once
// A process-wide object of the kit or of a layer on it: made on first use,
// owned by the file that uses it and ended, in the kit's order, by
// kit::EndRuntime (or the layer's own end). Its storage is a plain pointer
// that no static destructor frees: windows held by a program's static objects
// are released after main returns and may still reach such an object, and a
// program that ends with _Exit skips the end altogether. A use after the end
// makes a new, empty one.

#include <atomic>
#include <mutex>

namespace kit {

template <typename T>
class CProcessOwned {
public:
    constexpr CProcessOwned() = default;
    CProcessOwned(const CProcessOwned&) = delete;
    CProcessOwned& operator=(const CProcessOwned&) = delete;

    // Safe from any thread.
    T& Get() {
        if (T* object = m_object.load(std::memory_order_acquire)) return *object;
        std::lock_guard lock(m_making);
        T* object = m_object.load(std::memory_order_relaxed);
        if (!object) {
            object = new T;
            m_object.store(object, std::memory_order_release);
        }
        return *object;
    }
    // Whether one exists now.
    bool Exists() const { return m_object.load(std::memory_order_acquire) != nullptr; }
    // Ends it, when nothing uses it any more.
    void End() { delete m_object.exchange(nullptr, std::memory_order_acq_rel); }

private:
    std::atomic<T*> m_object{nullptr};
    std::mutex m_making;
};

}  // namespace kit
