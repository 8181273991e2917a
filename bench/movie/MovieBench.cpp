// Decode time per frame of the sample intro movie (two seconds, 320 x 180,
// 50 pictures, PCM stereo sound), from memory: the movie decoder against
// FFmpeg's own decode loop over the same bytes doing the same work (every
// packet decoded, the pictures converted to RGBA, the sound to 16-bit
// stereo at 44,100 Hz). Both report seconds per picture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "MovieDecoder.h"
#include "support/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Decodes one in-memory movie from start to end in each iteration, first with the movie decoder
// and then with a hand-written FFmpeg loop as the yardstick. Opening and closing happen inside the
// iteration, so their cost is spread over the pictures. In the FFmpeg loop, Memory feeds the bytes
// to the demuxer, packets go to the codec of their stream, and the drain lambda converts whatever
// frames come out. Both count pictures over all iterations and turn the total into time per
// picture.
void BM_MovieDecoder(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = testsupport::IntroMovieFile();
    std::int64_t pictures = 0;
    for (auto _ : state) {
        // A new decoder for each iteration, so every pass begins at the first picture.
        desktop::MovieDecoder decoder;
        std::string error;
        if (!decoder.OpenMemory(bytes.data(), bytes.size(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // The frame and the sound buffer outlive the inner loop, so their storage can be used
        // again from one call to the next.
        desktop::MovieFrame frame;
        std::vector<std::int16_t> sound;
        for (;;) {
            sound.clear();
            const auto out = decoder.Next(frame, sound, error);
            // Sound outputs go round the loop too but are not counted, as the result is per
            // picture.
            if (out == desktop::MovieDecoder::Output::Video) ++pictures;
            if (out == desktop::MovieDecoder::Output::End || out == desktop::MovieDecoder::Output::Error) break;
            benchmark::DoNotOptimize(frame.rgba.data());
        }
    }
    // The rate flag divides the count by the measured time and the invert flag turns that over:
    // 500 pictures in 1 second give 0.002 seconds each.
    state.counters["per_frame"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MovieDecoder)->Unit(benchmark::kMillisecond);

// A read position over bytes owned elsewhere, shared by the two static callbacks through the
// opaque pointer. The vector must outlive it.
struct Memory {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
    static int Read(void* opaque, std::uint8_t* buffer, int size) {
        auto* m = static_cast<Memory*>(opaque);
        // Cut to what is left: with 1,000 bytes remaining, a request for 32,768 returns 1,000 and
        // the next one reports the end.
        const std::size_t n = std::min<std::size_t>(size, m->bytes->size() - m->at);
        // FFmpeg expects the end-of-file code here; a return of 0 is not a valid end marker for a
        // read callback.
        if (n == 0) return AVERROR_EOF;
        std::memcpy(buffer, m->bytes->data() + m->at, n);
        m->at += n;
        return static_cast<int>(n);
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* m = static_cast<Memory*>(opaque);
        // A question about the total size, which must not move the position.
        if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(m->bytes->size());
        // The mask drops extra flag bits such as AVSEEK_FORCE and leaves the plain origin. From
        // the end of 5,000 bytes, an offset of -100 leads to 4,900.
        const std::int64_t base = (whence & 3) == SEEK_CUR ? std::int64_t(m->at) : (whence & 3) == SEEK_END ? std::int64_t(m->bytes->size()) : 0;
        m->at = static_cast<std::size_t>(base + offset);
        return static_cast<std::int64_t>(m->at);
    }
};

// The stream's parameters must be copied and the thread count set before avcodec_open2. The caller
// owns the result and frees it with avcodec_free_context.
AVCodecContext* OpenCodec(AVFormatContext* format, int stream) {
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    return context;
}

// FFmpeg's decode loop as its examples write it.
void BM_FFmpegDecodeLoop(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = testsupport::IntroMovieFile();
    std::int64_t pictures = 0;
    for (auto _ : state) {
        // Starts at position 0 in each iteration and has to outlive the I/O context, which keeps
        // its address.
        Memory memory{&bytes};
        AVFormatContext* format = avformat_alloc_context();
        // The buffer must come from av_malloc, because libavformat may free it and put another in
        // its place.
        AVIOContext* io = avio_alloc_context(static_cast<unsigned char*>(av_malloc(32768)), 32768, 0, &memory,
                                             &Memory::Read, nullptr, &Memory::Seek);
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("the movie does not open");
            return;
        }
        const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // The video stream is passed as the related one, so sound belonging to it is preferred. A
        // negative result means no sound, and audio then stays null.
        const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
        AVCodecContext* video = OpenCodec(format, v);
        AVCodecContext* audio = a >= 0 ? OpenCodec(format, a) : nullptr;
        SwsContext* scaler = nullptr;
        SwrContext* resampler = nullptr;
        std::vector<std::uint8_t> rgba;
        std::vector<std::int16_t> sound;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto drain = [&](AVCodecContext* context) {
            // Runs until the decoder wants more input or has reached its end, since one packet may
            // yield no frame or several.
            while (avcodec_receive_frame(context, frame) == 0) {
                if (context == video) {
                    // Returns the same scaler as long as size and format are unchanged, so it is
                    // built once per iteration for a uniform movie.
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                                  frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                                  nullptr, nullptr);
                    rgba.resize(std::size_t(frame->width) * frame->height * 4);
                    // RGBA is packed into one plane, so the other entries stay zero. At 320 x 180
                    // a row takes 1,280 bytes and the picture 230,400.
                    std::uint8_t* planes[4] = {rgba.data()};
                    int strides[4] = {frame->width * 4};
                    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                    ++pictures;
                } else {
                    // Made on the first sound frame, which supplies the source layout, format and
                    // rate.
                    if (!resampler) {
                        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                        swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, 44100, &frame->ch_layout,
                                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                        swr_init(resampler);
                    }
                    // An upper bound in samples per channel, hence the doubling for stereo: 1,024
                    // samples need room for 2,048 values.
                    const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
                    sound.resize(std::size_t(capacity) * 2);
                    auto* out = reinterpret_cast<std::uint8_t*>(sound.data());
                    swr_convert(resampler, &out, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
                                frame->nb_samples);
                }
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            // Packets of other streams get a null context and are skipped, but still have to be
            // unreferenced below.
            AVCodecContext* context = packet->stream_index == v ? video : packet->stream_index == a ? audio : nullptr;
            if (context && avcodec_send_packet(context, packet) >= 0) drain(context);
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that the input is over, so it hands out the frames it
        // still holds. Without it the last pictures could be missing from the count.
        avcodec_send_packet(video, nullptr);
        drain(video);
        if (audio) {
            avcodec_send_packet(audio, nullptr);
            drain(audio);
        }
        benchmark::DoNotOptimize(rgba.data());
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        // Custom I/O is left alone by avformat_close_input, so it is freed here, after the format
        // that used it. The buffer is taken from the context because it may no longer be the one
        // allocated above.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    state.counters["per_frame"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FFmpegDecodeLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
