/*
 * Encodes a short synthetic movie with FFmpeg straight into a byte vector. WriteMovieFile fills
 * one Writer in the order the muxer needs: output, encoders, streams, header, frames, flush,
 * trailer. Inside the frame loop Send hands a frame to its encoder and Drain moves the finished
 * packets to the muxer, whose output reaches MemorySink through two callbacks. A failing step that
 * is checked sets the error text and returns an empty vector, leaving the cleanup to Writer's
 * destructor. IntroMovieFile keeps one result made with the default shape.
 */
#include "support/MovieWriter.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace testsupport {

namespace {

// av_strerror fills the buffer with a generic message even for a code it doesn't know, so its
// result isn't needed here.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A seekable output in memory (the QuickTime muxer goes back to write its
// sizes).
struct MemorySink {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;

    // Overwrites from the current position and grows the vector only past its end, so patching an
    // earlier size field leaves the later bytes in place.
    static int Write(void* opaque, std::uint8_t* data, int size) {
        auto* self = static_cast<MemorySink*>(opaque);
        const std::size_t end = self->position + static_cast<std::size_t>(size);
        if (end > self->bytes.size()) self->bytes.resize(end);
        std::memcpy(self->bytes.data() + self->position, data, static_cast<std::size_t>(size));
        self->position = end;
        return size;
    }
    // FFmpeg also calls this to ask for the total size (AVSEEK_SIZE), which must not move the
    // position. AVSEEK_FORCE is only a hint bit and is masked off before whence is compared;
    // SEEK_SET needs no adjustment.
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<MemorySink*>(opaque);
        if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(self->bytes.size());
        std::int64_t target = offset;
        if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) target += static_cast<std::int64_t>(self->position);
        if ((whence & ~AVSEEK_FORCE) == SEEK_END) target += static_cast<std::int64_t>(self->bytes.size());
        if (target < 0) return AVERROR(EINVAL);
        self->position = static_cast<std::size_t>(target);
        return target;
    }
};

// Owns every FFmpeg object of one encoding run. The pointers start null and the free functions
// used here accept null, so WriteMovieFile can return at any stage. The I/O context keeps the
// address of sink, so a Writer must stay where it was built.
struct Writer {
    MemorySink sink;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Writer() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) avformat_free_context(format);
        // The buffer is freed through the context because FFmpeg may have replaced the one first
        // passed in, and avio_context_free doesn't release it.
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    bool Drain(AVCodecContext* codec, AVStream* stream, std::string& error) {
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another frame, EOF that it has been flushed
            // completely; both end the loop as success.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) {
                error = "encoding failed: " + AvError(result);
                return false;
            }
            // Each picture lasts one frame (the index's last entry too).
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO && packet->duration == 0) packet->duration = 1;
            // The muxer may choose its own stream time base when the header is written, so
            // timestamps are converted from the encoder's units for each packet.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, which lets the
            // next round reuse it.
            const int written = av_interleaved_write_frame(format, packet);
            if (written < 0) {
                error = "writing failed: " + AvError(written);
                return false;
            }
        }
    }
    // A null frame starts the flush. Since each call drains the encoder fully, it has room for the
    // next frame and a refusal can be treated as an error.
    bool Send(AVCodecContext* codec, AVStream* stream, const AVFrame* in, std::string& error) {
        const int result = avcodec_send_frame(codec, in);
        if (result < 0) {
            error = "encoding failed: " + AvError(result);
            return false;
        }
        return Drain(codec, stream, error);
    }
};

