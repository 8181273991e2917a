// A reply body through a web component's dispatch to its parser and observer.
#include <cstddef>
#include <cstdint>

#include "Online/QVTovrinComponent.h"
#include "Online/QVTovrinHttp.h"
#include "Online/QVX.h"
#include "NullObserver.h"

namespace {

// Hands the input to a web component as a received body and has it processed with an observer
// attached; the override drains the reply's fields first, then lets the base parser run on what is
// left.
class Component : public QVTovrinWebComponent {
public:
    Component() { CreateHttp(); }
    void ParseResponse(int code) override {
        char field[64];
        // Ends at the first field that comes back empty, so bytes after it stay unread here.
        while (*NextField(field, sizeof field)) {
        }
        QVTovrinWebComponent::ParseResponse(code);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (QVXSetDebugLogSink([](const char*) {}), true);
    (void)quiet;
    NullObserver observer;
    Component component;
    component.setObserver(&observer);
    component.GetHttp()->OnReceive(reinterpret_cast<const char*>(data), static_cast<int>(size));
    component.ProcessResponse();
    return 0;
}
