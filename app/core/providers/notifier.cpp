/*
 * Out-of-line constructor and destructor of the notifier base; a non-null parent deletes it.
 */
#include "core/providers/notifier.h"

namespace kelmar::core {

Notifier::Notifier(QObject *parent)
    : QObject(parent) {}

Notifier::~Notifier() = default;

} // namespace kelmar::core
