// The public header on its own, compiled as C++11 with every warning an
// error: a host on an older compiler needs nothing else to use the library.
#include "oskel/engine.h"

int main() {
  vmOskel_v1_2::OskelEngine* engine = 0;
  vmOskel_v1_2::OskelEngine::Create(&engine);
  const int scaled = engine->ScaleByOneAndAHalf(3);
  vmOskel_v1_2::OskelEngine::Destroy(engine);
  return vmOskel_v1_2::GetOskelVersion() == 0x01020216u && scaled == 5 ? 0 : 1;
}
