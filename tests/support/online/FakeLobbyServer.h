#pragma once
// A scripted lobby server on 127.0.0.1 (never any other address). It writes
// lobby frames with its own encoder (a u16 big-endian length, the header bytes
// 1 and 2, a u32 big-endian type, then the fields), records every frame the
// client sends, answers requests from per-type scripts (an answer may be
// split into chunks, merged with others, delayed, or missing), and lets the
// test push notifications or close the link at any time. One client at a time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// ---- the encoder --------------------------------------------------------------------------
std::string LobbyU8(int value);
std::string LobbyU16(int value);
std::string LobbyU32(std::uint32_t value);
// A u16 length and the bytes (both the string and the blob field).
std::string LobbyStr(const std::string& text);
// A whole frame: length, header, type, fields.
std::string LobbyFrame(int type, const std::string& fields = std::string());

// A lobby entry of the list replies (no game parameter, no extra value).
struct LobbyEntryFields {
    int id = 0;
    std::string master;
    std::string nickname;
    int maxPlayers = 4;
    int started = 0;
    int optionA = 1;
    int optionB = 0;
    int valueA = 0;
    int valueB = 0;
};
std::string LobbyEntry(const LobbyEntryFields& lobby);
// A member entry: user id, nickname, status, user parameter.
std::string LobbyMember(const std::string& userId, const std::string& nickname, int status,
                        const std::string& parameter = std::string());

// A frame the client sent: its type and the fields after the type.
struct LobbyRequest {
    int type = 0;
    std::string fields;
    std::string frame; // the whole frame, length included
};

// One answer: chunks written one after the other with a pause between them.
struct LobbyAnswer {
    std::vector<std::string> chunks;
    int pauseMs = 0;
};

class FakeLobbyServer {
public:
    FakeLobbyServer();
    ~FakeLobbyServer();
    FakeLobbyServer(const FakeLobbyServer&) = delete;
    FakeLobbyServer& operator=(const FakeLobbyServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // The next request of this type is answered with this (queued per type).
    void Answer(int requestType, const LobbyAnswer& answer);
    void Answer(int requestType, const std::string& bytes) { Answer(requestType, LobbyAnswer{{bytes}, 0}); }
    // Every request of this type is answered with bytes once the queued answers are used up.
    void AnswerAlways(int requestType, const std::string& bytes);
    // Whether requests are kept for Requests() (on by default; long runs turn it off).
    void KeepRequests(bool keep) { m_keep = keep; }
    // Writes bytes to the connected client now (false when none is connected).
    bool Push(const std::string& bytes);
    // Closes the client's connection.
    void CloseClient();
    std::vector<LobbyRequest> Requests();
    bool WaitForRequests(std::size_t count, int timeoutMs);
    bool WaitForClient(int timeoutMs);
    int Accepted() const { return m_accepted.load(); }

private:
    void Serve();
    void Handle(int fd);

    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_client = -1;
    std::map<int, std::deque<LobbyAnswer>> m_answers;
    std::map<int, std::string> m_always;
    std::atomic<bool> m_keep{true};
    std::vector<LobbyRequest> m_requests;
    std::thread m_thread;
};

} // namespace testsupport