// The picture of frame `index`: a dark blue field, a light band sweeping
// across it, and a centre square whose colour steps with the frame.
void FillPicture(AVFrame* frame, int index, int frames) {
    const int width = frame->width;
    const int height = frame->height;
    // The band's left edge runs from 0 to width - width / 8. At 320 pixels and 50 frames the band
    // is 40 wide and frame 49 puts it at 49 * 280 / 49 = 280, touching the right edge. A single
    // frame stays at 0, avoiding a division by zero.
    const int band = frames > 1 ? index * (width - width / 8) / (frames - 1) : 0;
    std::uint8_t centre[3];
    MovieFrameCentreColour(index, centre);
    // Integer BT.601 conversion to limited range: black gives Y 16 and white 235. The chroma
    // weights add up to zero, so any grey gives U and V of 128.
    const auto toY = [](int r, int g, int b) { return static_cast<std::uint8_t>((66 * r + 129 * g + 25 * b + 128) / 256 + 16); };
    const auto toU = [](int r, int g, int b) { return static_cast<std::uint8_t>((-38 * r - 74 * g + 112 * b + 128) / 256 + 128); };
    const auto toV = [](int r, int g, int b) { return static_cast<std::uint8_t>((112 * r - 94 * g - 18 * b + 128) / 256 + 128); };
    // Later tests override earlier ones. For 320 x 180 the band covers rows 136 and below, and the
    // square columns 116 to 204 and rows 46 to 134.
    const auto colourAt = [&](int x, int y, int rgb[3]) {
        rgb[0] = 16;
        rgb[1] = 32;
        rgb[2] = 96 + 64 * y / height;
        if (x >= band && x < band + width / 8 && y > height * 3 / 4) rgb[0] = rgb[1] = rgb[2] = 220;
        if (std::abs(x - width / 2) < height / 4 && std::abs(y - height / 2) < height / 4) {
            rgb[0] = centre[0];
            rgb[1] = centre[1];
            rgb[2] = centre[2];
        }
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int rgb[3];
            colourAt(x, y, rgb);
            // Rows are linesize bytes apart, which can be more than the width because of alignment
            // padding.
            frame->data[0][y * frame->linesize[0] + x] = toY(rgb[0], rgb[1], rgb[2]);
        }
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            int rgb[3];
            // 4:2:0 chroma has half the resolution both ways; each sample takes the colour of the
            // top left pixel of its 2 x 2 block.
            colourAt(2 * x, 2 * y, rgb);
            frame->data[1][y * frame->linesize[1] + x] = toU(rgb[0], rgb[1], rgb[2]);
            frame->data[2][y * frame->linesize[2] + x] = toV(rgb[0], rgb[1], rgb[2]);
        }
}

} // namespace

void MovieFrameCentreColour(int index, std::uint8_t rgb[3]) {
    // Steps of the colour wheel, a new colour every frame.
    static const std::uint8_t kColours[6][3] = {{230, 40, 40}, {230, 200, 40}, {40, 200, 60},
                                                {40, 200, 220}, {60, 60, 230}, {210, 60, 210}};
    // The second modulo keeps negative indices in range: -1 gives (-1 + 6) % 6 = 5, and 7 gives 1.
    const std::uint8_t* c = kColours[(index % 6 + 6) % 6];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}

