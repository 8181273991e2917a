#pragma once
// Sign-in of a user to the matching's back end. The matching service
// initialises, steps, shuts down and releases the one sign-in of the process,
// which signs in through the online services (SignInQVLive.h); the dummy kind
// signs in at once.
#include "online/Event.h"

struct CSignInCredentials {
    const char* user = nullptr;
    const char* password = nullptr;
    const char* extra = nullptr;
};

enum _tSignInEvent : int {
    SIGNIN_STARTED = 1,
    SIGNIN_DONE = 2,
    SIGNOUT_DONE = 4,
    SIGNIN_CONFIG_ERROR = 5,
    SIGNIN_REFUSED = 6,
    SIGNIN_FAILED = 7,
    SIGNIN_NETWORK_ERROR = 8,
    SIGNIN_TIMEOUT = 9,
    SIGNIN_LOBBY_ERROR = 10,
};

class CSignIn {
public:
    virtual ~CSignIn() = default;
    virtual int Init();
    virtual bool SignIn() = 0;
    virtual bool SignIn(CSignInCredentials& credentials) = 0;
    virtual void SignOut() = 0;
    virtual void Abort() {}
    virtual void Update() {}
    virtual void Shutdown();
    // Shuts the process-wide instance down, destroys and forgets it.
    virtual void Release();

    // The process-wide sign-in, made on first use.
    static CSignIn* GetInstance();
    // The instance, or null; makes none.
    static CSignIn* PeekInstance();

    bool IsInitialised() const { return m_initialised; }
    bool IsSignedIn() const { return m_signedIn; }
    const CSignInCredentials& GetCredentials() const { return m_credentials; }
    CEventQueue<_tSignInEvent, 20u>& GetEvents() { return m_events; }

protected:
    CSignInCredentials m_credentials;
    bool m_initialised = false;
    bool m_signedIn = false;
    CEventQueue<_tSignInEvent, 20u> m_events;
};

// Signs in at once, offline.
class CSignInDummy : public CSignIn {
public:
    bool SignIn() override { return true; }
    bool SignIn(CSignInCredentials&) override { return true; }
    void SignOut() override {}
};
