#pragma once
// A matching whose room operations do nothing, the base of the stand-in
// matchings of the tests and fuzz targets: the layers they serve never join,
// create or search rooms.
#include <cstdint>
#include <string>
#include <vector>

#include "online/Matching.h"

namespace testsupport {

class RoomlessMatching : public CMatching {
public:
    int JoinRoom(std::uint64_t) override { return 0; }
    int CreateRoom(bool, CRoomAttributes*) override { return 0; }
    int SearchRooms(CRoomSearchFilter*, int, bool) override { return 0; }
    int StopSearch() override { return 0; }
    int LeaveRoom() override { return 0; }
    int KickMember(int) override { return 0; }
    int OpenRoom(bool) override { return 0; }
    int CloseRoom() override { return 0; }
    int ShowRoom() override { return 0; }
    int HideRoom() override { return 0; }
    bool IsRoomHidden() override { return false; }
    std::string GetMemberName(int) override { return std::string(); }
    int GetMemberCount() override { return 1; }
    bool IsInRoom() override { return true; }
    bool IsMemberConnected(int) override { return true; }
    std::vector<tFriendInfo> GetFriends(bool) override { return {}; }
    std::vector<tRoomInfo> GetRoomList() override { return {}; }
    int SendInvitation(const char*, const char*, bool) override { return 0; }
    int ReceiveInvitation() override { return 0; }
    CRoomAttributes* GetRoomAttributes() override { return nullptr; }
    CRoomAttributes GetRoomAttributesById(std::uint64_t) override { return CRoomAttributes(); }
};

} // namespace testsupport
