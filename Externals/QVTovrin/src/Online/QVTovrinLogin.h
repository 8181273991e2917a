/*
 * Declares a web component that starts login, registration, keep-alive, lobby-server,
 * push-notification and product requests and stores what their replies bring. The request methods
 * return only a bool, so the results themselves are read afterwards through the getters. Reply
 * handling enters through the overridden ParseResponse and ParseError, with private parsers for
 * the login, push-notification and product parts. The inline getters just read members and change
 * nothing, so they can be called at any time.
 */
#pragma once
// The login web component: log in, register, keep the login alive, log out,
// ask for the lobby server, and the push-notification and product tables.
#include <cstdint>
#include <string>
#include <vector>

#include "Online/QVTovrinComponent.h"
#include "Online/QVTovrinRequest.h"

// A login is kept alive once more than this has passed since the last
// keep-alive or lobby-server request.
constexpr std::int64_t kQVKeepAliveMs = 90000;

class QVTovrinLogin : public QVTovrinWebComponent {
public:
    QVTovrinLogin();
    ~QVTovrinLogin() override = default;

    void Update() override;
    void ParseResponse(int code) override;
    void ParseError(int code) override;

    bool Login(const char* user, const char* password, const char* udid, int o, const char* d, const char* l,
               bool qvlive, const char* sid);
    bool sendRegister(const char* user, const char* password, const char* email, const char* country,
                      std::uint8_t ef, const char* udid, std::uint8_t o, const char* d, bool qvlive);
    bool SendKeepAlive();
    bool Logout();
    bool SendGetLobbyServer();
    bool SendGetLobbyServer(const char* user, const char* hu, const char* ver);
    bool SendGameInvitationGetLobbyServer(const char* cn);
    bool SendGetAPNSInfo(int t);
    bool SendGetProductInfo(const char* l);

    bool NeedsKeepAlive() const;
    bool IsLoggedIn() const { return m_isLoggedIn; }
    int getTicket() const { return m_ticket; }
    std::int64_t getLastRequestTime() const { return m_lastRequestTime; }

    // Each text getter passes its member through QVXTextOrNull instead of handing out the string,
    // so allow for a null result.
    const char* getAPNSText0() const { return QVXTextOrNull(m_apnsText0); }
    int getAPNSValue1() const { return m_apnsValue1; }
    const char* getAPNSText2() const { return QVXTextOrNull(m_apnsText2); }
    int getAPNSValue3() const { return m_apnsValue3; }
    const char* getAPNSText4() const { return QVXTextOrNull(m_apnsText4); }
    const char* getAPNSText5() const { return QVXTextOrNull(m_apnsText5); }
    const char* getAPNSText6() const { return QVXTextOrNull(m_apnsText6); }

    // The count is taken from m_productIds alone, so the value and name tables have to be filled
    // to the same length.
    int getProductCount() const { return static_cast<int>(m_productIds.size()); }
    int getProductId(int i) const;
    int getProductValue(int i) const;
    const char* getProductName(int i) const;

    const char* getNickName() const { return QVXTextOrNull(m_nickName); }
    const char* getUserNumber() const { return QVXTextOrNull(m_userNumber); }
    const char* getLanguage() const { return QVXTextOrNull(m_language); }
    const char* getGct() const { return QVXTextOrNull(m_gct); }
    const char* getSuggestedUser() const { return QVXTextOrNull(m_suggestedUser); }
    const char* getToken() const { return QVXTextOrNull(m_token); }
    int getTokenLifetime() const { return m_tokenLifetime; }
    const char* getSessionId() const { return QVXTextOrNull(m_sessionId); }

private:
    // Accepts 0 up to count - 1. With three products, 2 is valid while 3 and -1 are not; with an
    // empty table no index is valid.
    bool ValidIndex(int i) const { return i >= 0 && i < getProductCount(); }
    void ParseLogin();
    void ParseAPNS();
    void ParseProducts();

    // A new object starts logged out, with ticket 0 and no request time.
    int m_ticket = 0;
    bool m_isLoggedIn = false;
    std::int64_t m_lastRequestTime = 0;
    std::string m_apnsText0, m_apnsText2, m_apnsText4, m_apnsText5, m_apnsText6;
    int m_apnsValue1 = 0;
    int m_apnsValue3 = 0;
    // Three parallel tables: entry i of each describes the same product, so add to and clear all
    // three together.
    std::vector<int> m_productIds;
    std::vector<int> m_productValues;
    std::vector<std::string> m_productNames;
    std::string m_nickName;
    std::string m_userNumber;
    std::string m_language;
    std::string m_gct;
    std::string m_suggestedUser;
    std::string m_token;
    int m_tokenLifetime = 0;
    std::string m_sessionId;
};
