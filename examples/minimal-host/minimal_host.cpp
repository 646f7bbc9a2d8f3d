// A complete short host: stretches one second of a generated 440 Hz tone to
// 1.5 times its length and checks that exactly that much output came back.
#include <oskel/engine.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int main() {
  using namespace vmOskel_v1_2;
  const unsigned rate = 44100, block = 1024, frames = rate;
  const double ratio = 1.5;
  std::vector<float> tone(frames), silence(block, 0.0f), result;
  for (unsigned i = 0; i < frames; ++i)
    tone[i] = static_cast<float>(0.5 * std::sin(2 * 3.14159265 * 440.0 * i / rate));

  OskelEngine* engine = nullptr;
  OskelEngine::Create(&engine);
  ProcessingInfo* stream = nullptr;  // mono, phase vocoder at quality 1
  engine->CreateProcessingInfo(&stream, 1, rate, 1, true, false, 37.0f, block);
  if (stream == nullptr) {  // arguments that no stream can run with
    OskelEngine::Destroy(engine);
    return 1;
  }
  engine->SetTimeRatio(stream, ratio);
  const unsigned room = engine->GetMaxOutputFrames(stream, block, static_cast<float>(ratio));
  std::vector<float> out(room);
  float* outputs[] = {out.data()};
  for (unsigned position = 0; !engine->IsFinished(stream);) {
    const bool real = position < frames;  // then silence until the stream finishes
    const unsigned n = real ? std::min(block, frames - position) : block;
    float* inputs[] = {real ? &tone[position] : silence.data()};
    const int end = real && position + n == frames ? static_cast<int>(n) : -1;
    unsigned produced = 0;
    engine->Process(stream, inputs, n, 0, outputs, room, 0, end, &produced, 0, nullptr);
    result.insert(result.end(), out.begin(), out.begin() + produced);
    if (real) position += n;
  }
  engine->DestroyProcessingInfo(stream);
  OskelEngine::Destroy(engine);

  const size_t expected = static_cast<size_t>(frames * ratio);
  std::printf("%u frames in, %zu out, %zu expected\n", frames, result.size(), expected);
  return result.size() == expected ? 0 : 1;
}
