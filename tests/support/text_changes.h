#pragma once
// Texts changed at random, the same way on every run, for tests that hold two
// readers of the same input to the same answers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ldxtest {

class CTextChanges {
public:
    // alphabet: the bytes written in; seed: any value but 0.
    CTextChanges(std::string alphabet, std::uint64_t seed) : m_alphabet(std::move(alphabet)), m_state(seed) {}

    // A number below bound (xorshift).
    std::size_t Next(std::size_t bound) {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<std::size_t>(m_state % bound);
    }

    // count changes, each one of: a byte replaced, a byte inserted, a few
    // bytes erased, a piece of the text copied elsewhere in it.
    void Change(std::string& text, std::size_t count) {
        for (std::size_t c = 0; c < count && !text.empty(); ++c) {
            const std::size_t at = Next(text.size());
            const char byte = m_alphabet[Next(m_alphabet.size())];
            switch (Next(4)) {
                case 0: text[at] = byte; break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
                case 2: text.erase(at, 1 + Next(3)); break;
                default: text.insert(at, text.substr(Next(text.size()), 1 + Next(12))); break;
            }
        }
    }

private:
    std::string m_alphabet;
    std::uint64_t m_state;
};

}  // namespace ldxtest
