/*
 * Raises EAbort from one place; control never returns to the caller.
 */
#include "platform/core/Exceptions.h"

namespace zorva {

void Abort()
{
    throw EAbort();
}

} // namespace zorva
