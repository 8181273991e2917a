#pragma once
// The account and cross-promotion pages and the game-info report. Nothing
// can be shown inside the game's window here: a controller builds its page
// URL, hands it to the application's URL opener (the user's browser) and
// asks to end at its owner's first poll. The page callbacks (link rules,
// the page's login, the trophy report) work on a page interface; a browser
// reports nothing back, so in the game they never fire.
#include <functional>
#include <string>

// What the application lends the pages.
struct QVTovrinPageHooks {
    // Opens a URL outside the game; false when it could not.
    std::function<bool(const std::string& url)> openUrl;
    // Keeps the account the page logged in with in the application's sealed
    // account store; 0 written.
    std::function<int(const std::string& user, const std::string& password, bool flag)> saveAccount;
};
void QVTovrinSetPageHooks(QVTovrinPageHooks hooks);
const QVTovrinPageHooks& QVTovrinGetPageHooks();

// A page shown by a controller: its script values.
class QVTovrinPage {
public:
    virtual ~QVTovrinPage() = default;
    virtual std::string Evaluate(const std::string& expression) = 0;
};

// What a controller does with a link the page starts to load.
enum class QVTovrinLink {
    Inside,    // loads in the page (spinner shown)
    InsideQuiet, // loads in the page (spinner hidden)
    Outside,   // stopped and opened by the system
    EndView,   // the view ends
};

// ---- machine facts sent with the pages and the report --------------------------
// The machine model (uname), or "unknown".
std::string QVTovrinMachineModel();
// The country of LC_ALL, LC_MESSAGES or LANG ("fr_FR.UTF-8" gives "FR"); "XX" when none.
std::string QVTovrinCountryCode();
// The hardware address of the first non-loopback interface as hexadecimal
// digits, or "unknown".
std::string QVTovrinMachineAddress();
// Percent-escapes every byte but letters, digits and "-._~".
std::string QVTovrinEscape(const std::string& text);
// "https://host" for a bare host; the value itself when it names a scheme; "" for "".
std::string QVTovrinPageBase(const std::string& host);
// MD5 of the text as 32 lower-case hexadecimal digits.
std::string QVTovrinMd5Hex(const std::string& text);

// The page-language tables (index 0 to 8; anything else reads index 0).
const char* QVTovrinAccountLanguageCode(int index);
const char* QVTovrinPromotionLanguageCode(int index);
// The report's table (game language 1 to 9; anything else gives "EN").
const char* QVTovrinReportLanguageCode(int language);

// Shared life cycle of both page controllers.
class QVTovrinPageController {
public:
    virtual ~QVTovrinPageController() = default;
    void setViewRect(int x, int y, int width, int height);
    void setGameCode(const char* code);
    void keyboardWillShow() { m_keyboardShown = true; }
    void keyboardWillHide() { m_keyboardShown = false; }
    bool isShown() const { return !m_idle; }
    const std::string& linkAddress() const { return m_linkAddress; }
    int language() const { return m_language; }

protected:
    // Builds the URL and opens it; false (a log line) when a start is refused.
    bool StartPage(const char* what);
    bool PollTerminate();
    void Quit();
    // The player's close (ignored while the keyboard is shown).
    void CloseByUser();
    // Game code and page language (outside 0 to 8: 0) of a start.
    void Prepare(int language, const char* gameCode);
    // Logs a link the page starts to load; its scheme in lower case.
    static std::string LinkScheme(const std::string& url);
    virtual std::string BuildLink() = 0;
    // Whether a URL's host is exactly the host of a base URL.
    static bool HostIs(const std::string& url, const std::string& base);

    bool m_idle = true;
    bool m_keyboardShown = false;
    bool m_opened = false;
    bool m_wantsToTerminate = false;
    int m_language = 0;
    std::string m_gameCode;
    std::string m_linkAddress;
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
};

class QVLivehtmlmacViewController : public QVTovrinPageController {
public:
    void startQVLiveHtmlWithLanguage(int language, const char* gameCode);
    void startQzpHtml();
    // The account page: language, country, machine address and game id; no
    // credentials (they would stay in the browser's history).
    std::string getQzpLinkAddress();
    // True once the view has ended; the first poll after a start ends it.
    bool isQVLiveTerminate() { return PollTerminate(); }
    void quitQVLiveHtml();
    int LoadQGI();
    int qgi() const { return m_qgi; }

    QVTovrinLink didStartProvisionalLoad(const std::string& url);
    // A page that logged the player in ("strPassword" not empty) saves the
    // account and sends the trophy report (https only). True when it did.
    bool didFinishLoad(QVTovrinPage& page);
    // The trophy report's URL for a login (built, not sent).
    std::string TrophyReportUrl(const std::string& user, const std::string& password) const;

private:
    std::string BuildLink() override { return getQzpLinkAddress(); }
    int m_qgi = 0;
};

class qzphtmlmacViewController : public QVTovrinPageController {
public:
    void startQzpHtmlWithLanguage(int language, const char* gameCode);
    void startQzpHtml();
    std::string getQzpLinkAddress();
    bool isQZPTerminate() { return PollTerminate(); }
    void quitQzpHtml();
    QVTovrinLink didStartProvisionalLoad(const std::string& url);

private:
    std::string BuildLink() override { return getQzpLinkAddress(); }
};

// ---- the game-info report ---------------------------------------------------------
struct QVTovrinScreenInfo {
    int screenWidth = 0;
    int screenHeight = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    bool fullScreen = false;
};
// Builds the report URL (empty when no promotion host is set) and, when
// built, sends it from a detached thread holding its own copy.
std::string QZPSendGameInfo(int language, const char* gameVersion, const char* gameCode,
                            const QVTovrinScreenInfo& screen);
// The report URL alone (the install date read or written as a report would).
std::string QZPBuildGameInfoUrl(int language, const char* gameVersion, const char* gameCode,
                                const QVTovrinScreenInfo& screen);
// Waits until no report is in flight; false when time ran out.
bool QVTovrinWaitForReports(int timeoutMs);
// Forgets the last accepted game code (tests).
void QVTovrinResetGameInfo();
