// The central list of long-operation kinds. A new kind is one file under
// longops/ and one line here.
#include "longops/array_build.h"
#include "longops/array_runs.h"
#include "longops/mirror_build.h"
#include "longops/surface_check.h"
#include "model/longops.h"

namespace rqdxemu {

namespace {
constexpr LongOperationKind kKinds[] = {
    {kArrayBuild, completeArrayBuild, abortArrayBuild},
    {kArrayRebuild, completeArrayRebuild, nullptr},
    {kParityVerify, completeParityVerify, abortParityVerify},
    {kArrayExpand, completeArrayExpand, nullptr},
    {kSurfaceCheck, completeSurfaceCheck, abortSurfaceCheck},
    {kMirrorBuild, completeMirrorBuild, nullptr},
};
}  // namespace

std::span<const LongOperationKind> longOperationKinds() { return kKinds; }

}  // namespace rqdxemu
