#include "online/SignIn.h"

#include <mutex>

namespace {
std::mutex s_instanceLock;
CSignIn* s_instance = nullptr;
} // namespace

int CSignIn::Init() {
    m_initialised = true;
    return 0;
}

void CSignIn::Shutdown() {
    if (!m_initialised) return;
    SignOut();
    m_initialised = false;
}

void CSignIn::Release() {
    CSignIn* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceLock);
        instance = s_instance;
        s_instance = nullptr;
    }
    if (!instance) return;
    instance->Shutdown();
    delete instance;
}

CSignIn* CSignIn::GetInstance() {
    std::lock_guard<std::mutex> lock(s_instanceLock);
    if (!s_instance) s_instance = new CSignInDummy();
    return s_instance;
}

CSignIn* CSignIn::PeekInstance() {
    std::lock_guard<std::mutex> lock(s_instanceLock);
    return s_instance;
}
