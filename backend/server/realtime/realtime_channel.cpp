/*
 * Turns a binding into the JSON of the join reply, with event and table spelled as the client
 * wrote them.
 */
#include "realtime/realtime_channel.h"

namespace kelmar::backend {

QJsonObject PostgresBinding::toJson() const {
    QJsonObject o{{"id", id},
                  {"event", eventText.isEmpty() ? event : eventText},
                  {"schema", schema},
                  {"table", tableText}};
    if (!filterText.isEmpty())
        o.insert("filter", filterText);
    return o;
}

} // namespace kelmar::backend
