#include "realtime/realtime.h"

#include "core/backend.h"

namespace kelmar::backend {

Realtime::Realtime(Backend &backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
{
}

Realtime::~Realtime() = default;

QString Realtime::start()
{
    return {};
}

} // namespace kelmar::backend
