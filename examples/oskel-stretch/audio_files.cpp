/*
 * Moves sound between libsndfile's interleaved frames and one float buffer per channel. The reader
 * opens its file on construction and then hands out successive blocks until a count of zero marks
 * the end. The writer clips and interleaves each block into a temporary file, and a commit closes
 * that file and renames it over the destination. A writer destroyed without a commit deletes the
 * temporary file instead.
 */
#include "audio_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace oskel_stretch {

InputFile::InputFile(const std::string& path) {
  file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
  }
  if (info.channels < 1 || info.samplerate < 1) {
    // A constructor that throws never gets its destructor run, so the handle has to be closed
    // here.
    sf_close(file);
    throw std::runtime_error(path + " holds no audio");
  }
}

InputFile::~InputFile() {
  sf_close(file);
}

unsigned InputFile::Read(std::vector<std::vector<float>>& channels, unsigned frames) {
  const unsigned channelCount = Channels();
  interleaved.resize(static_cast<size_t>(frames) * channelCount);
  const sf_count_t got = sf_readf_float(file, interleaved.data(), frames);
  for (unsigned c = 0; c < channelCount; ++c) {
    for (sf_count_t i = 0; i < got; ++i) {
      // Channel c of frame i sits at i * channelCount + c: in stereo, frame 3 of channel 1 comes
      // from index 7.
      channels[c][static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i) * channelCount + c];
    }
  }
  return static_cast<unsigned>(got);
}

OutputFile::OutputFile(const std::string& destination, const SF_INFO& format)
    : path(destination), temporaryPath(destination + ".partial"), info(format) {
  info.frames = 0;
  file = sf_open(temporaryPath.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
  }
}

OutputFile::~OutputFile() {
  if (file != nullptr) {
    sf_close(file);
    std::remove(temporaryPath.c_str());  // Not committed: leave no partial file.
  }
}

std::uint64_t OutputFile::Write(float* const* channels, unsigned frames, unsigned offset) {
  const unsigned channelCount = static_cast<unsigned>(info.channels);
  interleaved.resize(static_cast<size_t>(frames) * channelCount);
  std::uint64_t clipped = 0;
  for (unsigned i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channelCount; ++c) {
      const float sample = channels[c][offset + i];
      const float limited = std::clamp(sample, -1.0f, 1.0f);
      clipped += limited != sample;
      interleaved[static_cast<size_t>(i) * channelCount + c] = limited;
    }
  }
  if (sf_writef_float(file, interleaved.data(), frames) != frames) {
    throw std::runtime_error("cannot write " + path + ": " + sf_strerror(file));
  }
  return clipped;
}

void OutputFile::Commit() {
  const int closed = sf_close(file);
  // Cleared before anything below can throw, so that the destructor does not close the same handle
  // again.
  file = nullptr;
  if (closed != 0 || std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
    std::remove(temporaryPath.c_str());
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace oskel_stretch
