#pragma once
// A page view that hands every call on to the view it goes round: the
// tests' views over the game's own derive from it and catch only the calls
// they watch.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Online/QVTovrinPages.h"

namespace testsupport {

class ForwardingPageView : public QVTovrinPageView {
public:
    explicit ForwardingPageView(std::unique_ptr<QVTovrinPageView> view) : m_view(std::move(view)) {}
    void SetEvents(Events events) override { m_view->SetEvents(std::move(events)); }
    void SetLayout(const QVTovrinPageLayout& layout) override { m_view->SetLayout(layout); }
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
    void Evaluate(const std::vector<std::string>& expressions,
                  std::function<void(const std::vector<std::string>&)> done) override {
        m_view->Evaluate(expressions, std::move(done));
    }
    void Alert(const std::string& text, const std::string& button) override { m_view->Alert(text, button); }
    // The view this one goes round.
    QVTovrinPageView* Inner() const { return m_view.get(); }

private:
    std::unique_ptr<QVTovrinPageView> m_view;
};

} // namespace testsupport
