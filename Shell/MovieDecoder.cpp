/*
 * Pulls a movie through FFmpeg one output at a time: packets leave the demuxer, go to the picture
 * or the sound decoder, and come back as RGBA pictures or stereo samples. An open call builds a
 * State with the demuxer, the decoders and the output size; each later Next call loops over that
 * State, emptying the decoders before it reads another packet. Both streams share one packet and
 * one frame, so each is unreferenced before its next use. A sound track that fails leaves the
 * movie silent, while a failing picture decoder ends Next with an error.
 */
#include "MovieDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace desktop {

namespace {

// Pictures wider or taller than full HD (as coded, 1088 rows) are refused
// before anything is allocated for them (a damaged header may claim any
// size; the intro movie is 1280 x 720).
constexpr int kMaxDecodedWidth = 1920;
constexpr int kMaxDecodedHeight = 1088;
// 1920 x 1088 gives 2,088,960 pixels. OpenDecoder hands this limit to the codec, which also covers
// a picture size that changes after Open has checked the header.
constexpr std::int64_t kMaxDecodedPixels = std::int64_t(kMaxDecodedWidth) * kMaxDecodedHeight;
constexpr int kIoBufferSize = 32 * 1024;

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A movie held in memory, read through FFmpeg's I/O callbacks.
struct MemorySource {
    // The bytes belong to the caller and are not copied. Read and Seek keep position within
    // 0..size, so the subtraction in Read cannot wrap.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;

    static int Read(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<MemorySource*>(opaque);
        const std::size_t left = self->size - self->position;
        // FFmpeg expects the end of the data as AVERROR_EOF, not as a count of 0. With 100,000
        // bytes and requests of 32,768, three reads are full, the fourth gives 1,696 bytes and the
        // fifth lands here.
        if (left == 0) return AVERROR_EOF;
        const std::size_t n = std::min(left, static_cast<std::size_t>(size));
        std::memcpy(buffer, self->data + self->position, n);
        self->position += n;
        return static_cast<int>(n);
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<MemorySource*>(opaque);
        const auto size = static_cast<std::int64_t>(self->size);
        // A size query, not a move: the position stays where it is.
        if (whence & AVSEEK_SIZE) return size;
        std::int64_t target = 0;
        // AVSEEK_FORCE is a hint that may be combined with the origin, so it is masked out before
        // the comparison.
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = static_cast<std::int64_t>(self->position) + offset; break;
        case SEEK_END: target = size + offset; break;
        default: return AVERROR(EINVAL);
        }
        // A target equal to size is valid and makes the next Read report the end. A refused seek
        // leaves the position unchanged.
        if (target < 0 || target > size) return AVERROR(EINVAL);
        self->position = static_cast<std::size_t>(target);
        return target;
    }
};

} // namespace

// Owns everything FFmpeg allocates for one movie. The pointers start null and FFmpeg's free
// functions accept that, so a State whose Open stopped halfway can simply be destroyed.
struct MovieDecoder::State {
    std::unique_ptr<MemorySource> memory;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    AVPacket* packet = nullptr;
    bool packetPending = false;  // a packet its decoder could not take yet
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    int outWidth = 0;
    int outHeight = 0;
    int nextIndex = 0;
    // Where the next picture is expected, in seconds: the end of the previous one. It stands in
    // for a missing or implausible time stamp.
    double nextTime = 0.0;
    double frameDuration = 1.0 / 25.0;
    // Set once av_read_frame fails; from then on no packet is read and the decoders give out what
    // they still hold.
    bool readEnded = false;
    bool videoDrained = false;
    // Starts true so that a movie without sound ends with its pictures; Open clears it when a
    // sound decoder exists.
    bool audioDrained = true;

