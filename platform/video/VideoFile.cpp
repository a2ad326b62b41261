/*
 * Reads clips through FFmpeg, as pictures chosen by time and as one block of 16-bit sound, and
 * writes AVI clips from painted pictures. A Decoder pulls the packets of one stream and hands out
 * frames; VideoFile keeps the frame being shown and the next one already decoded. ShowAt brings
 * decoding to a time, and CopyTexels then converts the shown frame. ReadSound opens the file a
 * second time, so the picture position stays undisturbed. Writing goes the other way: frames enter
 * an encoder, and Drain passes its packets to the container.
 */
#include "platform/VideoFile.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

// av_strerror writes a general text for a code it does not know, so the result can be shown in
// either case.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A converter of one size between two formats, working on the calling thread.
SwsContext* Converter(int w, int h, AVPixelFormat from, AVPixelFormat to) {
  SwsContext* c = sws_alloc_context();
  if (!c) return nullptr;
  av_opt_set_int(c, "srcw", w, 0);
  av_opt_set_int(c, "srch", h, 0);
  av_opt_set_int(c, "src_format", from, 0);
  av_opt_set_int(c, "dstw", w, 0);
  av_opt_set_int(c, "dsth", h, 0);
  av_opt_set_int(c, "dst_format", to, 0);
  // Source and target have the same size, so no filter between pixels is needed. The options must
  // be set before sws_init_context, which reads them.
  av_opt_set_int(c, "sws_flags", SWS_POINT, 0);
  av_opt_set_int(c, "threads", 1, 0);
  if (sws_init_context(c, nullptr, nullptr) < 0) {
    sws_freeContext(c);
    return nullptr;
  }
  return c;
}

// Returns false so that a caller can report and leave in one statement. A null error means that
// the caller does not want the text.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// One decoder on one stream of its own container.
struct Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  bool drained = false;  // the end of the file was sent to the decoder

  // A failed Open can leave part of the members null, which these calls accept.
  ~Decoder() {
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
  bool Open(const std::string& path, AVMediaType type, std::string* error) {
    if (int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr); r < 0)
      return Fail(error, path + ": " + AvError(r));
    // The probing decoders run on this thread too.
    std::vector<AVDictionary*> probe(format->nb_streams, nullptr);
    // avformat_find_stream_info takes one dictionary for each stream and may change them, so each
    // is freed after the call, whether it succeeded or not.
    for (auto& d : probe) av_dict_set(&d, "threads", "1", 0);
    const int found = avformat_find_stream_info(format, probe.data());
    for (auto& d : probe) av_dict_free(&d);
    if (found < 0) return Fail(error, path + ": " + AvError(found));
    const AVCodec* c = nullptr;
    stream = av_find_best_stream(format, type, -1, -1, &c, 0);
    if (stream < 0 || !c) return Fail(error, path + ": no decodable stream");
    codec = avcodec_alloc_context3(c);
    packet = av_packet_alloc();
    if (!codec || !packet) return Fail(error, "out of memory");
    // Size, format and the codec's extra data come from the container and have to be in the
    // context before avcodec_open2.
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    // Decoded on the calling thread: no worker threads outlive or race the caller.
    codec->thread_count = 1;
    if (int r = avcodec_open2(codec, c, nullptr); r < 0) return Fail(error, path + ": " + AvError(r));
    return true;
  }
  // The next decoded frame of the stream; false at its end or on damage.
  bool Next(AVFrame* frame) {
    // The decoder is asked for a frame first and fed when it answers EAGAIN, since one packet need
    // not yield one frame. Packets of other streams are read and dropped.
    for (;;) {
      const int r = avcodec_receive_frame(codec, frame);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN) || drained) return false;
      for (;;) {
        const int read = av_read_frame(format, packet);
        if (read < 0) {
          // The empty packet tells the decoder that no more input comes, so it gives out the
          // frames it still holds. drained keeps the outer loop from reading on after that.
          avcodec_send_packet(codec, nullptr);
          drained = true;
          break;
        }
        const bool ours = packet->stream_index == stream;
        if (ours) avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        if (ours) break;
      }
    }
  }
  void Rewind() {
    av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
    // Without the flush the decoder would give out frames from before the jump, or, once drained,
    // keep reporting the end.
    avcodec_flush_buffers(codec);
    drained = false;
  }
};

