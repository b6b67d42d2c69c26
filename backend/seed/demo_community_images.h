// The demo community's pictures: the seed marks their objects, and this draws each one (a soft
// gradient in the marked colour) into the object's file, then records the real size.
#pragma once

#include <QString>

namespace kelmar::backend {

class Backend;
class PgConnection;

// Draws the marked objects that have no bytes yet; an error text, or empty.
QString drawDemoCommunityImages(Backend &backend, PgConnection &admin);

// A PNG of `width` x `height`: a diagonal gradient from `colour` to white.
QByteArray gradientPng(int width, int height, const QString &colour);

} // namespace kelmar::backend
