#pragma once
// The account and cross-promotion pages as the shell shows them: each in a
// web view of the game's own (a window placed over the game window), watched
// every 0.05 s until the page asks to end, when the view is removed and the
// game comes back.
#include <cstdint>
#include <functional>
#include <memory>

#include "Online/QVTovrinPages.h"
#include "ShellHost.h"

namespace platform {
class WebView;
}

namespace desktop {

// A web view of the platform layer as the online client's page view, placed
// over the given game window (null: the display's top left).
std::unique_ptr<QVTovrinPageView> MakePageView(void* gameWindow);

// The platform view under a page view made by MakePageView (null for any
// other view).
platform::WebView* PlatformViewOf(QVTovrinPageView* view);

// What the pages are lent: the host's browser for plain web addresses, the
// sealed account store, and page views over the host's window.
QVTovrinPageHooks MakePageHooks(Host& host);

class WebPages {
public:
    // How often an open page is asked whether it wants to end.
    static constexpr std::uint64_t kPollMs = 50;

    explicit WebPages(Host& host);
    ~WebPages();

    // Opens the account or cross-promotion page in the given page
    // language; while one of its kind is open the open changes nothing.
    void openQvLive(int language);
    void openQZP(int language);
    // The watch timers: a page whose 0.05 s have passed is polled; one that
    // asks to end is removed and onPageEnded runs. Also keeps the open views
    // at the game window's size.
    void Tick(std::uint64_t nowMs);
    bool anyOpen() const { return m_qvlive || m_qzp; }
    // The game window changed size: the open views take its size now.
    void windowResized() { FollowWindowSize(); }

    QVLivehtmlmacViewController* qvlive() const { return m_qvlive.get(); }
    qzphtmlmacViewController* qzp() const { return m_qzp.get(); }

    // A page was removed (the game may come back when none is open).
    std::function<void()> onPageEnded;

private:
    void updateQvLive();
    void updateQZP();
    void FollowWindowSize();

    Host& m_host;
    std::unique_ptr<QVLivehtmlmacViewController> m_qvlive;
    std::unique_ptr<qzphtmlmacViewController> m_qzp;
    std::uint64_t m_qvliveDue = 0;
    std::uint64_t m_qzpDue = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace desktop
