// Applies the compiled-in migrations (resources under :/schema, in name order), each in its own
// transaction, and records them in kelmar_meta.migrations so that a restart keeps all data.
#pragma once

#include <QString>
#include <QStringList>

namespace kelmar::backend {

class PgConnection;

QStringList migrationNames();
// Returns an error text or empty. `applied` receives the names applied by this call.
QString applyMigrations(PgConnection &admin, QStringList *applied = nullptr);

} // namespace kelmar::backend
