// Sound files for the example host: a reader that deinterleaves blocks, and a
// writer that only replaces its destination once the whole file is written.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace oskel_stretch {

class InputFile {
 public:
  // Throws std::runtime_error with a message fit for the user.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  unsigned Channels() const { return static_cast<unsigned>(info.channels); }
  unsigned SampleRate() const { return static_cast<unsigned>(info.samplerate); }
  std::int64_t Frames() const { return info.frames; }
  const SF_INFO& Info() const { return info; }

  // Reads up to `frames` frames into one buffer per channel; returns how many.
  unsigned Read(std::vector<std::vector<float>>& channels, unsigned frames);

 private:
  SF_INFO info{};
  SNDFILE* file = nullptr;
  std::vector<float> interleaved;
};

class OutputFile {
 public:
  // Writes to a temporary file beside `path`; Commit moves it into place.
  OutputFile(const std::string& path, const SF_INFO& format);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes `frames` frames of every channel from `offset`; returns the number
  // of samples that lay beyond full scale and were clipped.
  std::uint64_t Write(float* const* channels, unsigned frames, unsigned offset);
  void Commit();

 private:
  std::string path;
  std::string temporaryPath;
  SF_INFO info{};
  SNDFILE* file = nullptr;
  std::vector<float> interleaved;
};

}  // namespace oskel_stretch
