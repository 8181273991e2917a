// An "oconf.bar" read for the lobby parameter set and for the lobby client's
// server address and game id; the set is then filled and encoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "Online/QVTovrinMPLobby.h"
#include "Online/QVX.h"
#include "LobbyObserver.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (QVXSetDebugLogSink([](const char*) {}), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CLobbyParameterAndQuery set(text.data(), text.size());
    for (int i = -1; i <= set.getCount(); ++i) set.setParameter(i, "v");
    set.setParameterInt(0, 3, -2147483647 - 1);
    set.setExtraParameter(7, static_cast<int>(size));
    int length = 0;
    delete[] set.encode(length);

    LobbyReadingObserver observer;
    QVTovrinMPLobby lobby(&observer, text.c_str(), text.data(), text.size());
    QVTovrinLobbyVersion(text.c_str());
    return 0;
}
