// Encodes 16-bit PCM samples as an Ogg Vorbis file (sample data and test fixtures).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Interleaved samples of the given channel count and rate; false when the
// file cannot be written or the format cannot be encoded.
bool WriteOggFile(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples);