    ~State() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        // With AVFMT_FLAG_CUSTOM_IO, closing the input leaves this context alone, so it is freed
        // here. The buffer goes first and through io, because FFmpeg may have replaced the one
        // Open allocated and avio_context_free does not release it.
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Returns an opened decoder that the caller owns, or null with the reason in error.
    AVCodecContext* OpenDecoder(int stream, std::string& error) {
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) {
            error = "no decoder for its " + std::string(avcodec_get_name(parameters->codec_id)) + " stream";
            return nullptr;
        }
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context) {
            error = "out of memory";
            return nullptr;
        }
        int result = avcodec_parameters_to_context(context, parameters);
        if (result >= 0) {
            // With one thread the decoding runs inside the calls Next makes, without the extra
            // delay of frame threading.
            context->thread_count = 1;
            context->max_pixels = kMaxDecodedPixels;
            // Tells the decoder the unit of the packets' time stamps, which the codec parameters
            // do not carry.
            context->pkt_timebase = format->streams[stream]->time_base;
            result = avcodec_open2(context, codec, nullptr);
        }
        if (result < 0) {
            error = "its " + std::string(codec->name) + " stream cannot be decoded: " + ErrorText(result);
            // This also sets context to null, so the shared return below reports the failure.
            avcodec_free_context(&context);
        }
        return context;
    }

    // A null path goes with a movie in memory, which must be set before this call. On failure
    // nothing is undone here: the caller drops the State and its destructor cleans up.
    bool Open(const char* path, std::string& error) {
        format = avformat_alloc_context();
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!format || !packet || !frame) {
            error = "out of memory";
            return false;
        }
        if (memory) {
            // The buffer has to come from av_malloc because FFmpeg may free or replace it itself.
            auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
            if (!buffer) {
                error = "out of memory";
                return false;
            }
            io = avio_alloc_context(buffer, kIoBufferSize, 0, memory.get(), &MemorySource::Read, nullptr,
                                    &MemorySource::Seek);
            if (!io) {
                // Without an I/O context nothing else owns the buffer yet, so the destructor would
                // not find it.
                av_free(buffer);
                error = "out of memory";
                return false;
            }
            format->pb = io;
            format->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        // FFmpeg's own messages stay quiet: the caller reports a failure in
        // one line.
        static const bool quiet = [] {
            av_log_set_level(AV_LOG_QUIET);
            return true;
        }();
        (void)quiet;
        // Only the QuickTime reader: a damaged movie is not guessed to be
        // some other kind of file.
        const AVInputFormat* quickTime = av_find_input_format("mov");
        if (!quickTime) {
            error = "no QuickTime reader";
            return false;
        }
        int result = avformat_open_input(&format, path, quickTime, nullptr);
        if (result < 0) {
            error = ErrorText(result);
            return false;  // the context was freed by the failed open
        }
        // Reads ahead to fill in what the header leaves open. The packets it takes are buffered,
        // and av_read_frame still delivers them.
        result = avformat_find_stream_info(format, nullptr);
        if (result < 0) {
            error = ErrorText(result);
            return false;
        }
        videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoStream < 0) {
            error = "no video stream";
            return false;
        }
        const AVCodecParameters* picture = format->streams[videoStream]->codecpar;
        // Width and height each: a picture one column wider than full HD
        // has fewer pixels than the limit, but its decoder pads it past it.
        if (picture->width > kMaxDecodedWidth || picture->height > kMaxDecodedHeight) {
            error = "its pictures (" + std::to_string(picture->width) + " x " + std::to_string(picture->height) +
                    ") are larger than full HD (" + std::to_string(kMaxDecodedWidth) + " x " +
                    std::to_string(kMaxDecodedHeight) + ")";
            return false;
        }
        video = OpenDecoder(videoStream, error);
        if (!video) return false;
        // The fitting below divides by both sizes.
        if (video->width <= 0 || video->height <= 0) {
            error = "a picture size of 0";
            return false;
        }
        const AVRational rate = av_guess_frame_rate(format, format->streams[videoStream], nullptr);
        // The duration is the inverse of the rate: 30000/1001 pictures per second give about
        // 0.0334 s. The clamp keeps odd rates usable, so 1000 per second becomes 1/240 s. Without
        // a known rate the default of 1/25 s stays.
        if (rate.num > 0 && rate.den > 0) frameDuration = std::clamp(av_q2d(av_inv_q(rate)), 1.0 / 240.0, 1.0);
        // Fitted into the largest size the view shows, aspect kept.
        const double scale = std::min({1.0, double(kMaxWidth) / video->width, double(kMaxHeight) / video->height});
        // Adding 0.5 rounds to the nearest pixel. A 1440 x 1080 picture has the scale 720/1080 and
        // becomes 960 x 720; a 640 x 480 one keeps its size, as the scale never exceeds 1.
        outWidth = std::max(1, static_cast<int>(video->width * scale + 0.5));
        outHeight = std::max(1, static_cast<int>(video->height * scale + 0.5));

        // Passing the video stream makes FFmpeg prefer sound from the same program.
        audioStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream, nullptr, 0);
        if (audioStream >= 0) {
            // A separate text keeps a sound failure out of error, since the open still succeeds.
            std::string audioError;
            audio = OpenDecoder(audioStream, audioError);
            // A sound track that cannot be decoded leaves a silent movie.
            if (!audio) audioStream = -1;
        }
        audioDrained = audio == nullptr;
        return true;
    }

    bool ConvertPicture(MovieFrame& out) {
        if (frame->width <= 0 || frame->height <= 0) return false;
        // The scaler is reused while the frame's size and pixel format stay the same and is
        // rebuilt when they change mid-movie. The output size stays as Open fixed it.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      outWidth, outHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        out.width = outWidth;
        out.height = outHeight;
        // The cast widens the product before it is multiplied out. 1280 x 720 needs 3,686,400
        // bytes, with rows of 5,120 bytes and no padding between them.
        out.rgba.resize(static_cast<std::size_t>(outWidth) * outHeight * 4);
        std::uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {outWidth * 4, 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) return false;
        double time = nextTime;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            // The stamp counts in the stream's time base: 3000 at 1/30000 is 0.1 s. If 2.0 s is
            // expected, 2.04 is taken, while 1.9 or 15.0 gives way to 2.0.
            const double stamped = frame->best_effort_timestamp * av_q2d(format->streams[videoStream]->time_base);
            // Stamps that run backwards or jump far ahead are not trusted.
            if (stamped >= nextTime - 1e-6 && stamped <= nextTime + 10.0) time = stamped;
        }
        // Advanced after the scaling has succeeded, so a skipped picture leaves no gap in the
        // numbering.
        out.index = nextIndex++;
        out.time = time;
        out.duration = frameDuration;
        nextTime = time + frameDuration;
        return true;
    }

    // Appends the frame's sound to out. The resampler is set up from the first sound frame and
    // kept for the later ones. False means that the setup or the conversion failed; a frame that
    // yields no samples still counts as success.
    bool ConvertSound(std::vector<std::int16_t>& out) {
        if (!resampler) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            AVChannelLayout input{};
            // A frame that does not state its channels is taken as mono.
            if (frame->ch_layout.nb_channels > 0)
                av_channel_layout_copy(&input, &frame->ch_layout);
            else
                av_channel_layout_default(&input, 1);
            const int result = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &input,
                                                   static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                                   nullptr);
            av_channel_layout_uninit(&input);
            if (result < 0 || swr_init(resampler) < 0) {
                swr_free(&resampler);
                return false;
            }
        }
        if (frame->sample_rate <= 0 || frame->nb_samples <= 0) return true;
        // An upper bound that includes what the resampler still holds from earlier frames. 1024
        // frames at 48,000 Hz make about 941 at 44,100 Hz.
        const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
        if (capacity <= 0) return true;
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(capacity) * 2);
        auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
        const int converted = swr_convert(resampler, &target, capacity,
                                          const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        // Cuts the block back to what was written. Counts are in frames of two samples, and a
        // failed conversion restores the old length.
        out.resize(start + static_cast<std::size_t>(std::max(converted, 0)) * 2);
        return converted >= 0;
    }

    // The sound the resampler still holds once the decoder has ended (its
    // filter's last few frames).
    void FlushSound(std::vector<std::int16_t>& out) {
        // No sound frame has set up a resampler, so nothing can be left in it.
        if (!resampler) return;
        const int capacity = swr_get_out_samples(resampler, 0);
        if (capacity <= 0) return;
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(capacity) * 2);
        auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
        const int converted = swr_convert(resampler, &target, capacity, nullptr, 0);
        out.resize(start + static_cast<std::size_t>(std::max(converted, 0)) * 2);
    }
};

MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::OpenFile(const std::string& path, std::string& error) {
    // Replaces and frees a movie that was open before, even if the new one then fails.
    m_state = std::make_unique<State>();
    if (m_state->Open(path.c_str(), error)) return true;
    m_state.reset();
    return false;
}

bool MovieDecoder::OpenMemory(const std::uint8_t* data, std::size_t size, std::string& error) {
    m_state = std::make_unique<State>();
    // Its presence makes Open use the callbacks. It lives on the heap because FFmpeg keeps its
    // address for as long as the movie is open.
    m_state->memory = std::make_unique<MemorySource>();
    m_state->memory->data = data;
    m_state->memory->size = size;
    if (m_state->Open(nullptr, error)) return true;
    m_state.reset();
    return false;
}

// Can turn false during playback, when Next gives up on the sound.
bool MovieDecoder::HasAudio() const { return m_state && m_state->audio; }
int MovieDecoder::Width() const { return m_state ? m_state->outWidth : 0; }
int MovieDecoder::Height() const { return m_state ? m_state->outHeight : 0; }

MovieDecoder::Output MovieDecoder::Next(MovieFrame& out, std::vector<std::int16_t>& audio, std::string& error) {
    if (!m_state) {
        error = "no movie";
        return Output::Error;
    }
    State& s = *m_state;
    // Each pass takes decoded output first and feeds at most one packet. A decoder that answers
    // EAGAIN has nothing ready and lets the pass go on to the feeding.
    for (;;) {
        // What the decoders hold comes out first.
        if (!s.videoDrained) {
            const int result = avcodec_receive_frame(s.video, s.frame);
            if (result == 0) {
                const bool converted = s.ConvertPicture(out);
                av_frame_unref(s.frame);
                if (converted) return Output::Video;
                // A picture that cannot be converted is skipped, and the decoder is asked for the
                // next one.
                continue;
            }
            if (result == AVERROR_EOF) {
                s.videoDrained = true;
            } else if (result != AVERROR(EAGAIN)) {
                error = "its pictures cannot be decoded: " + ErrorText(result);
                return Output::Error;
            }
        }
        if (!s.audioDrained) {
            const int result = avcodec_receive_frame(s.audio, s.frame);
            if (result == 0) {
                // The caller's vector may already hold samples, so growth, not emptiness, tells
                // whether this frame gave sound. The resampler can keep a short frame entirely to
                // itself.
                const std::size_t before = audio.size();
                const bool converted = s.ConvertSound(audio);
                av_frame_unref(s.frame);
                if (!converted) {
                    // The sound cannot be converted: the movie goes on silent.
                    avcodec_free_context(&s.audio);
                    s.audioStream = -1;
                    s.audioDrained = true;
                    continue;
                }
                if (audio.size() > before) return Output::Audio;
                continue;
            }
            if (result == AVERROR_EOF) {
                s.audioDrained = true;
                const std::size_t before = audio.size();
                s.FlushSound(audio);
                if (audio.size() > before) return Output::Audio;
            } else if (result != AVERROR(EAGAIN)) {
                // A sound decoder error is not reported; the movie goes on with its pictures.
                avcodec_free_context(&s.audio);
                s.audioStream = -1;
                s.audioDrained = true;
            }
        }
        if (s.videoDrained && s.audioDrained) return Output::End;
        if (s.readEnded) {
            // Both decoders were flushed; whatever did not end yet cannot.
            if (!s.videoDrained && avcodec_send_packet(s.video, nullptr) == AVERROR_EOF) s.videoDrained = true;
            // Reached when a decoder asks for input after the end. If it refuses a further flush
            // with AVERROR_EOF it counts as ended, which keeps the loop from spinning.
            if (!s.audioDrained && avcodec_send_packet(s.audio, nullptr) == AVERROR_EOF) s.audioDrained = true;
            continue;
        }

        if (!s.packetPending) {
            const int result = av_read_frame(s.format, s.packet);
            if (result < 0) {
                // End of file, or a read error: what was decoded so far is
                // shown, then the movie ends.
                s.readEnded = true;
                // A null packet starts the draining, in which the decoder releases pictures it
                // held back for reordering.
                avcodec_send_packet(s.video, nullptr);
                if (s.audio) avcodec_send_packet(s.audio, nullptr);
                continue;
            }
            s.packetPending = true;
        }
        // Stays null for packets of other streams and of streams already finished; those are
        // dropped below.
        AVCodecContext* target = nullptr;
        if (s.packet->stream_index == s.videoStream && !s.videoDrained)
            target = s.video;
        else if (s.packet->stream_index == s.audioStream && !s.audioDrained)
            target = s.audio;
        if (target) {
            const int result = avcodec_send_packet(target, s.packet);
            // The packet stays pending, so the next pass sends it again instead of reading a new
            // one over it.
            if (result == AVERROR(EAGAIN)) continue;  // take its output first, then send again
            // A damaged packet is left out; the next one may decode.
        }
        av_packet_unref(s.packet);
        s.packetPending = false;
    }
}

} // namespace desktop
