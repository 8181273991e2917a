#pragma once
// The account and cross-promotion pages and the game-info report. A page is
// shown in a view the application lends (QVTovrinPageHooks::createView): the
// controller builds its page URL, lays the view out, loads the page, applies
// its link rules to every navigation, reads the login an account page
// reports and tells its owner when the view wants to end. Pages the link
// rules send outside go to the application's URL opener (the user's
// browser).
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A place inside a page view: top-left origin, pixels.
struct QVTovrinRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The view's frame (relative to the game window) and its parts inside it.
struct QVTovrinPageLayout {
    QVTovrinRect frame;
    QVTovrinRect page;
    QVTovrinRect label;
    QVTovrinRect spinner;
    QVTovrinRect closeButton;
};

// A web view the application shows a page in. Its events come back from the
// application's main loop, never from inside one of these calls, except
// that a navigation may be decided while Load runs.
class QVTovrinPageView {
public:
    struct Events {
        // A navigation is about to start; false stops it.
        std::function<bool(const std::string& url)> navigation;
        std::function<void(const std::string& url)> loaded;
        std::function<void(const std::string& url, bool cancelled)> failed;
        std::function<void(bool textFieldFocused)> closePressed;
        std::function<void()> newWindowRefused;
    };
    virtual ~QVTovrinPageView() = default;
    virtual void SetEvents(Events events) = 0;
    virtual void SetLayout(const QVTovrinPageLayout& layout) = 0;
    virtual void SetLoadingText(const std::string& text) = 0;
    virtual void SetCloseImage(const std::string& path) = 0;
    virtual void SetTrustedAuthorities(const std::string& pemFile) = 0;
    virtual void ShowLoading(bool shown) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Load(const std::string& url) = 0;
    virtual void StopLoading() = 0;
    // The history's previous and next page (nothing when there is none).
    virtual void GoBack() {}
    virtual void GoForward() {}
    // Marks the page and the close button for drawing anew.
    virtual void Redraw() {}
    // Values of script expressions as text, handed to done later.
    virtual void Evaluate(const std::vector<std::string>& expressions,
                          std::function<void(const std::vector<std::string>&)> done) = 0;
    virtual void Alert(const std::string& text, const std::string& button) = 0;
    // The first widget of the view that is exactly a button, depth first
    // (its close button); null when none. Only compared.
    virtual const void* FindButton() const { return nullptr; }
};

