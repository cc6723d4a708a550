/*
 * Gives all callers one shared, mutable settings object, built on first use.
 */
#include "src/data/ModuleFormat.h"

namespace sup055 {

zorva::FormatSettings& ModuleFormat()
{
    static zorva::FormatSettings settings;
    return settings;
}

} // namespace sup055
