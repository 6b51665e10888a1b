#include "writers.h"

namespace hk {

SaveOpen OpenForSave(const sys::Path& buffer, const sys::Path& output, SaveFiles& files) {
    // The buffer is opened first: on Windows its handle then keeps any writer of the same file
    // out, and nowhere is the output emptied before it is known to be another file.
    auto in = sys::File::Open(buffer, sys::Access::Read);
    if (!in) {
        sys::File::Open(output, sys::Access::Create);
        return SaveOpen::kFailed;
    }
    auto out = sys::File::Open(output, sys::Access::OpenAlways);
    if (!out) return SaveOpen::kFailed;
    auto in_id = in->Id();
    auto out_id = out->Id();
    if (!in_id || !out_id || *in_id == *out_id) return SaveOpen::kSameFile;
    if (!out->Resize(0)) return SaveOpen::kFailed;
    files.buffer = std::move(*in);
    files.output = std::move(*out);
    return SaveOpen::kOk;
}

}  // namespace hk
