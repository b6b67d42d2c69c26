// One REST request made ready to run: the statement, its parameters, and how its single result
// row turns into the HTTP answer.
#pragma once

#include "db/pg_result.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

namespace kelmar::backend {

struct RestPlan {
    enum class Kind {
        Rows,     // (json array, row count[, total]) of a read or a write with representation
        Affected, // a write without representation: the affected row count
        Scalar,   // (json value) of a function
        Void,     // a function without a result
        Empty,    // nothing to run
    };
    Kind kind = Kind::Rows;
    QByteArray sql;
    QList<PgParam> params;
    bool write = false;      // commit, and 201 for inserts
    int successStatus = 200; // 200, or 201 for inserts
    bool single = false;     // Accept: application/vnd.pgrst.object+json
    bool count = false;      // Prefer: count=exact (third column holds the total)
    bool ranged = false;     // the read is a range of a listing (Content-Range, 206)
    qint64 offset = 0;
    qint64 affectedOverride = -1; // rows written when several statements ran
    QStringList applied;          // Preference-Applied
};

} // namespace kelmar::backend
