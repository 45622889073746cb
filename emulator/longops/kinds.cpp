// The central list of long-operation kinds. A new kind is one file under
// longops/ and one line here.
#include "longops/array_build.h"
#include "model/longops.h"

namespace rqdxemu {

namespace {
constexpr LongOperationKind kKinds[] = {
    {kArrayBuild, completeArrayBuild, abortArrayBuild},
    {kSurfaceCheck, completeSurfaceCheck, abortSurfaceCheck},
};
}  // namespace

std::span<const LongOperationKind> longOperationKinds() { return kKinds; }

}  // namespace rqdxemu
