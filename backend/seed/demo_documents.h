// The bytes of the demo documents: after the seed SQL has recorded the objects of the documents
// bucket, each one whose file is missing gets a small file of our own making (a one-page PDF, a
// PNG picture or a text), written through the storage layer's object files, and its size,
// content type and tag land in the object's metadata and the row's `file_size`.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelmar::backend {

class Backend;
class PgConnection;

// Empty, or the error text.
QString storeDemoDocumentFiles(Backend &backend, PgConnection &admin);

// The demo files themselves, by the name's extension ("pdf", "png", anything else as text).
QByteArray demoDocumentBytes(const QString &name);

} // namespace kelmar::backend
