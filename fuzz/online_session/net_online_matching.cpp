// Outside input of the online matching: lobby reply bodies and notifications
// into its lobby observer, in-room messages and replicated blocks from member
// 17, and the bytes of its "profile.sav". The first byte chooses the input
// (low nibble) and the automatic-match flow (bit 4); for replies and
// notifications the second byte chooses the list kind, the notification type
// or the failure code. Nothing connects: the matching is never started.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Online/QVTovrinDataPacket.h"
#include "Online/QVX.h"
#include "online/MatchingQVLive.h"
#include "online/NetBitStream.h"
#include "online/PacketManager.h"
#include "online/SignIn.h"

namespace {
const std::string& ProfileFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/net-online-matching-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

void WriteProfile(const std::uint8_t* data, std::size_t size) {
    const std::string path = ProfileFolder() + "/profile.sav";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

constexpr int kPushTypes[] = {17, 18, 21, 32, 38, 41, 44, 47, 50, 80};
constexpr int kFailures[] = {16398, 16399, 16430, 16464, -2, 40};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 8192) return 0;
    const int input = data[0] & 15;
    const bool autoMatch = (data[0] & 16) != 0;
    const int choice = data[1];
    const std::uint8_t* body = data + 2;
    const int length = static_cast<int>(size - 2);

    static const bool quiet = [] {
        QVXSetDebugLogSink([](const char*) {});
        return true;
    }();
    (void)quiet;
    CMatchingQVLive::SetProfileFolder(ProfileFolder());
    WriteProfile(input == 6 ? body : nullptr, input == 6 ? size - 2 : 0);
    GetAutoMatchRequest().lobbyName = "L";
    GetAutoMatchRequest().playerName = "P";
    {
        CMatchingQVLive matching(autoMatch);
        CMatching* previous = InstallMatchingInstance(&matching);
        CMatchingQVLiveLobbyObserver* observer = CMatchingQVLive::GetLobbyObserver();
        DataPacketLobby packet;
        packet.setData(body, length);
        switch (input) {
        case 0: observer->OnMPGetLobbyList(&packet, choice % 3); break;
        case 1: observer->OnMPJoinLobby(&packet); break;
        case 2: observer->OnMPCreateLobby(&packet); break;
        case 3: observer->OnMPProcessPushMessages(&packet, kPushTypes[choice % 10]); break;
        case 4: matching.OnRoomMessage(17, body, length); break;
        case 5: {
            CNetworkId sender;
            sender.SetUdp(0x0100007Fu, 9000);
            matching.OnRoomAnnouncement(sender, body, length);
            break;
        }
        case 7: observer->OnMPRequestFailure("failure", kFailures[choice % 6]); break;
        case 8: {
            NetBitStream stream(CPacketManager::kStreamSize);
            stream.SetData(body, static_cast<std::uint32_t>(length < 1388 ? length : 1388));
            matching.Load(17, 1, stream);
            break;
        }
        default: break;
        }
        // What the service reads of the observer's state afterwards.
        (void)matching.GetRoomList();
        (void)matching.GetMemberId();
        (void)matching.GetMemberName(choice % 17);
        matching.RemapMemberIds();
        InstallMatchingInstance(previous);
    }
    CMatchingQVLive::SetInGame(false);
    CMatchingQVLive::GetQVLiveEvents().Clear();
    CMatching::GetEvents().Clear();
    CMatching::GetInternalEvents().Clear();
    if (CSignIn* signIn = CSignIn::PeekInstance()) signIn->Release();
    return 0;
}
