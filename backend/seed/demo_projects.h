// The bytes of the demo project pictures: after the seed SQL has recorded the objects of the
// projects bucket, each one whose file is missing gets a small PNG picture of our own making,
// and its size, content type and tag land in the object's metadata.
#pragma once

#include <QString>

namespace kelmar::backend {

class Backend;
class PgConnection;

// Empty, or the error text.
QString storeDemoProjectPictures(Backend &backend, PgConnection &admin);

} // namespace kelmar::backend