int16_t SampleOf(const AVFrame* f, AVSampleFormat fmt, int channel, int index, int channels) {
  const bool planar = av_sample_fmt_is_planar(fmt);
  // Planar sound has one plane for each channel, packed sound has the channels interleaved in
  // plane 0. Sample 3 of channel 1 in stereo is entry 3 of plane 1, or entry 3 * 2 + 1 = 7 of
  // plane 0.
  const int plane = planar ? channel : 0, at = planar ? index : index * channels + channel;
  const uint8_t* d = f->extended_data[plane];
  switch (av_get_packed_sample_fmt(fmt)) {
    // Unsigned 8-bit sound rests at 128, so 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
    case AV_SAMPLE_FMT_U8: return int16_t((int(d[at]) - 128) << 8);
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(d)[at];
    case AV_SAMPLE_FMT_S32: return int16_t(reinterpret_cast<const int32_t*>(d)[at] >> 16);
    case AV_SAMPLE_FMT_FLT:
      // Floating-point sound may go beyond 1. Clamping first keeps the product in 16 bits: 1.5
      // gives 32767 and not an overflow.
      return int16_t(std::clamp(reinterpret_cast<const float*>(d)[at], -1.0f, 1.0f) * 32767.0f);
    case AV_SAMPLE_FMT_DBL:
      return int16_t(std::clamp(reinterpret_cast<const double*>(d)[at], -1.0, 1.0) * 32767.0);
    default: return 0;
  }
}

}  // namespace

// current is the frame being shown, and pending is one decoded ahead that is not due yet;
// hasPending tells whether it holds a picture. startPts is the stream's first time stamp, taken
// off so that a clip begins at 0.
struct VideoFile::Impl {
  Decoder video;
  AVFrame* current = av_frame_alloc();
  AVFrame* pending = av_frame_alloc();
  bool hasPending = false;
  SwsContext* scale = nullptr;
  std::string path;
  int64_t startPts = 0;
  int64_t pictures = 0;  // decoded since the start, for pictures without time stamps

  ~Impl() {
    av_frame_free(&current);
    av_frame_free(&pending);
    sws_freeContext(scale);
  }
};

