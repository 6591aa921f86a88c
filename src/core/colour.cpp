/*
 * Creates and copies heap colours through the shared record helpers, passing "color" for their
 * out-of-memory message.
 */
#include "core/colour.h"

#include "core/record_allocation.h"

namespace orv {

std::unique_ptr<Colour> create_colour() {
    return allocate_record<Colour>("color");
}

std::unique_ptr<Colour> copy_colour(const Colour* c) {
    return copy_record(c, "color");
}

}  // namespace orv
