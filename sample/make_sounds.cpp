// Writes the sample game's sounds: a music theme, an ambience, interface
// clicks and 3D space sounds, all made here from tones and noise and encoded
// to Ogg Vorbis.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sample/OggWriter.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Samples add up in the buffer, so overlapping notes mix. A sum may pass 1 in between; Write
// clamps it at the end.
struct Track {
  int channels;
  std::vector<double> data;  // interleaved, -1..1
  Track(int ch, double seconds) : channels(ch), data(static_cast<size_t>(seconds * kRate) * ch, 0.0) {}
  size_t Frames() const { return data.size() / channels; }
  void Add(size_t frame, int channel, double v) {
    // Frames past the end are dropped, which lets a note overrun its track: the theme's last
    // arpeggio note starts at 15.75 s, lasts 0.4 s and is cut at 16 s. The channel is not checked.
    if (frame < Frames()) data[frame * channels + channel] += v;
  }
};

// Attack and release in seconds around a note of the given length.
double Envelope(double t, double length, double attack, double release) {
  if (t < attack) return t / attack;
  if (t > length - release) return std::max(0.0, (length - t) / release);
  return 1.0;
}

void Note(Track& tr, double start, double length, double hz, double gain, double pan) {
  const size_t first = static_cast<size_t>(start * kRate);
  const size_t n = static_cast<size_t>(length * kRate);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The release takes the last 60% of the note, so one of 0.4 s rises for 0.02 s, holds until
    // 0.16 s and then fades to zero. The second sine is a quieter octave above.
    const double v = gain * Envelope(t, length, 0.02, length * 0.6) *
                     (std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t));
    if (tr.channels == 1) {
      tr.Add(first + i, 0, v);
    } else {
      // Pan runs from 0 (channel 0 only) to 1 (channel 1 only); 0.3 sends 70% to channel 0.
      tr.Add(first + i, 0, v * (1.0 - pan));
      tr.Add(first + i, 1, v * pan);
    }
  }
}

// Note 69 is 440 Hz and 12 steps double it, so 57 gives 220 Hz.
double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A small deterministic noise source.
struct Noise {
  uint32_t state = 12345;
  double Next() {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^23 give 0 up to just under 2, so the result lies in [-1, 1).
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

Track Music() {
  Track tr(2, 16.0);
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};  // Am F C G
  for (int bar = 0; bar < 8; ++bar) {
    const int* c = chords[bar % 4];
    const double t0 = bar * 2.0;
    Note(tr, t0, 2.0, Midi(c[0] - 12), 0.18, 0.5);  // bass
    // Notes start every 0.25 s but last 0.4 s, so neighbours overlap. The chord tones cycle 0, 1,
    // 2 and rise an octave from step 4.
    for (int step = 0; step < 8; ++step)               // arpeggio
      Note(tr, t0 + step * 0.25, 0.4, Midi(c[step % 3] + (step >= 4 ? 12 : 0)), 0.10, step % 2 ? 0.7 : 0.3);
  }
  return tr;
}

Track Ambience() {
  Track tr(2, 8.0);
  Noise noise;
  double low[2] = {0, 0};
  for (size_t i = 0; i < tr.Frames(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double swell = 0.6 + 0.4 * std::sin(2 * kPi * t / 8.0);
    for (int c = 0; c < 2; ++c) {
      // A low-pass filter: each sample moves 2% of the way to fresh noise. Each channel keeps its
      // own state, so the two sides differ.
      low[c] += 0.02 * (noise.Next() - low[c]);  // a dark rumble
      tr.Add(i, c, swell * (1.5 * low[c] + 0.05 * std::sin(2 * kPi * (55.0 + c) * t)));
    }
  }
  return tr;
}

Track Blip(double seconds, double hz, double endHz) {
  Track tr(1, seconds);
  double phase = 0;
  for (size_t i = 0; i < tr.Frames(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The phase is summed step by step because the pitch changes. Using sin(2 pi f(t) t) would
    // sweep twice as far: 1800 to 1200 Hz would end at 600.
    phase += 2 * kPi * (hz + (endHz - hz) * t / seconds) / kRate;
    tr.Add(i, 0, 0.5 * Envelope(t, seconds, 0.005, seconds * 0.7) * std::sin(phase));
  }
  return tr;
}

Track EngineHum() {
  Track tr(1, 2.0);  // whole periods, so the loop has no seam
  Noise noise;
  for (size_t i = 0; i < tr.Frames(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    tr.Add(i, 0, 0.35 * std::sin(2 * kPi * 80 * t) + 0.15 * std::sin(2 * kPi * 160 * t) + 0.05 * noise.Next());
  }
  return tr;
}

Track Shot() {
  Track tr = Blip(0.35, 1400, 200);
  Noise noise;
  for (size_t i = 0; i < tr.Frames(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The noise has no envelope but this decay, which is down to about 0.002 at 0.35 s, so it ends
    // without a click.
    tr.Add(i, 0, 0.3 * noise.Next() * std::exp(-t * 18));
  }
  return tr;
}

bool Write(const std::filesystem::path& path, const Track& tr) {
  std::vector<int16_t> samples(tr.data.size());
  // Clamping comes before the cast, so a mixed value of 1.5 becomes 32000 instead of overflowing
  // 16 bits.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(std::lround(std::clamp(tr.data[i], -1.0, 1.0) * 32000.0));
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (!WriteOggFile(path.string(), tr.channels, kRate, samples)) {
    std::fprintf(stderr, "make_sounds: cannot write %s\n", path.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sounds <folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  // The chain stops at the first failed write, and later sounds are then not even generated.
  const bool ok = Write(root / "music" / "theme.ogg", Music()) && Write(root / "ambience" / "space.ogg", Ambience()) &&
                  Write(root / "interface" / "click.ogg", Blip(0.08, 1800, 1200)) &&
                  Write(root / "interface" / "beep.ogg", Blip(0.25, 660, 660)) &&
                  Write(root / "space" / "engine.ogg", EngineHum()) && Write(root / "space" / "shot.ogg", Shot());
  return ok ? 0 : 1;
}
