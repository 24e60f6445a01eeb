#include "app/Version.h"

namespace rkt2 {

const char* const kGameVersion = RKT2_VERSION;

} // namespace rkt2
