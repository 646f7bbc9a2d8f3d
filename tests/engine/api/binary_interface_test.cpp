// Loads the shared library as a host would, finds its three exports by their
// mangled names and calls the engine through a declaration of its own, so a
// change to the slot order or the argument types of the interface fails here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace host_side {

// Left incomplete because the host only passes the pointer back and never looks inside.
struct Stream;
// The layout is part of the interface: 8 + 4 + 4 bytes make 16, so an array of markers steps by 16
// bytes on both sides.
struct Marker {
  std::int64_t position;
  float strength;
  std::uint32_t unused;
};

// The engine's virtual table as the host knows it, slot by slot.
class Engine {
 public:
  // A call compiles to a jump through the slot number, not the name. Adding, removing or moving a
  // declaration shifts the slots after it, and calls then land in the wrong function without any
  // compile or link error.
  virtual float GetTransientSensitivity(Stream*) = 0;                  // 0
  virtual void SetTransientSensitivity(Stream*, float) = 0;            // 1
  virtual std::int32_t ScaleByOneAndAHalf(unsigned) = 0;               // 2
  virtual double GetTimeRatio(Stream*) = 0;                            // 3
  virtual void SetTimeRatio(Stream*, double) = 0;                      // 4
  virtual void ScheduleTimeRatio(Stream*, std::int64_t, double) = 0;   // 5
  virtual double GetPitchShift(Stream*) = 0;                           // 6
  virtual void SetPitchShift(Stream*, double) = 0;                     // 7
  virtual void SchedulePitchShift(Stream*, std::int64_t, double) = 0;  // 8
  virtual bool GetFormantCorrection(Stream*) = 0;                      // 9
  virtual void SetFormantCorrection(Stream*, bool) = 0;                // 10
  virtual float GetFormantShift(Stream*) = 0;                          // 11
  virtual void SetFormantShift(Stream*, float) = 0;                    // 12
  virtual float GetFormantAmount(Stream*) = 0;                         // 13
  virtual void SetFormantAmount(Stream*, float) = 0;                   // 14
  virtual float GetFormantSmoothing(Stream*) = 0;                      // 15
  virtual void SetFormantSmoothing(Stream*, float) = 0;                // 16
  virtual float GetChannelCoherence(Stream*) = 0;                      // 17
  virtual void SetChannelCoherence(Stream*, float) = 0;                // 18
  virtual float GetHarmonicAlignment(Stream*) = 0;                     // 19
  virtual void SetHarmonicAlignment(Stream*, float) = 0;               // 20
  virtual float GetNoiseRandomization(Stream*) = 0;                    // 21
  virtual void SetNoiseRandomization(Stream*, float) = 0;              // 22
  // The new stream comes back through the first argument, which is why it is a pointer to a
  // pointer.
  virtual void CreateProcessingInfo(Stream**, unsigned, unsigned, unsigned, bool, bool, float,
                                    unsigned) = 0;                         // 23
  virtual unsigned GetMaxOutputFrames(Stream*, unsigned, float) = 0;       // 24
  virtual unsigned GetRequiredInputFrames(Stream*, unsigned, float) = 0;   // 25
  virtual void SetTransientMarkers(Stream*, unsigned, const Marker*) = 0;  // 26
  virtual bool Process(Stream*, float**, unsigned, unsigned, float**, unsigned, unsigned,
                       std::int32_t, unsigned*, unsigned, Marker*) = 0;  // 27
  virtual bool ProcessFixedOutput(Stream*, float**, unsigned, unsigned*, unsigned, float**,
                                  unsigned, unsigned*, unsigned, std::int32_t, unsigned,
                                  Marker*) = 0;     // 28
  virtual bool IsFinished(Stream*) = 0;             // 29
  virtual void DestroyProcessingInfo(Stream*) = 0;  // 30
  // Stands last because the Itanium C++ ABI gives a virtual destructor two table entries, which
  // would push later functions down by two. The tests free the engine through the exported destroy
  // function, never with delete.
  virtual ~Engine() = default;                      // 31
};

using VersionFunction = std::uint32_t (*)();
using CreateFunction = void (*)(Engine**);
using DestroyFunction = void (*)(Engine*);

}  // namespace host_side

