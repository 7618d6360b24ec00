#pragma once
// A flag that is set for as long as a scope runs and cleared however it ends:
// a window's "busy" or "restoring" mark around work that lets the loop run.

class CFlagScope {
public:
    explicit CFlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CFlagScope() { m_flag = false; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& m_flag;
};
