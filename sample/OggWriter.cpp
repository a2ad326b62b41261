/*
 * Encodes PCM in one pass: chunks of up to 1024 frames go to the Vorbis analysis, which yields
 * blocks, then packets, which the Ogg stream gathers into pages for the file. A chunk of zero
 * frames marks the end of input and lets the loop finish.
 */
#include "sample/OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>

bool WriteOggFile(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.9f) != 0) {
    vorbis_info_clear(&vi);
    std::fclose(out);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_packet header, comm, code;
  // The three headers must go first and in this order; the flush after them makes the audio start
  // on a new page, as Vorbis requires.
  vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comm);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  auto writePage = [&] {
    std::fwrite(og.header, 1, static_cast<size_t>(og.header_len), out);
    std::fwrite(og.body, 1, static_cast<size_t>(og.body_len), out);
  };
  while (ogg_stream_flush(&os, &og) != 0) writePage();

  // An incomplete last frame is dropped: 5 stereo samples give 2 frames.
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  const size_t step = 1024;
  bool eos = false;
  for (size_t done = 0; !eos;) {
    const size_t n = std::min(step, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      // Splits the interleaved samples by channel and scales them to -1..1: frame 3 of the second
      // stereo channel is samples[7], and 16384 becomes 0.5.
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = samples[(done + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          writePage();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Writes out what the stream still holds, then ends the loop even if no page carried the end
    // flag.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og) != 0) {
        writePage();
        if (ogg_page_eos(&og)) eos = true;
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  // Cleared last, because the encoder state refers to it.
  vorbis_info_clear(&vi);
  std::fclose(out);
  return true;
}
