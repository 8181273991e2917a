// The interactive-music decoder kind as it stands until its file format is
// read: cursors with an empty format, which no emitter can play.
#include "qan/QanDecoder.h"
#include "qan/QanEngineInternal.h"

namespace {

class EmptyMusicCursor : public QanMusicStateCursor {
public:
    using QanMusicStateCursor::QanMusicStateCursor;
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    bool IsPlaying() override { return false; }
    int Seek(std::int32_t) override { return -1; }
    void QueueState(const char*) override {}
};

class EmptyMusicDecoder : public QanDecoder {
public:
    QanCursor* CreateCursor(QanStreamReader* reader) override { return new EmptyMusicCursor(this, reader); }
    void DestroyCursor(QanCursor* cursor) override { delete cursor; }
    std::int32_t GetKind() override { return 4; }
    const QanSoundFormat* GetFixedFormat() override { return nullptr; }
};

} // namespace

QanDecoder* QanCreateMusicDecoder(const void*) { return new EmptyMusicDecoder(); }