// What the application lends the pages.
struct QVTovrinPageHooks {
    // Opens a URL outside the game; false when it could not.
    std::function<bool(const std::string& url)> openUrl;
    // Keeps the account the page logged in with in the application's sealed
    // account store; 0 written.
    std::function<int(const std::string& user, const std::string& password, bool flag)> saveAccount;
    // Reads the saved account back; 0 read.
    std::function<int(std::string& user, std::string& password)> loadAccount;
    // A new page view; null when none can be shown (the page is skipped).
    std::function<std::unique_ptr<QVTovrinPageView>()> createView;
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
// The hardware model: the firmware's product name (from `path`, the
// system's own file when null), or "unknown".
std::string QVTovrinHardwareModel(const char* path = nullptr);
// The country of LC_ALL, LC_MESSAGES or LANG ("fr_FR.UTF-8" gives "FR"); "XX" when none.
std::string QVTovrinCountryCode();
// The hardware address of the first non-loopback interface as hexadecimal
// digits; "Unknown" when no interface has one, "unknown" when the interface
// list cannot be read.
std::string QVTovrinMachineAddress();
// Reachability flags: reachable, through a transient connection, direct.
constexpr unsigned kQVTovrinReachable = 0x2;
constexpr unsigned kQVTovrinTransientConnection = 0x1;
constexpr unsigned kQVTovrinDirect = 0x20000;
// The reachability flags of a host (a name or an address): reachable when
// the machine has a route to one of its addresses (nothing is sent), and
// direct too when that address is the machine's own or on the network of
// the interface the route leaves by. False when the flags cannot be read
// (an empty host, or a name that does not resolve).
bool QVTovrinHostReachabilityFlags(const std::string& host, unsigned& flags);
// 0 when the flags could not be read or are 0, 1 when they are exactly
// reachable, 2 when exactly a transient connection, 3 otherwise.
int QVTovrinNetworkAvailability(bool flagsRead, unsigned flags);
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
// The pages' texts per language (index 0 to 8; anything else reads index 0):
// the loading label, its width, the alert's button and its text.
const char* QVTovrinLoadingText(int index);
int QVTovrinLoadingLabelWidth(int index);
const char* QVTovrinOkButtonText(int index);
const char* QVTovrinConnectionErrorText(int index);

// Shared life cycle of both page controllers.
class QVTovrinPageController {
public:
    QVTovrinPageController();
    virtual ~QVTovrinPageController();
    QVTovrinPageController(const QVTovrinPageController&) = delete;
    QVTovrinPageController& operator=(const QVTovrinPageController&) = delete;
    // Stores the frame and lays the view out anew when one is shown.
    void setViewRect(int x, int y, int width, int height);
    void setGameCode(const char* code);
    void keyboardWillShow() { m_keyboardShown = true; }
    void keyboardWillHide() { m_keyboardShown = false; }
    bool isShown() const { return !m_idle; }
    const std::string& linkAddress() const { return m_linkAddress; }
    int language() const { return m_language; }
    // The view the page is shown in (null while none).
    QVTovrinPageView* view() const { return m_view.get(); }
    // The player's close (ignored while the keyboard is shown).
    void CloseByUser();
    // Whether a network is there, by the reachability of the configured
    // well-known host (QVTovrinNetworkAvailability's answers).
    int checkForNetworkAvailability() const;
    // The first button of a view, depth first (null for no view or none).
    static const void* findButtonInView(const QVTovrinPageView* view) { return view ? view->FindButton() : nullptr; }
    // The page's history: back to the previous page, on to the next one.
    void goBack() {
        if (m_view) m_view->GoBack();
    }
    void goForward() {
        if (m_view) m_view->GoForward();
    }
    // The parts over the page (the close button) and the page drawn anew.
    void updateNonScrollableViews() {
        if (m_view) m_view->Redraw();
    }

protected:
    // Builds the URL and shows it in a new view; false (a log line) when a
    // start is refused.
    bool StartPage(const char* what);
    bool PollTerminate() const { return m_wantsToTerminate; }
    // Back to idle: the view is hidden and the owner is asked to end it.
    void Quit();
    // Game code and page language (outside 0 to 8: 0) of a start.
    void Prepare(int language, const char* gameCode);
    // Logs a link the page starts to load; its scheme in lower case.
    static std::string LinkScheme(const std::string& url);
    virtual std::string BuildLink() = 0;
    // The URL as it may be logged.
    virtual std::string LoggedLink() const { return m_linkAddress; }
    virtual QVTovrinPageLayout Layout() const = 0;
    // The line logged when the player closes the view.
    virtual const char* QuitText() const { return "Quitting QZP...\n"; }
    // What the view does with a navigation; true: it goes on.
    virtual bool OnNavigation(const std::string& url) = 0;
    virtual void OnLoaded(const std::string& url) = 0;
    void OnFailed(bool cancelled);
    // The bar above the page: label, spinner and close button.
    QVTovrinPageLayout BarLayout() const;
    // Applies a link rule's outcome to the view.
    bool ApplyLink(QVTovrinLink link);
    // Whether a URL's host is exactly the host of a base URL.
    static bool HostIs(const std::string& url, const std::string& base);
    // Whether a URL's host is one of the online store's two hosts.
    static bool IsStorePage(const std::string& url);

    bool m_idle = true;
    bool m_keyboardShown = false;
    std::unique_ptr<QVTovrinPageView> m_view;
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
    // The account page: language, country, the saved login (only towards an
    // https host), machine address and game id.
    std::string getQzpLinkAddress();
    // True once the view asks its owner to end it.
    bool isQVLiveTerminate() const { return PollTerminate(); }
    void quitQVLiveHtml();
    int LoadQGI();
    int qgi() const { return m_qgi; }

    QVTovrinLink didStartProvisionalLoad(const std::string& url);
    // A page that logged the player in ("strPassword" not empty) saves the
    // account and sends the trophy report (https only). True when it did.
    bool didFinishLoad(QVTovrinPage& page);
    // Whether a loaded page may report the login: it comes from the account
    // host over its scheme.
    bool IsAccountPage(const std::string& url) const;
    // The trophy report's URL for a login (built, not sent).
    std::string TrophyReportUrl(const std::string& user, const std::string& password) const;

private:
    std::string BuildLink() override { return getQzpLinkAddress(); }
    std::string LoggedLink() const override;
    QVTovrinPageLayout Layout() const override;
    bool OnNavigation(const std::string& url) override;
    void OnLoaded(const std::string& url) override;
    int m_qgi = 0;
    // The query values of the login put in the link (kept out of the log).
    std::string m_linkUser, m_linkPassword;
};

class qzphtmlmacViewController : public QVTovrinPageController {
public:
    void startQzpHtmlWithLanguage(int language, const char* gameCode);
    void startQzpHtml();
    std::string getQzpLinkAddress();
    bool isQZPTerminate() const { return PollTerminate(); }
    void quitQzpHtml();
    QVTovrinLink didStartProvisionalLoad(const std::string& url);

private:
    std::string BuildLink() override { return getQzpLinkAddress(); }
    QVTovrinPageLayout Layout() const override;
    // This view's close line ends without a line feed.
    const char* QuitText() const override { return "Quitting QZP...n"; }
    bool OnNavigation(const std::string& url) override;
    void OnLoaded(const std::string& url) override;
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
