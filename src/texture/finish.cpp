#include "texture/finish.h"

#include "core/record_allocation.h"

namespace orv {

FinishPtr create_finish() { return FinishPtr::made_from(Finish()); }

FinishPtr copy_finish(const Finish* finish) { return finish ? FinishPtr::made_from(*finish) : nullptr; }

}  // namespace orv
