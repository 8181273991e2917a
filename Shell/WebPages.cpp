/*
 * Shows the online client's pages in web views over the game window and watches them until they
 * ask to end. An adapter passes the client's page calls on to a platform web view, and the hooks
 * lend the pages the browser, the account store and new views. WebPages keeps at most one page of
 * each kind with a due time of its own; Tick resizes the open pages, polls those that are due,
 * removes a page that has ended and then calls onPageEnded. Tick has to be called regularly, since
 * nothing else here notices that a page wants to end.
 */
#include "WebPages.h"

#include <cstdio>

#include "DesktopShell.h"
#include "Network/NetworkSettings.h"
#include "ShellServices.h"
#include "platform/Platform.h"
#include "platform/WebView.h"

namespace desktop {
namespace {

platform::WebRect ToPlatform(const QVTovrinRect& r) { return {r.x, r.y, r.width, r.height}; }

// Lets the online client work with its own view interface while the platform's web view does the
// work. It owns that view, which is destroyed with it.
class PlatformPageView : public QVTovrinPageView {
public:
    explicit PlatformPageView(std::unique_ptr<platform::WebView> view) : m_view(std::move(view)) {}

    void SetEvents(Events events) override {
        // The client and the platform have separate event structs, so the callbacks are moved over
        // one by one. An event added to one struct has to be added here too, or it never arrives.
        platform::WebViewEvents out;
        out.navigation = std::move(events.navigation);
        out.loaded = std::move(events.loaded);
        out.failed = std::move(events.failed);
        out.closePressed = std::move(events.closePressed);
        out.newWindowRefused = std::move(events.newWindowRefused);
        m_view->SetEvents(std::move(out));
    }
    void SetLayout(const QVTovrinPageLayout& layout) override {
        m_view->SetLayout({ToPlatform(layout.frame), ToPlatform(layout.page), ToPlatform(layout.label),
                           ToPlatform(layout.spinner), ToPlatform(layout.closeButton)});
    }
    void SetLoadingText(const std::string& text) override { m_view->SetLoadingText(text); }
    void SetCloseImage(const std::string& path) override { m_view->SetCloseImage(path); }
    void SetTrustedAuthorities(const std::string& pemFile) override { m_view->SetTrustedAuthorities(pemFile); }
    void ShowLoading(bool shown) override { m_view->ShowLoading(shown); }
    void Show() override { m_view->Show(); }
    void Hide() override { m_view->Hide(); }
    void Load(const std::string& url) override { m_view->Load(url); }
    void StopLoading() override { m_view->StopLoading(); }
    void GoBack() override { m_view->GoBack(); }
    void GoForward() override { m_view->GoForward(); }
    void Redraw() override { m_view->Redraw(); }
    void Evaluate(const std::vector<std::string>& expressions,
                  std::function<void(const std::vector<std::string>&)> done) override {
        m_view->Evaluate(expressions, std::move(done));
    }
    void Alert(const std::string& text, const std::string& button) override { m_view->Alert(text, button); }
    const void* FindButton() const override { return m_view->FindButton(); }

