#pragma once
// An observer that writes every callback as a line, and a web component for
// a given service address.
#include <string>
#include <vector>

#include "Online/QVTovrinComponent.h"
#include "Online/QVTovrinHttp.h"
#include "Online/QVX.h"

namespace onlinetest {

class RecordingObserver : public QVTovrinObserver {
public:
    void OnNetworkError() override { events.push_back("network"); }
    void OnRequestTimeout(int code) override { events.push_back("timeout " + std::to_string(code)); }
    void OnRequestSuccess(int code, const char* data, int length) override {
        events.push_back("success " + std::to_string(code) + " " +
                         (data ? std::string(data, static_cast<std::size_t>(length)) : std::string("null")) + " " +
                         std::to_string(length));
    }
    void OnRequestFailure(int code, int error) override {
        events.push_back("failure " + std::to_string(code) + " " + std::to_string(error));
    }
    std::vector<std::string> events;
};

class ProbeComponent : public QVTovrinWebComponent {
public:
    // From an explicit address, or (null url) from the configuration.
    ProbeComponent(const char* url, const char* version) {
        if (url) {
            SetServiceUrl(url);
            m_version = QVXStrDup(version);
        } else {
            LoadServerAddress();
        }
        CreateHttp();
    }
    void ParseResponse(int code) override {
        parsed.push_back(code);
        QVTovrinWebComponent::ParseResponse(code);
    }
    const char* Version() const { return m_version; }
    std::vector<int> parsed;
};

} // namespace onlinetest
