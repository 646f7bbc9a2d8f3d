// Loads liboskel.so as a plug-in host does, runs a stream of each mode, and
// unloads it, several times over: the library must leave nothing behind that
// keeps it in memory or breaks the next load.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "oskel/engine.h"

namespace {

using vmOskel_v1_2::OskelEngine;
using vmOskel_v1_2::ProcessingInfo;

// Stretches 8192 frames of a ramp by 1.5 through a stream, drains it and
// returns the length of the output.
size_t RunStream(OskelEngine& engine, bool phaseVocoder) {
  ProcessingInfo* stream = nullptr;
  engine.CreateProcessingInfo(&stream, 1, 44100, 1, phaseVocoder, false, 37.0f, 1024);
  EXPECT_NE(stream, nullptr);
  if (stream == nullptr) return 0;
  engine.SetTimeRatio(stream, 1.5);
  const unsigned room = engine.GetMaxOutputFrames(stream, 1024, 1.5f);
  std::vector<float> input(1024), silence(1024, 0.0f), output(room);
  for (size_t i = 0; i < input.size(); ++i)
    input[i] = static_cast<float>(i % 100) / 200.0f;
  float* out[] = {output.data()};
  size_t total = 0;
  for (int call = 0; call < 1000 && !engine.IsFinished(stream); ++call) {
    float* in[] = {call < 8 ? input.data() : silence.data()};
    const int end = call == 7 ? 1024 : -1;
    unsigned produced = 0;
    EXPECT_TRUE(engine.Process(stream, in, 1024, 0, out, room, 0, end, &produced, 0, nullptr));
    total += produced;
  }
  engine.DestroyProcessingInfo(stream);
  return total;
}

TEST(Reload, LoadsRunsAndUnloadsRepeatedly) {
  for (int load = 0; load < 3; ++load) {
    void* library = dlopen(OSKEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<decltype(&OskelEngine::Create)>(
        dlsym(library, "_ZN12vmOskel_v1_211OskelEngine6CreateEPPS0_"));
    auto destroy = reinterpret_cast<decltype(&OskelEngine::Destroy)>(
        dlsym(library, "_ZN12vmOskel_v1_211OskelEngine7DestroyEPS0_"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    OskelEngine* engine = nullptr;
    create(&engine);
    ASSERT_NE(engine, nullptr);
    const size_t timeDomain = RunStream(*engine, false);
    const size_t vocoder = RunStream(*engine, true);
    destroy(engine);
    EXPECT_EQ(timeDomain, 12288u) << "load " << load;
    EXPECT_EQ(vocoder, 12288u) << "load " << load;
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    // Nothing may pin the library: asking for it without loading finds it gone.
    EXPECT_EQ(dlopen(OSKEL_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "load " << load;
  }
}

}  // namespace
