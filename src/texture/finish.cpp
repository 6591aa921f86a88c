#include "texture/finish.h"

#include "core/record_allocation.h"

namespace orv {

FinishPtr create_finish() { return allocate_record<Finish>("finish"); }

FinishPtr copy_finish(const Finish* finish) {
    if (!finish) return nullptr;
    FinishPtr copy = create_finish();
    *copy = *finish;
    return copy;
}

}  // namespace orv