std::vector<std::uint8_t> WriteMovieFile(const MovieShape& shape, std::string& error) {
    Writer w;
    constexpr int kIoSize = 32 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoSize));
    if (!buffer) {
        error = "out of memory";
        return {};
    }
    w.io = avio_alloc_context(buffer, kIoSize, 1, &w.sink, nullptr, &MemorySink::Write, &MemorySink::Seek);
    if (!w.io) {
        // The context was not created, so the buffer still belongs to this function.
        av_free(buffer);
        error = "out of memory";
        return {};
    }
    if (avformat_alloc_output_context2(&w.format, nullptr, "mov", nullptr) < 0 || !w.format) {
        error = "no QuickTime muxer";
        return {};
    }
    // The muxer writes through our context instead of opening a file; the custom I/O flag tells
    // FFmpeg not to close it. The bitexact flag keeps library version strings out of the output.
    w.format->pb = w.io;
    w.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!videoCodec) {
        error = "no MPEG-4 encoder";
        return {};
    }
    w.video = avcodec_alloc_context3(videoCodec);
    w.video->width = shape.width;
    w.video->height = shape.height;
    w.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per picture, so a picture's pts is simply its index.
    w.video->time_base = AVRational{1, shape.framesPerSecond};
    w.video->framerate = AVRational{shape.framesPerSecond, 1};
    w.video->gop_size = 12;
    w.video->bit_rate = 400000;
    w.video->thread_count = 1;
    // The global header flag puts the decoder configuration in the codec's extradata, where
    // QuickTime expects it, and must be set before the encoder opens.
    w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    int result = avcodec_open2(w.video, videoCodec, nullptr);
    if (result < 0) {
        error = "the MPEG-4 encoder does not open: " + AvError(result);
        return {};
    }
    w.videoStream = avformat_new_stream(w.format, nullptr);
    // Copied after opening, because the extradata exists only from then on.
    avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
    w.videoStream->time_base = w.video->time_base;

    if (shape.sound) {
        const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!audioCodec) {
            error = "no PCM encoder";
            return {};
        }
        w.audio = avcodec_alloc_context3(audioCodec);
        w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        w.audio->sample_rate = shape.soundRate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&w.audio->ch_layout, &stereo);
        // One tick per sample frame, so the sound's pts counts sample frames.
        w.audio->time_base = AVRational{1, shape.soundRate};
        w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
        result = avcodec_open2(w.audio, audioCodec, nullptr);
        if (result < 0) {
            error = "the PCM encoder does not open: " + AvError(result);
            return {};
        }
        w.audioStream = avformat_new_stream(w.format, nullptr);
        avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
        w.audioStream->time_base = w.audio->time_base;
    }

    // Both streams must exist by now; the header fixes their number and time bases.
    result = avformat_write_header(w.format, nullptr);
    if (result < 0) {
        error = "the QuickTime header cannot be written: " + AvError(result);
        return {};
    }
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.frame || !w.packet) {
        error = "out of memory";
        return {};
    }

    // The sound first, in blocks of 1/25 s: a 440 Hz tone fading out.
    const int totalSamples = static_cast<int>(std::int64_t(shape.soundRate) * shape.frames / shape.framesPerSecond);
    // With the defaults a block is 44100 / 25 = 1764 sample frames, and the whole movie has 88200.
    const int block = shape.soundRate / shape.framesPerSecond;
    int audioDone = 0;
    for (int index = 0; index < shape.frames; ++index) {
        if (w.audio) {
            // Sends sound until it has passed the start of this picture. Cross-multiplying avoids
            // rounding: at index 1, 1764 * 25 <= 1 * 44100 holds and one more block goes out,
            // after which 3528 * 25 is too large.
            while (audioDone < totalSamples && audioDone * std::int64_t(shape.framesPerSecond) <= std::int64_t(index) * shape.soundRate) {
                // The encoder may still hold the previous buffer, so the frame drops its reference
                // and gets a new one. This also clears the fields, which is why they are set again
                // every time.
                av_frame_unref(w.frame);
                w.frame->format = AV_SAMPLE_FMT_S16;
                w.frame->sample_rate = shape.soundRate;
                AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                av_channel_layout_copy(&w.frame->ch_layout, &stereo);
                w.frame->nb_samples = std::min(block, totalSamples - audioDone);
                if (av_frame_get_buffer(w.frame, 0) < 0) {
                    error = "out of memory";
                    return {};
                }
                auto* samples = reinterpret_cast<std::int16_t*>(w.frame->data[0]);
                for (int i = 0; i < w.frame->nb_samples; ++i) {
                    const double t = double(audioDone + i) / shape.soundRate;
                    // Falls linearly from 1 towards 0; halfway, at sample 44100 of 88200, the peak
                    // is 4000. The full 8000 stays well inside 16 bits.
                    const double fade = 1.0 - double(audioDone + i) / totalSamples;
                    const auto v = static_cast<std::int16_t>(8000.0 * fade * std::sin(2.0 * M_PI * 440.0 * t));
                    // Interleaved stereo with the same value left and right.
                    samples[2 * i] = samples[2 * i + 1] = v;
                }
                w.frame->pts = audioDone;
                audioDone += w.frame->nb_samples;
                if (!w.Send(w.audio, w.audioStream, w.frame, error)) return {};
            }
        }
        av_frame_unref(w.frame);
        w.frame->format = AV_PIX_FMT_YUV420P;
        w.frame->width = shape.width;
        w.frame->height = shape.height;
        if (av_frame_get_buffer(w.frame, 0) < 0) {
            error = "out of memory";
            return {};
        }
        FillPicture(w.frame, index, shape.frames);
        w.frame->pts = index;
        if (!w.Send(w.video, w.videoStream, w.frame, error)) return {};
    }
    // Both encoders must be flushed before the trailer, as no packet can be added after it.
    if (!w.Send(w.video, w.videoStream, nullptr, error)) return {};
    if (w.audio && !w.Send(w.audio, w.audioStream, nullptr, error)) return {};
    result = av_write_trailer(w.format);
    if (result < 0) {
        error = "the QuickTime index cannot be written: " + AvError(result);
        return {};
    }
    // Bytes still in the I/O buffer have to reach the sink before its vector is moved out.
    avio_flush(w.io);
    return std::move(w.sink.bytes);
}

const std::vector<std::uint8_t>& IntroMovieFile() {
    static std::once_flag once;
    static std::vector<std::uint8_t> bytes;
    // Concurrent first callers wait for the one encoding. A failure leaves the vector empty for
    // the rest of the process, and its error text is dropped.
    std::call_once(once, [] {
        std::string error;
        bytes = WriteMovieFile(MovieShape{}, error);
    });
    return bytes;
}

} // namespace testsupport
