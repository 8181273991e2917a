/*
 * Owns the process's single sign-in object: GetInstance creates it on first use, PeekInstance
 * returns null when there is none, and Release destroys it.
 */
#include "online/SignIn.h"

#include "online/SignInQVLive.h"

#include <mutex>

namespace {
// Which sign-in the process makes: 0 the offline one, 1 through the online services.
constexpr int kSignInKind = 1;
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
        // The pointer is detached under the lock but shut down outside it: a callback that calls
        // PeekInstance during Shutdown would otherwise block on this non-recursive mutex.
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
    if (!s_instance) {
        if (kSignInKind == 0)
            s_instance = new CSignInDummy();
        else
            s_instance = new CSignInQVLive();
    }
    return s_instance;
}

CSignIn* CSignIn::PeekInstance() {
    std::lock_guard<std::mutex> lock(s_instanceLock);
    return s_instance;
}
