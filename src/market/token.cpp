#include "app/mainapp.h"
#include "market/protocol.h"

// Formed once, right after the account sign-in, and kept for the rest of the
// run, also past midnight.
void CMainApp::MakeToken() {
    m_token = ComputeToken(m_userName, m_serverTime, m_settings.transportKey);
}