// Defined here, where Impl is a complete type and can be destroyed.
VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::Open(const std::string& path, std::string* error) {
  std::unique_ptr<VideoFile> v(new VideoFile());
  v->impl_ = std::make_unique<Impl>();
  Impl& m = *v->impl_;
  m.path = path;
  if (!m.video.Open(path, AVMEDIA_TYPE_VIDEO, error)) return nullptr;
  const AVStream* s = m.video.format->streams[m.video.stream];
  v->videoStream_ = m.video.stream;
  v->audioStream_ = av_find_best_stream(m.video.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  v->width_ = m.video.codec->width;
  v->height_ = m.video.codec->height;
  if (v->width_ <= 0 || v->height_ <= 0 || v->width_ > 8192 || v->height_ > 8192) {
    if (error) *error = path + ": unusable picture size";
    return nullptr;
  }
  // The average rate is preferred, then the stream's base rate, then 0.04 seconds a picture. A
  // rate of 25/1 is turned over to 1/25, which is also 0.04.
  AVRational rate = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
  v->frameDuration_ = rate.num ? av_q2d(av_inv_q(rate)) : 0.04;
  m.startPts = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
  // The stream's own length counts in its time base, so 250 units of 1/25 are 10 seconds. The
  // container's length, used when the stream has none, counts in units of AV_TIME_BASE.
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
    v->duration_ = double(s->duration) * av_q2d(s->time_base);
  else if (m.video.format->duration > 0)
    v->duration_ = double(m.video.format->duration) / AV_TIME_BASE;
  m.scale = Converter(v->width_, v->height_, m.video.codec->pix_fmt, AV_PIX_FMT_BGRA);
  if (!m.scale) {
    if (error) *error = path + ": unsupported picture format";
    return nullptr;
  }
  return v;
}

// Whatever pending held is given up, as the decoder clears the frame before filling it. The
// argument has no effect.
bool VideoFile::Receive(bool) {
  Impl& m = *impl_;
  if (!m.video.Next(m.pending)) return false;
  m.hasPending = true;
  ++m.pictures;
  return true;
}

bool VideoFile::Rewind() {
  Impl& m = *impl_;
  m.video.Rewind();
  av_frame_unref(m.pending);
  m.hasPending = false;
  m.pictures = 0;
  // -1 means that no picture has been shown since the start, so ShowAt takes the first one
  // whatever its time. The frame in current is kept and can still be copied.
  pictureTime_ = -1;
  ended_ = false;
  return true;
}

// Returns true when current has changed. At 25 pictures a second ShowAt(0.1) takes those at 0,
// 0.04 and 0.08 and leaves 0.12 pending, so ShowAt(0.11) returns false. An earlier time decodes
// again from the start. Past the end the last picture stays.
bool VideoFile::ShowAt(double seconds) {
  Impl& m = *impl_;
  if (pictureTime_ >= 0 && seconds < pictureTime_) Rewind();
  const AVRational tb = m.video.format->streams[videoStream_]->time_base;
  bool taken = false;
  for (;;) {
    if (!m.hasPending) {
      if (ended_ || !Receive(false)) {
        ended_ = true;
        break;
      }
    }
    const int64_t pts = m.pending->best_effort_timestamp;
    // pictures already counts the pending one, so the first picture without a time stamp gets 0 *
    // frameDuration_.
    const double t = pts == AV_NOPTS_VALUE ? double(m.pictures - 1) * frameDuration_
                                           : double(pts - m.startPts) * av_q2d(tb);
    // A picture before the first shown is taken whatever its time.
    if (pictureTime_ >= 0 && t > seconds + 1e-9) break;
    // av_frame_move_ref expects an empty target. It leaves pending empty in turn, ready for the
    // next picture.
    av_frame_unref(m.current);
    av_frame_move_ref(m.current, m.pending);
    m.hasPending = false;
    pictureTime_ = t;
    taken = true;
  }
  return taken;
}

// Writes height_ rows of four bytes a pixel. The pitch may be negative, with texels at the start
// of the last row in memory, which turns the picture over. Before the first picture nothing is
// written.
void VideoFile::CopyTexels(uint8_t* texels, int pitch) const {
  const Impl& m = *impl_;
  if (!m.current->data[0]) return;
  uint8_t* dst[4] = {texels, nullptr, nullptr, nullptr};
  const int dstPitch[4] = {pitch, 0, 0, 0};
  sws_scale(m.scale, m.current->data, m.current->linesize, 0, height_, dst, dstPitch);
}

// Decodes one picture and drops it without showing it. At the end it rewinds and returns false, so
// the next call begins the clip again.
bool VideoFile::DecodeNext() {
  Impl& m = *impl_;
  if (!Receive(false)) {
    Rewind();
    return false;
  }
  av_frame_unref(m.pending);
  m.hasPending = false;
  return true;
}

bool VideoFile::ReadSound(std::vector<int16_t>& samples, int& channels, int& rate, std::string* error) {
  samples.clear();
  if (!HasSound()) return Fail(error, impl_->path + ": no sound");
  Decoder audio;
  if (!audio.Open(impl_->path, AVMEDIA_TYPE_AUDIO, error)) return false;
  channels = audio.codec->ch_layout.nb_channels;
  rate = audio.codec->sample_rate;
  if (channels <= 0 || rate <= 0) return Fail(error, impl_->path + ": unusable sound format");
  AVFrame* f = av_frame_alloc();
  while (audio.Next(f)) {
    const auto fmt = AVSampleFormat(f->format);
    // The samples are interleaved whatever the source's layout: in stereo both channels of sample
    // 0, then both of sample 1.
    for (int i = 0; i < f->nb_samples; ++i)
      for (int c = 0; c < channels; ++c) samples.push_back(SampleOf(f, fmt, c, i, channels));
    av_frame_unref(f);
  }
  av_frame_free(&f);
  return true;
}

// ---- Writing ----

namespace {

// The stream belongs to the container and is freed with it; the codec context is freed here.
struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&codec); }
};

// One frame may give no packet or several, so packets are fetched until the encoder has none
// ready. Returns false when writing fails.
bool Drain(AVFormatContext* out, Encoder& e, AVPacket* p) {
  while (avcodec_receive_packet(e.codec, p) == 0) {
    // The container may choose another time base for the stream when the header is written, so the
    // encoder's time stamps are converted.
    av_packet_rescale_ts(p, e.codec->time_base, e.stream->time_base);
    p->stream_index = e.stream->index;
    if (av_interleaved_write_frame(out, p) < 0) return false;
  }
  return true;
}

}  // namespace

