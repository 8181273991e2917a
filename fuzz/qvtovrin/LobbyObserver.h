/*
 * Callbacks that carry a packet hand it to Drain, and the others do nothing. The observer keeps no
 * state, so the order of callbacks does not matter to it. A null packet is accepted and ignored.
 */
#pragma once
// A lobby observer that reads what real observers read from each packet it
// is given: strings, blobs and integers up to the end of the body.
#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinMPLobby.h"

class LobbyReadingObserver : public QVTovrinMPBaseObserver {
public:
    static void Drain(DataPacket* p) {
        if (!p) return;
        for (int i = 0; i < 64; ++i) {
            char* text = nullptr;
            short length = 0;
            // Rounds go string, blob, neither, and an integer follows in each. On success the
            // array belongs to the caller and is freed here.
            if (i % 3 == 0 && p->getShortLenString(text, length)) delete[] text;
            else if (i % 3 == 1 && p->getBlob(text, length)) delete[] text;
            int value;
            // Only a failed integer read ends the loop; a refused string or blob does not, so
            // reading goes on from wherever that left the packet.
            if (!p->getInt(value)) break;
        }
    }
    void OnMPNetworkError(int) override {}
    void OnMPRequestFailure(const char*, int) override {}
    void OnMPEstablishConnection() override {}
    void OnMPCloseConnection() override {}
    void OnMPLobbyLogin(DataPacket* p) override { Drain(p); }
    void OnMPCreateLobby(DataPacket* p) override { Drain(p); }
    void OnMPGetLobbyList(DataPacket* p, int) override { Drain(p); }
    void OnMPJoinLobby(DataPacket* p) override { Drain(p); }
    void OnMPLeaveLobby() override {}
    void OnMPKickOut() override {}
    void OnMPLaunchLobbyGame(DataPacket* p) override { Drain(p); }
    void OnMPProcessPushMessages(DataPacket* p, int) override { Drain(p); }
    void OnMPRejoinLobby(DataPacket* p, bool) override { Drain(p); }
    void OnMPGetLobbyInfo(DataPacket* p) override { Drain(p); }
    void OnMPJoinTeam(DataPacket* p) override { Drain(p); }
    void OnMPTeamPush122(DataPacket* p) override { Drain(p); }
};
