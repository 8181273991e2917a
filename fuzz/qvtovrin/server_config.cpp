// The configuration reply, an "oconf.bar" and a "serverConfig.sav", given as
// three parts of the input separated by zero bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Online/QVTovrinHttp.h"
#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVX.h"

namespace {
// Ignores the outcome of requests, as the run only needs an observer to be present. The entry
// point splits the input, then applies the three parts to one configuration object in turn: oconf,
// reply, saved file.
class NullObserver : public QVTovrinObserver {
public:
    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int, const char*, int) override {}
    void OnRequestFailure(int, int) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (QVXSetDebugLogSink([](const char*) {}), true);
    (void)quiet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\0');
    const std::size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
    const std::string reply = input.substr(0, first);
    // For "R\0O\0S" first is 1 and second is 3, so this takes 1 byte, "O". Without a second zero
    // the count becomes huge and substr stops at the end of the input.
    const std::string oconf = first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
    const std::string saved = second == std::string::npos ? std::string() : input.substr(second + 1);

    // Clears state shared across the process, so one input's result does not depend on those
    // before it.
    QVTovrinSereverConfig::ResetProcessState();
    NullObserver observer;
    QVTovrinSereverConfig config("1.0.0", 0);
    config.setObserver(&observer);
    config.applyOconf(oconf.data(), oconf.size());
    // The reply goes straight into the HTTP object's receive callback, then ProcessResponse reads
    // it from there.
    config.GetHttp()->OnReceive(reply.data(), static_cast<int>(reply.size()));
    config.ProcessResponse();
    config.applySavedConfig(saved.data(), saved.size());
    QVTovrinSereverConfig::getTovrinURL();
    return 0;
}
