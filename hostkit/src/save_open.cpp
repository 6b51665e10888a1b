#include "writers.h"

namespace hk {

SaveOpen OpenForSave(const sys::Path& buffer, const sys::Path& output, SaveFiles& files) {
    auto out = sys::File::Open(output, sys::Access::OpenAlways);
    if (!out) return SaveOpen::kFailed;
    auto in = sys::File::Open(buffer, sys::Access::Read);
    if (!in) {
        out->Resize(0);
        return SaveOpen::kFailed;
    }
    auto in_id = in->Id();
    auto out_id = out->Id();
    if (!in_id || !out_id || *in_id == *out_id) return SaveOpen::kSameFile;
    if (!out->Resize(0)) return SaveOpen::kFailed;
    files.buffer = std::move(*in);
    files.output = std::move(*out);
    return SaveOpen::kOk;
}

}  // namespace hk
