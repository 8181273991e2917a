// A reply body through the parser of the login, user, friend, leaderboard or
// message component: byte 0 picks the component, byte 1 the request code
// (and, when odd-numbered past the codes, the error path), the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Online/QVTovrinLeaderboard.h"
#include "Online/QVTovrinLogin.h"
#include "Online/QVTovrinMessage.h"
#include "Online/QVTovrinUser.h"
#include "Online/QVTovrinUserFriend.h"
#include "Online/QVX.h"
#include "NullObserver.h"

namespace {

// Gives a component the body as its response and parses it under a code chosen from the
// component's own table, then does so again. The entry point builds one component per run, feeds
// it this way and reads the resulting texts through Probe, which shows up pointers or terminators
// gone wrong.
template <class Component, std::size_t N>
void Feed(Component& component, const int (&codes)[N], std::uint8_t pick, const std::string& body) {
    NullObserver observer;
    component.setObserver(&observer);
    component.SetResponse(body.c_str(), static_cast<int>(body.size()));
    const int code = codes[pick % N];
    // The quotient picks the path, the remainder the code. With 5 codes, a pick of 17 gives index
    // 2 and quotient 3, so the error path is taken; a pick of 2 parses the same code normally.
    if ((pick / N) % 4 == 3)
        component.ParseError(code);
    else
        component.ParseResponse(code);
    // A second reply replaces the first one's values.
    component.SetResponse(body.c_str(), static_cast<int>(body.size()));
    component.ParseResponse(code);
}

// Reads up to the terminator, so that each byte of the text is touched; a null text counts as
// absent.
void Probe(unsigned& sink, const char* text) {
    if (text)
        for (const char* p = text; *p; ++p) sink += static_cast<unsigned char>(*p);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (QVXSetDebugLogSink([](const char*) {}), true);
    (void)quiet;
    if (size < 2) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
    unsigned sink = 0;
    switch (data[0] % 5) {
    case 0: {
        static const int codes[] = {11, 15, 16, 17, 83, 95, 107, 108};
        QVTovrinLogin login;
        Feed(login, codes, data[1], body);
        // Asks for one index below and one above the valid names as well.
        for (int i = -1; i <= login.getProductCount(); ++i) Probe(sink, login.getProductName(i));
        Probe(sink, login.getSessionId());
        Probe(sink, login.getSuggestedUser());
        break;
    }
    case 1: {
        static const int codes[] = {53, 58, 63, 64, 65, 67, 69, 70, 81, 84, 88, 89, 90, 98, 99, 101, 103, 116, 204, 205};
        QVTovrinUser user;
        // The request is made before its reply is fed. The same byte picks the code, but 3 and the
        // table's 20 entries share no factor, so each argument can meet each code.
        user.sendGetTrophyIcon(1, data[1] % 3);
        Feed(user, codes, data[1], body);
        for (int i = 0; i < user.getGameCount(); ++i) Probe(sink, user.getGameText2(i));
        for (int i = 0; i < user.getAvatarListCount(); ++i) Probe(sink, user.getAvatarListText(i));
        for (const rss::channel& channel : user.getAdvChannels()) sink += static_cast<unsigned>(channel.items.size());
        break;
    }
    case 2: {
        static const int codes[] = {59, 60, 61, 62, 73};
        QVTovrinUserFriend friends;
        Feed(friends, codes, data[1], body);
        // The cap bounds the walk however large a count the reply leads to.
        for (int i = 0; i < friends.getFriendCount() && i < 4096; ++i) Probe(sink, friends.getFriendText10(i));
        break;
    }
    case 3: {
        static const int codes[] = {0, 12, 13, 110, 111, 112};
        QVTovrinLeaderboard board;
        // The table has 6 entries, so the flag follows the code's position: it is 1 for 12, 110
        // and 112, and 0 for the others.
        board.sendRankGet(-1, 0, 0, 0, data[1] & 1, false);
        Feed(board, codes, data[1], body);
        for (int i = 0; i < board.getEntryCount(); ++i) Probe(sink, board.getEntryName(i));
        break;
    }
    default: {
        static const int codes[] = {74, 75, 76, 91, 92, 93};
        QVTovrinMessage messages;
        Feed(messages, codes, data[1], body);
        for (int i = 0; i < messages.getHeaderCount(); ++i) {
            char* part = messages.getHeaderFieldEPart(i, 1);
            Probe(sink, part);
            // The returned array belongs to the caller; deleting null is harmless when the field
            // is absent.
            delete[] part;
        }
        break;
    }
    }
    // Using the sum here keeps the reads in Probe from being dropped as dead code.
    return sink == 0xFFFFFFFFu ? 1 : 0;
}
