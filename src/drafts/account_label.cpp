#include "drafts/account_label.h"

#include <cstddef>

namespace {

// The full-width marks a label may not hold, as code page 936 byte pairs.
constexpr unsigned char kRefusedMarks[][2] = {
    {0xA3, 0xBF},  // ？
    {0xA3, 0xA1},  // ！
    {0xA3, 0xBA},  // ：
    {0xA3, 0xAC},  // ，
    {0xA1, 0xB0},  // “
    {0xA1, 0xB1},  // ”
    {0xA1, 0xB6},  // 《
    {0xA1, 0xB7},  // 》
};

bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool CheckAccountLabel(const std::string& label, int& count) {
    int narrow = 0;
    int wide = 0;
    bool refused = false;
    for (unsigned char c : label) {
        if (c < 0x80) {
            ++narrow;
            if (!IsAsciiLetterOrDigit(c)) refused = true;
        } else {
            ++wide;
        }
    }
    count = narrow + wide / 2;
    if (refused) return true;
    // Any byte offset: a pair may straddle two characters' bytes.
    for (std::size_t i = 0; i + 1 < label.size(); ++i)
        for (const auto& mark : kRefusedMarks)
            if (static_cast<unsigned char>(label[i]) == mark[0] &&
                static_cast<unsigned char>(label[i + 1]) == mark[1])
                return true;
    return false;
}
