#pragma once
// Service components under test: one that records the request texts it
// would send (nothing goes out), one bound to a loopback service address,
// and feeding a reply body straight to a component's parser.
#include <string>
#include <vector>

#include "Online/QVTovrinComponent.h"
#include "Online/QVX.h"
#include "OnlineObservers.h"

namespace onlinetest {

template <class Component>
class Recording : public Component {
public:
    Recording() { this->setObserver(&observer); }
    int SendByGet(const char* text) override {
        sent.push_back(text);
        posted.push_back(false);
        return 1;
    }
    int SendByPost(const char* text) override {
        sent.push_back(text);
        posted.push_back(true);
        return 1;
    }
    // The body of a successful reply to code, through the component's parser.
    void Reply(int code, const std::string& body) {
        m_body = body;
        this->SetResponse(m_body.c_str(), static_cast<int>(m_body.size()));
        this->ParseResponse(code);
    }
    void ReplyError(int code, const std::string& body) {
        m_body = body;
        this->SetResponse(m_body.c_str(), static_cast<int>(m_body.size()));
        this->ParseError(code);
    }
    std::string Last() const { return sent.empty() ? std::string() : sent.back(); }

    RecordingObserver observer;
    std::vector<std::string> sent;
    std::vector<bool> posted;

private:
    std::string m_body;
};

template <class Component>
class AtUrl : public Component {
public:
    AtUrl(const std::string& url, const char* version) {
        this->SetServiceUrl(url.c_str());
        delete[] this->m_version;
        this->m_version = QVXStrDup(version);
        this->CreateHttp();
    }
};

} // namespace onlinetest