namespace {

// Loads the library anew for each test. Function pointers and engines obtained from it must not be
// used after TearDown closes it.
class BinaryInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every function reference at load time, so an unresolved one fails here
    // rather than in the middle of a test. RTLD_LOCAL keeps the library's symbols out of the
    // global scope, so they are reached through dlsym.
    library = dlopen(OSKEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there is no handle to close.
    if (library != nullptr) dlclose(library);
  }
  template <typename Function>
  Function Find(const char* name) {
    // A missing symbol gives null, so callers assert on the result before calling it. The cast
    // checks nothing: the alias must match the real signature.
    return reinterpret_cast<Function>(dlsym(library, name));
  }
  void* library = nullptr;
};

TEST_F(BinaryInterface, ExportsAreFoundByTheirMangledNames) {
  // Each part of a mangled name carries its length, as 12 does for vmOskel_v1_2, so renaming the
  // namespace, class or function breaks the lookup. Parameter types are encoded too, but the
  // return type is not, so only the call below exercises that.
  auto version = Find<host_side::VersionFunction>("_ZN12vmOskel_v1_215GetOskelVersionEv");
  auto create = Find<host_side::CreateFunction>("_ZN12vmOskel_v1_211OskelEngine6CreateEPPS0_");
  auto destroy = Find<host_side::DestroyFunction>("_ZN12vmOskel_v1_211OskelEngine7DestroyEPS0_");
  ASSERT_NE(version, nullptr);
  ASSERT_NE(create, nullptr);
  ASSERT_NE(destroy, nullptr);
  EXPECT_EQ(version(), 16908822u);
  // Destroying null must be harmless.
  destroy(nullptr);
}

TEST_F(BinaryInterface, SlotsAnswerInTheirPlaces) {
  auto create = Find<host_side::CreateFunction>("_ZN12vmOskel_v1_211OskelEngine6CreateEPPS0_");
  auto destroy = Find<host_side::DestroyFunction>("_ZN12vmOskel_v1_211OskelEngine7DestroyEPS0_");
  ASSERT_NE(create, nullptr);
  host_side::Engine* engine = nullptr;
  create(&engine);
  ASSERT_NE(engine, nullptr);
  // 3 x 1.5 = 4.5 rounds up to 5. This slot needs no stream, so it tests the table before anything
  // else depends on it.
  EXPECT_EQ(engine->ScaleByOneAndAHalf(3), 5);

  host_side::Stream* stream = nullptr;
  engine->CreateProcessingInfo(&stream, 2, 44100, 0, false, false, 37.0f, 1024);
  ASSERT_NE(stream, nullptr);
  engine->SetTimeRatio(stream, 20.0);
  engine->SetFormantShift(stream, 5.0f);
  engine->SetFormantAmount(stream, 1.5f);
  EXPECT_FALSE(engine->IsFinished(stream));
  // The three getters are expected to give different values, 1.1 after clamping, 5 and 0, so a
  // mix-up among their slots shows.
  EXPECT_FLOAT_EQ(engine->GetFormantAmount(stream), 1.1f);
  EXPECT_FLOAT_EQ(engine->GetFormantShift(stream), 5.0f);
  EXPECT_FLOAT_EQ(engine->GetChannelCoherence(stream), 0.0f);
  // 37 ms segments give a 4408-frame crossfade at 44100 Hz: 10 of them and 8 blocks.
  EXPECT_EQ(engine->GetMaxOutputFrames(stream, 1024, 8.0f), 4408u * 10 + 8192);

  // 60000 frames exceed the 44080 + 8192 = 52272 computed above, so the output has room for the
  // largest result.
  std::vector<float> left(1024, 0.0f), right(1024, 0.0f), outLeft(60000), outRight(60000);
  float* in[] = {left.data(), right.data()};
  float* out[] = {outLeft.data(), outRight.data()};
  // Starts at a value the call must overwrite, so the zero below proves that it was written.
  unsigned produced = 99;
  EXPECT_TRUE(engine->Process(stream, in, 1024, 0, out, 60000, 0, -1, &produced, 0, nullptr));
  EXPECT_EQ(produced, 0u);  // The stream holds its first input back.
  // The stream goes first, since destroying it is a call through the engine.
  engine->DestroyProcessingInfo(stream);
  destroy(engine);
}

}  // namespace