bool EncodeVideoFile(const std::string& path, const VideoWriteDesc& d, const VideoPainter& paint,
                     std::string* error) {
  // Width and height must be even because YUV 4:2:0 stores its colour at half size in both
  // directions.
  if (d.width <= 0 || d.height <= 0 || d.width % 2 || d.height % 2 || d.fps <= 0 || d.pictures <= 0)
    return Fail(error, "bad clip size");
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0 || !out)
    return Fail(error, "no AVI writer");
  // Declared before the encoders and so destroyed after them, on each early return too. The file
  // is closed only if it had been opened.
  struct Closer {
    AVFormatContext* out;
    ~Closer() {
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  } closer{out};
  // Pictures: MPEG-4 part 2 at a fine fixed quantiser.
  Encoder video;
  const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!vc) return Fail(error, "no MPEG-4 encoder");
  video.stream = avformat_new_stream(out, nullptr);
  video.codec = avcodec_alloc_context3(vc);
  video.codec->width = d.width;
  video.codec->height = d.height;
  // One unit of time is one picture, so the picture's number serves as its time stamp.
  video.codec->time_base = {1, d.fps};
  video.codec->framerate = {d.fps, 1};
  video.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  video.codec->gop_size = d.fps;
  video.codec->flags |= AV_CODEC_FLAG_QSCALE;
  video.codec->global_quality = FF_QP2LAMBDA * 2;
  if (int r = avcodec_open2(video.codec, vc, nullptr); r < 0) return Fail(error, "MPEG-4 encoder: " + AvError(r));
  avcodec_parameters_from_context(video.stream->codecpar, video.codec);
  video.stream->time_base = video.codec->time_base;
  // Sound: 16-bit PCM, mono.
  Encoder sound;
  if (!d.sound.empty()) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!ac) return Fail(error, "no PCM encoder");
    sound.stream = avformat_new_stream(out, nullptr);
    sound.codec = avcodec_alloc_context3(ac);
    sound.codec->sample_fmt = AV_SAMPLE_FMT_S16;
    sound.codec->sample_rate = d.soundRate;
    av_channel_layout_default(&sound.codec->ch_layout, 1);
    sound.codec->time_base = {1, d.soundRate};
    if (int r = avcodec_open2(sound.codec, ac, nullptr); r < 0) return Fail(error, "PCM encoder: " + AvError(r));
    avcodec_parameters_from_context(sound.stream->codecpar, sound.codec);
    sound.stream->time_base = sound.codec->time_base;
  }
  if (int r = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE); r < 0) return Fail(error, path + ": " + AvError(r));
  // The header comes after both streams have been set up, and before the first packet.
  if (int r = avformat_write_header(out, nullptr); r < 0) return Fail(error, path + ": " + AvError(r));

  AVFrame* picture = av_frame_alloc();
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = d.width;
  picture->height = d.height;
  av_frame_get_buffer(picture, 0);
  AVFrame* chunk = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* toYuv = Converter(d.width, d.height, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P);
  std::vector<uint8_t> texels(size_t(d.width) * d.height * 4);
  size_t soundWritten = 0;
  bool ok = true;
  constexpr int kChunk = 1024;
  for (int i = 0; i < d.pictures && ok; ++i) {
    // The sound up to the end of this picture goes first.
    const size_t soundUntil = std::min(d.sound.size(), size_t(int64_t(i + 1) * d.soundRate / d.fps));
    while (sound.codec && soundWritten < soundUntil && ok) {
      const int n = int(std::min<size_t>(kChunk, soundUntil - soundWritten));
      // Each chunk gets a new buffer, since the encoder may still hold the last one. The unref
      // clears the fields as well, so they are all set again.
      av_frame_unref(chunk);
      chunk->format = AV_SAMPLE_FMT_S16;
      chunk->nb_samples = n;
      chunk->sample_rate = d.soundRate;
      av_channel_layout_copy(&chunk->ch_layout, &sound.codec->ch_layout);
      av_frame_get_buffer(chunk, 0);
      std::memcpy(chunk->data[0], d.sound.data() + soundWritten, size_t(n) * 2);
      chunk->pts = int64_t(soundWritten);
      soundWritten += size_t(n);
      ok = avcodec_send_frame(sound.codec, chunk) == 0 && Drain(out, sound, packet);
    }
    paint(i, texels.data(), d.width * 4);
    // The encoder may still refer to the last picture's buffer. This gives the frame a buffer of
    // its own before it is overwritten.
    av_frame_make_writable(picture);
    const uint8_t* src[4] = {texels.data(), nullptr, nullptr, nullptr};
    const int srcPitch[4] = {d.width * 4, 0, 0, 0};
    sws_scale(toYuv, src, srcPitch, 0, d.height, picture->data, picture->linesize);
    picture->pts = i;
    picture->quality = video.codec->global_quality;
    ok = ok && avcodec_send_frame(video.codec, picture) == 0 && Drain(out, video, packet);
  }
  // A null frame makes an encoder give out the packets it still holds. Both encoders must be
  // emptied before the trailer, which ends the file.
  ok = ok && avcodec_send_frame(video.codec, nullptr) == 0 && Drain(out, video, packet);
  if (sound.codec) ok = ok && avcodec_send_frame(sound.codec, nullptr) == 0 && Drain(out, sound, packet);
  ok = ok && av_write_trailer(out) == 0;
  sws_freeContext(toYuv);
  av_packet_free(&packet);
  av_frame_free(&chunk);
  av_frame_free(&picture);
  // On success error is left untouched.
  return ok || Fail(error, path + ": writing failed");
}

}  // namespace platform