    platform::WebView* platformView() const { return m_view.get(); }

private:
    std::unique_ptr<platform::WebView> m_view;
};

} // namespace

std::unique_ptr<QVTovrinPageView> MakePageView(void* gameWindow) {
    std::unique_ptr<platform::WebView> view = platform::WebView::Create(static_cast<platform::Window*>(gameWindow));
    // Callers get null when no view can be made and have to check for it.
    if (!view) {
        std::printf("No web view can be shown: %s\n", platform::LastError());
        return nullptr;
    }
    return std::make_unique<PlatformPageView>(std::move(view));
}

platform::WebView* PlatformViewOf(QVTovrinPageView* view) {
    // The cast gives null for a null view or one of another class. The pointer returned still
    // belongs to the page view, so it must not be deleted or kept longer than that view.
    auto* platformView = dynamic_cast<PlatformPageView*>(view);
    return platformView ? platformView->platformView() : nullptr;
}

// The openUrl and createView hooks hold a reference to the host, so the host has to outlive the
// returned hooks.
QVTovrinPageHooks MakePageHooks(Host& host) {
    QVTovrinPageHooks pages;
    // Only a plain web address goes to the browser.
    pages.openUrl = [&host](const std::string& url) {
        if (!IsPageUrl(url)) {
            std::printf("A page's address is not a plain web address: not opened\n");
            return false;
        }
        return host.OpenURL(url);
    };
    // A login a page reports goes to the sealed account store.
    pages.saveAccount = [](const std::string& user, const std::string& password, bool flag) {
        return SaveAccountFile(user.c_str(), password.c_str(), flag);
    };
    pages.loadAccount = [](std::string& user, std::string& password) {
        const std::string folder = platform::SaveDir();
        Account account;
        // A missing save folder and every LoadAccount failure come out as the same -1, and user
        // and password are then left as the caller had them.
        if (folder.empty() || LoadAccount(folder, account) != 0) return -1;
        user = account.user;
        password = account.password;
        return 0;
    };
    pages.createView = [&host] { return MakePageView(host.NativeWindow()); };
    return pages;
}

// ---- the watch -------------------------------------------------------------------

namespace {
constexpr const char* kProductCode = "DRVM";
} // namespace

WebPages::WebPages(Host& host) : m_host(host) {}
WebPages::~WebPages() = default;

void WebPages::openQvLive(int language) {
    if (!m_qvlive) {
        m_qvlive = std::make_unique<QVLivehtmlmacViewController>();
        // The first poll comes kPollMs after opening: a page opened at 1000 ms is first asked at
        // 1050. A page already open keeps its due time.
        m_qvliveDue = platform::NowMs() + kPollMs;
    }
    // The size is stored in the members because FollowWindowSize compares the window against them
    // to tell whether it has changed.
    m_host.GetWindowSize(m_width, m_height);
    m_qvlive->setViewRect(0, 0, m_width, m_height);
    m_qvlive->startQVLiveHtmlWithLanguage(language, kProductCode);
    m_host.ShowCursor(true);
}

void WebPages::openQZP(int language) {
    if (!m_qzp) {
        m_qzp = std::make_unique<qzphtmlmacViewController>();
        m_qzpDue = platform::NowMs() + kPollMs;
    }
    m_host.GetWindowSize(m_width, m_height);
    m_qzp->setViewRect(0, 0, m_width, m_height);
    m_qzp->startQzpHtmlWithLanguage(language, kProductCode);
    m_host.ShowCursor(true);
}

// Both kinds of page share the one stored size, so a change is passed to whichever are open. An
// unchanged size returns early, which keeps the call from Tick cheap.
void WebPages::FollowWindowSize() {
    int width = 0, height = 0;
    m_host.GetWindowSize(width, height);
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    if (m_qvlive) m_qvlive->setViewRect(0, 0, width, height);
    if (m_qzp) m_qzp->setViewRect(0, 0, width, height);
}

void WebPages::Tick(std::uint64_t nowMs) {
    if (!anyOpen()) return;
    FollowWindowSize();
    if (m_qvlive && nowMs >= m_qvliveDue) {
        // The next time counts from now, not from the missed due time: due at 1050 but ticked at
        // 1200, the page is polled once and is next due at 1250. It is set before the poll because
        // onPageEnded may open a new page, whose own due time must stand.
        m_qvliveDue = nowMs + kPollMs;
        updateQvLive();
    }
    if (m_qzp && nowMs >= m_qzpDue) {
        m_qzpDue = nowMs + kPollMs;
        updateQZP();
    }
}

void WebPages::updateQvLive() {
    m_host.ShowCursor(true);
    if (!m_qvlive->isQVLiveTerminate()) return;
    // The page is removed before the callback runs, so anyOpen no longer counts it there and the
    // callback may open another.
    m_qvlive.reset();
    if (onPageEnded) onPageEnded();
}

void WebPages::updateQZP() {
    m_host.ShowCursor(true);
    if (!m_qzp->isQZPTerminate()) return;
    // As with the other page, removal comes before the callback.
    m_qzp.reset();
    if (onPageEnded) onPageEnded();
}

} // namespace desktop
