#pragma once
// Web components: the base of every web service of the client, its observer
// interface, the per-frame step with its time-out and the reply dispatch.
// Replies are "|"-separated: service letter, code, "r", "s" or "e", then the
// request's fields or the error number.
#include <cstdint>
#include <string>
#include <string_view>

class QVTovrinHttp;

// Implemented by the game's observers; every call arrives on the owner's
// thread inside Update.
class QVTovrinObserver {
public:
    virtual void OnNetworkError() = 0;
    virtual void OnRequestTimeout(int code) = 0;
    virtual void OnRequestSuccess(int code, const char* data, int length) = 0;
    virtual void OnRequestFailure(int code, int error) = 0;
    virtual void OnReserved() {}

protected:
    ~QVTovrinObserver() = default;
};

class QVTovrinComponent {
public:
    QVTovrinComponent() = default;
    virtual ~QVTovrinComponent();
    QVTovrinComponent(const QVTovrinComponent&) = delete;
    QVTovrinComponent& operator=(const QVTovrinComponent&) = delete;
    virtual void Update() = 0;

    void setObserver(QVTovrinObserver* observer) { m_observer = observer; }
    QVTovrinObserver* getObserver() const { return m_observer; }
    void setGameID(int id) { m_gameId = id; }
    int getGameID() const { return m_gameId; }
    void setUser(const char* user);
    const char* getUser() const { return m_user; }

protected:
    QVTovrinObserver* m_observer = nullptr;
    int m_gameId = 0;
    char* m_user = nullptr;
};

// A GET without a complete reply after this long times out.
constexpr std::int64_t kQVRequestTimeoutMs = 18000;
// Texts read by NextFieldInt/Is/Equals and URL pieces are cut to this size.
constexpr int kQVFieldBufferSize = 256;

class QVTovrinWebComponent : public QVTovrinComponent {
public:
    QVTovrinWebComponent() = default;
    ~QVTovrinWebComponent() override;

    void Update() override;
    // Send a finished request text; 1, or kQVXErrorArgument (reported to the
    // observer as a failure of the request's code) when it does not fit.
    virtual int SendByGet(const char* text);
    virtual int SendByPost(const char* text);
    virtual void Cancel();
    virtual int ProcessResponse();
    virtual void ParseResponse(int code);
    virtual void ParseError(int code);
    virtual int LoadServerAddress();

    bool IsBusy() const { return m_busy; }
    int GetRequestCode() const { return m_requestCode; }
    QVTovrinHttp* GetHttp() const { return m_http; }
    const char* GetURL() const { return m_url; }
    void SetResponse(const char* data, int length);
    const char* GetServerHost() const;
    static int MapReplyCode(const char* letter, int code);

protected:
    // Creates the HTTP client for the service address in force.
    void CreateHttp();
    char* NextField(char* out, int outSize = 4096);
    int NextFieldInt();
    bool NextFieldIs(const char* keyword);
    bool NextFieldEquals(int value);
    // The reply text left after the cursor, and its length.
    const char* Rest() const { return m_cursor; }
    int RestLength() const;
    // Sets the address from a URL (host, path cut from it).
    void SetServiceUrl(const char* url);
    // Reports a request refused before sending: the failure of its code.
    void Refuse(const char* text);
    // Ends a request whose exchange failed or timed out.
    virtual void OnExchangeFailed(bool timedOut, int code);
    // Logs a finished request text through logFormat (one "%s", secret values
    // masked) and sends it; bounded texts must fit a 4,096-byte buffer.
    // True once handed over; a refused text is reported as a failure (-100).
    bool SendRequest(const std::string& text, const char* logFormat, bool post = false, bool bounded = true);
    // Reports a request refused before it was built; returns false.
    bool RefuseRequest(int code, int error);
    // The head "f|code|i|game id|u|user|" (user "" when none), without its
    // last "|" when open.
    std::string RequestHead(int code, bool open = false) const;
    // The reply body after the head: the text from the cursor.
    std::string_view Body() const { return m_cursor ? std::string_view(m_cursor, static_cast<std::size_t>(RestLength())) : std::string_view(); }
    void ReportSuccess(int code);

    char* m_host = nullptr;
    char* m_path = nullptr;
    char* m_version = nullptr;
    char* m_url = nullptr;
    QVTovrinHttp* m_http = nullptr;
    const char* m_cursor = nullptr;
    const char* m_replyEnd = nullptr;
    int m_length = 0;
    std::string m_reply;
    bool m_busy = false;
    bool m_post = false;
    std::int64_t m_sendTime = 0;
    int m_requestCode = -1;
};
