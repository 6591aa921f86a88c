/*
 * Creates and copies finishes, giving the record helpers the name "finish" to report.
 */
#include "texture/finish.h"

#include "core/record_allocation.h"

namespace orv {

FinishPtr create_finish() { return allocate_record<Finish>("finish"); }

FinishPtr copy_finish(const Finish* finish) { return copy_record(finish, "finish"); }

}  // namespace orv
